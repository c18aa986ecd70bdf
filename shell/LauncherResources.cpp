/*
 * Describes the launcher dialog and its two child pages as constant tables and registers them,
 * together with two embedded pictures, under numeric ids. Each template points at its item array,
 * and RegisterLauncherResources passes on the addresses of the templates and the picture bytes.
 * RunLauncher calls it before creating a dialog, since creation asks for the templates by id. The
 * dialog code repeats these ids as its own constants, so both places must change together.
 */
#include "shell/LauncherResources.h"

#include "platform/win32/kelvarn_dialogs.h"

#include <cstddef>
#include <iterator>

// Made at build time by make-launcher-pictures.
extern const unsigned char kLauncherBanner[];
// The array is declared without a bound, so sizeof cannot give its length here; the generated
// source supplies it.
extern const size_t kLauncherBannerSize;
extern const unsigned char kLauncherStrip[];
extern const size_t kLauncherStripSize;

const char kLauncherCaption[] = "Kelvarn Vedi2001. (c) 2026 the Kelvarn developers";

namespace {

using kelvarn::DialogItemTemplate;
using kelvarn::DialogTemplate;

constexpr const char kFont[] = "MS Sans Serif";
constexpr int kFontPoints = 8;
constexpr int kNoId = -1;

constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
constexpr DWORD kList = kShown | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
constexpr DWORD kPicture = kShown | SS_BITMAP | SS_SUNKEN;

// Ids 1 and 2 arrive as wParam in LauncherProc, which compares them with its own constants. The
// buttons end at 278 + 50 = 328, 7 short of the dialog's width of 335.
const DialogItemTemplate kLauncherItems[] = {
    {"Button", "Launch", 1, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 278, 7, 50, 14},
    {"Button", "Cancel", 2, kShown | BS_PUSHBUTTON | WS_TABSTOP, 0, 278, 24, 50, 14},
    {"Button", "About", 1000, kShown | BS_PUSHBUTTON | WS_TABSTOP, 0, 278, 41, 50, 14},
    {"Static", MAKEINTRESOURCEA(103), kNoId, kPicture, 0, 7, 4, 267, 31},
    {"Button", "Visual Options", kNoId, kShown | BS_GROUPBOX, 0, 7, 38, 267, 50},
    {"Static", MAKEINTRESOURCEA(104), kNoId, kPicture, 0, 7, 141, 267, 31},
    {"Button", "Sound Options", kNoId, kShown | BS_GROUPBOX, 0, 7, 90, 267, 47},
};

const DialogItemTemplate kDisplayPageItems[] = {
    {"Static", "Display Adapter", kNoId, kShown | SS_LEFT, 0, 0, 3, 60, 8},
    {"Static", "Video Mode", kNoId, kShown | SS_LEFT, 0, 0, 17, 60, 8},
    {"ComboBox", "", 1002, kList, 0, 62, 0, 194, 80},
    {"ComboBox", "", 1003, kList, 0, 62, 14, 194, 100},
    {"Button", "Fullscreen Mode", 1005, kShown | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 62, 28, 100, 10},
};

// Id 1002 is also a list on the display page; the two do not clash because a control is looked up
// within its own page.
const DialogItemTemplate kSoundPageItems[] = {
    {"Static", "Sound Card", kNoId, kShown | SS_LEFT, 0, 0, 3, 60, 8},
    {"ComboBox", "", 1002, kList, 0, 62, 0, 194, 80},
};

const DialogTemplate kLauncher = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                  0,
                                  0,
                                  0,
                                  335,
                                  180,
                                  kLauncherCaption,
                                  kFont,
                                  kFontPoints,
                                  kLauncherItems,
                                  std::size(kLauncherItems)};

const DialogTemplate kDisplayPage = {
    WS_CHILD | DS_CONTROL | DS_SETFONT, 0, 0, 0, 258, 38, "", kFont, kFontPoints, kDisplayPageItems,
    std::size(kDisplayPageItems)};

const DialogTemplate kSoundPage = {
    WS_CHILD | DS_SETFONT,     0, 0, 0, 258, 38, "", kFont, kFontPoints, kSoundPageItems,
    std::size(kSoundPageItems)};

} // namespace

void RegisterLauncherResources() {
    kelvarn::RegisterDialogTemplate(101, &kLauncher);
    kelvarn::RegisterDialogTemplate(102, &kDisplayPage);
    kelvarn::RegisterDialogTemplate(103, &kSoundPage);
    // Dialogs and bitmaps are numbered separately, so 103 can name both the sound page and the
    // banner.
    kelvarn::RegisterBitmapResource(103, kLauncherBanner, kLauncherBannerSize);
    kelvarn::RegisterBitmapResource(104, kLauncherStrip, kLauncherStripSize);
}
