// Kelvarn's own side of the dialogs: the program's dialog templates and bitmaps as tables in
// code (registered here, found by CreateDialogParamA by their resource id), and the user's
// actions as the toolkit delivers them, for tests that drive dialogs without a display.
//
// Positions and sizes in a template are dialog units of the template's font: a horizontal unit
// is a quarter of the font's average character width, a vertical unit an eighth of its height.
// The 8-point "MS Sans Serif" of the program's templates has the base units 6 x 13 pixels.
#pragma once

#include "platform/win32/win32.h"

#include <cstddef>

namespace kelvarn {

// One control of a dialog template.
struct DialogItemTemplate {
    const char* className; // "Button", "Static", "ComboBox"
    // The text; for an SS_BITMAP picture, MAKEINTRESOURCEA(bitmap resource id).
    const char* text;
    int id; // -1 for a control that is never addressed
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy; // dialog units
};

struct DialogTemplate {
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy; // dialog units
    const char* caption;
    const char* fontName;
    int fontPoints;
    const DialogItemTemplate* items;
    size_t itemCount;
};

// Makes a template or a bitmap (the bytes of a BMP file, kept, not copied) a resource of the
// program under `id`. A second registration of an id replaces the first.
void RegisterDialogTemplate(int id, const DialogTemplate* dialog);
void RegisterBitmapResource(int id, const unsigned char* bmp, size_t size);
const unsigned char* FindBitmapResource(int id, size_t* size);

// Pixels of `units` dialog units of a template's font, rounded to the nearest pixel.
int DialogUnitsToPixelsX(const DialogTemplate& dialog, int units);
int DialogUnitsToPixelsY(const DialogTemplate& dialog, int units);

// The user's actions, posted to the queue exactly as the toolkit posts them: they reach the
// dialog procedures when the queue is read and dispatched.
void PostControlClick(HWND control);           // a push button or check box clicked
void PostListChoice(HWND comboBox, int index); // an entry chosen in a drop-down list
void PostDialogEnter(HWND dialog);             // Enter pressed in a dialog
void PostDialogCloseBox(HWND dialog);          // the caption's close box

// Dispatches every message waiting in the queue (WM_QUIT excepted, which is left waiting);
// returns false when a quit request is waiting.
bool DispatchPendingMessages();

// The size GetDesktopWindow's client rectangle reports when no display is there (default
// 1024 x 768); tests set it.
void SetModelDesktopSize(int width, int height);

} // namespace kelvarn
