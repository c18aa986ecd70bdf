// Adapter and mode enumeration, the display options page and the display settings it leaves.
#include "GFX/GFX_Setup.h"
#include "GFX/Engine.h"
#include "platform/d3dx/dxtrace.h"
#include "platform/win32/win32.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Lists the display adapters and their 32-bit modes through Direct3D 8, shows them on a dialog
// page and turns the choice into the engine's display fields and present parameters. The stages
// share one file-level adapter array. setupDisplayPage fills it before it creates the dialog,
// whose procedure then reads it and stores the chosen adapter, mode and full-screen flag in it.
// applyDisplaySettings copies the choice into the engine and frees the array, so it must come
// after the page and can apply a given enumeration once.
const char kNoUsableModeText[] = "No usable video mode (32 bits per pixel needed)";
const char kNoAdapterText[] = "No display adapter";

namespace {

constexpr char kModule[] = "GFX/GFX_Setup.cpp";
constexpr int kPageTemplate = 102;
constexpr int kAdapterList = 1002;
constexpr int kModeList = 1003;
constexpr int kFullscreenBox = 1005;
constexpr int kPageX = 20;
constexpr int kPageY = 76;
constexpr UINT kDefaultWidth = 640;
constexpr UINT kDefaultHeight = 480;
constexpr uint32_t kDefaultBits = 32;

struct ModeInfo {
    char name[256];
    uint32_t width;
    uint32_t height;
    uint32_t bitsPerPixel;
    D3DFORMAT format;
};

struct AdapterInfo {
    char name[256];
    uint32_t ordinal;
    D3DCAPS8 caps;
    // Must be exactly 0 or 1: applyDisplaySettings compares it with 1 and forms Windowed as 1 -
    // fullscreen.
    uint32_t fullscreen;
    // Owned by the adapter and grown with realloc, so a pointer to an entry does not outlive the
    // next append.
    ModeInfo* modes;
    uint32_t modeCount;
    // Index into modes and also the row in the mode list. It stays 0 when no default mode is found
    // or there are no modes.
    uint32_t selectedMode;
};

// Alive from setupDisplayPage to applyDisplaySettings.
IDirect3D8* setupDirect3D;
// Owned here, together with each element's modes. It can be non-null while adapterCount is 0, so
// validity is tested with the count, not the pointer.
AdapterInfo* adapters;
uint32_t adapterCount;
// Serves as array index and as row of the adapter list, so that list must keep the order in which
// the names were added.
uint32_t selectedAdapter;

struct FormatRow {
    D3DFORMAT format;
    uint32_t bitsPerPixel;
    const char* listText; // width, then height
};
// EnumerateModes admits the two 32-bit formats alone; the 16-bit rows serve applyDisplaySettings,
// which looks up the desktop's format for a windowed start.
constexpr FormatRow kFormats[] = {
    {D3DFMT_A8R8G8B8, 32, "%dx%dx32 ARGB 8:8:8:8"},
    {D3DFMT_X8R8G8B8, 32, "%dx%dx32 RGB 8:8:8"},
    {D3DFMT_R5G6B5, 16, "%dx%dx16 RGB 5:6:5"},
    {D3DFMT_X1R5G5B5, 16, "%dx%dx16 RGB 5:5:5"},
};

// Returns null for a format outside the table, which a desktop format may be.
const FormatRow* FindFormat(D3DFORMAT format) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

// The final TRUE asks for a message box. The failure does not stop the caller, which carries on
// with the values it has.
void Trace(int line, HRESULT hr) {
    DXTraceA(kModule, line, hr, "", TRUE);
}

// The refresh rate is left out of the comparison: 800 x 600 in one format at 60 and 75 Hz counts
// as the same mode, while the same size in the other 32-bit format is a new one.
bool AlreadyListed(const AdapterInfo& a, const D3DDISPLAYMODE& m) {
    for (uint32_t i = 0; i < a.modeCount; ++i) {
        const ModeInfo& k = a.modes[i];
        if (k.width == m.Width && k.height == m.Height && k.format == m.Format) {
            return true;
        }
    }
    return false;
}

void EnumerateModes(AdapterInfo& a, UINT ordinal) {
    UINT count = setupDirect3D->GetAdapterModeCount(ordinal);
    for (UINT c = 0; c < count; ++c) {
        // Zeroed so that a failed call that writes nothing leaves an unknown format, which the
        // filter below drops.
        D3DDISPLAYMODE m{};
        HRESULT hr = setupDirect3D->EnumAdapterModes(ordinal, c, &m);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
        if (m.Format != D3DFMT_A8R8G8B8 && m.Format != D3DFMT_X8R8G8B8) {
            continue;
        }
        if (AlreadyListed(a, m)) {
            continue; // one entry stands for every refresh rate
        }
        // The result goes to its own pointer, so on failure a.modes and a.modeCount still describe
        // the modes gathered so far. For the first mode a.modes is null and realloc allocates
        // afresh.
        auto* grown =
            static_cast<ModeInfo*>(std::realloc(a.modes, sizeof(ModeInfo) * (a.modeCount + 1)));
        if (!grown) {
            return;
        }
        a.modes = grown;
        ModeInfo& mode = a.modes[a.modeCount];
        std::memset(&mode, 0, sizeof mode);
        // Dereferenced without a test because both formats that pass the filter above are in
        // kFormats.
        const FormatRow& row = *FindFormat(m.Format);
        mode.width = m.Width;
        mode.height = m.Height;
        mode.format = m.Format;
        mode.bitsPerPixel = row.bitsPerPixel;
        std::snprintf(mode.name, sizeof mode.name, row.listText, (int)m.Width, (int)m.Height);
        // Preselects 640 x 480 at 32 bits. If both 32-bit formats offer it, the one listed later
        // wins.
        if (m.Width == kDefaultWidth && m.Height == kDefaultHeight &&
            mode.bitsPerPixel == kDefaultBits) {
            a.selectedMode = a.modeCount;
        }
        // Raised last: until here modeCount is the new entry's own index, as used for
        // selectedMode.
        a.modeCount++;
    }
}

bool CanRenderWindowed(const AdapterInfo& a) {
    return (a.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) != 0;
}

// Fills the mode list with the adapter's modes and selects its own choice; an adapter without a
// usable mode says so in the list.
void ShowAdapter(HWND page, uint32_t index) {
    // With selectedAdapter at 0 this is the case of no adapters at all.
    if (index >= adapterCount) {
        SendDlgItemMessageA(page, kModeList, CB_ADDSTRING, 0, (LPARAM)kNoUsableModeText);
        SendDlgItemMessageA(page, kModeList, CB_SETCURSEL, 0, 0);
        return;
    }
    const AdapterInfo& a = adapters[index];
    // Rows are appended to whatever the list holds, so a caller that switches adapters must empty
    // it first.
    for (uint32_t i = 0; i < a.modeCount; ++i) {
        SendDlgItemMessageA(page, kModeList, CB_ADDSTRING, 0, (LPARAM)a.modes[i].name);
    }
    if (a.modeCount == 0) {
        SendDlgItemMessageA(page, kModeList, CB_ADDSTRING, 0, (LPARAM)kNoUsableModeText);
    }
    // Without modes selectedMode is 0, which selects the placeholder row.
    SendDlgItemMessageA(page, kModeList, CB_SETCURSEL, a.selectedMode, 0);
}

// The check box only ever goes disabled: once an adapter that cannot render in a window has been
// shown, full screen stays the only choice.
void DisableWindowedChoiceIfNeeded(HWND page, uint32_t index) {
    if (index < adapterCount && !CanRenderWindowed(adapters[index])) {
        EnableWindow(GetDlgItem(page, kFullscreenBox), FALSE);
    }
}

// Frees the mode arrays before the array that points to them, then resets everything, so a second
// call does nothing harmful and a new page starts from adapter 0.
void FreeEnumeration() {
    for (uint32_t i = 0; i < adapterCount; ++i) {
        std::free(adapters[i].modes);
    }
    std::free(adapters);
    adapters = nullptr;
    adapterCount = 0;
    selectedAdapter = 0;
    if (setupDirect3D) {
        setupDirect3D->Release();
        setupDirect3D = nullptr;
    }
}

} // namespace

bool DisplayChoiceUsable() {
    return selectedAdapter < adapterCount && adapters[selectedAdapter].modeCount > 0;
}

HWND Engine::setupDisplayPage(HINSTANCE instance, HWND parent) {
    FreeEnumeration(); // what a cancelled launcher left: none, selectedAdapter 0
    setupDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
    UINT count = setupDirect3D ? setupDirect3D->GetAdapterCount() : 0;
    // At least one element is requested because calloc of zero bytes may return null or not. The
    // zero fill matters: EnumerateModes relies on modes being null and the counts being 0.
    adapters = static_cast<AdapterInfo*>(std::calloc(count ? count : 1, sizeof(AdapterInfo)));
    adapterCount = adapters ? count : 0;
    for (uint32_t i = 0; i < adapterCount; ++i) {
        AdapterInfo& a = adapters[i];
        D3DADAPTER_IDENTIFIER8 id{};
        HRESULT hr = setupDirect3D->GetAdapterIdentifier(i, 0, &id);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
        a.ordinal = i;
        hr = setupDirect3D->GetDeviceCaps(i, D3DDEVTYPE_HAL, &a.caps);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
        // The identifier's strings may be longer than the list text holds: it is cut, never
        // overrun.
        id.Description[sizeof id.Description - 1] = '\0';
        id.Driver[sizeof id.Driver - 1] = '\0';
        // snprintf returns the length it wanted: a 300-character name gives 300, which is not
        // below 256, and 255 characters are kept.
        if (std::snprintf(a.name, sizeof a.name, "%s (%s)", id.Description, id.Driver) >=
            (int)sizeof a.name) {
            a.name[sizeof a.name - 1] = '\0';
        }
        // Matches the checked box that WM_INITDIALOG shows.
        a.fullscreen = 1;
        EnumerateModes(a, i);
    }

    // WM_INITDIALOG is handled inside this call, so the adapter array must be complete by now.
    HWND page =
        CreateDialogParamA(instance, MAKEINTRESOURCEA(kPageTemplate), parent, DisplayPageProc, 0);
    SetWindowPos(page, nullptr, kPageX, kPageY, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(page, SW_SHOW);
    UpdateWindow(page);
    return page;
}

BOOL CALLBACK DisplayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        for (uint32_t i = 0; i < adapterCount; ++i) {
            SendDlgItemMessageA(page, kAdapterList, CB_ADDSTRING, 0, (LPARAM)adapters[i].name);
        }
        if (adapterCount == 0) {
            SendDlgItemMessageA(page, kAdapterList, CB_ADDSTRING, 0, (LPARAM)kNoAdapterText);
        }
        SendDlgItemMessageA(page, kAdapterList, CB_SETCURSEL, selectedAdapter, 0);
        ShowAdapter(page, selectedAdapter);
        SendDlgItemMessageA(page, kFullscreenBox, BM_SETCHECK, BST_CHECKED, 0);
        DisableWindowedChoiceIfNeeded(page, selectedAdapter);
        return TRUE;
    case WM_COMMAND:
        // A click sends BN_CLICKED, which is 0, in the high word, so the whole wParam equals the
        // control's id.
        if (wParam == kFullscreenBox) {
            if (selectedAdapter < adapterCount) {
                adapters[selectedAdapter].fullscreen =
                    SendDlgItemMessageA(page, kFullscreenBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
            }
        } else if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kAdapterList) {
            LRESULT chosen = SendDlgItemMessageA(page, kAdapterList, CB_GETCURSEL, 0, 0);
            // Covers CB_ERR, which is negative, and row 0 when adapterCount is 0.
            if (chosen < 0 || (uint32_t)chosen >= adapterCount) {
                return FALSE; // the placeholder of a machine without adapter
            }
            selectedAdapter = (uint32_t)chosen;
            SendDlgItemMessageA(page, kModeList, CB_RESETCONTENT, 0, 0);
            ShowAdapter(page, selectedAdapter);
            // Each adapter remembers its own full-screen choice, so the box is set again after a
            // switch.
            SendDlgItemMessageA(page, kFullscreenBox, BM_SETCHECK,
                                adapters[selectedAdapter].fullscreen ? BST_CHECKED : BST_UNCHECKED,
                                0);
            DisableWindowedChoiceIfNeeded(page, selectedAdapter);
        } else if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kModeList) {
            LRESULT chosen = SendDlgItemMessageA(page, kModeList, CB_GETCURSEL, 0, 0);
            // The placeholder is row 0 of a list with modeCount 0, so choosing it changes nothing.
            if (selectedAdapter < adapterCount && chosen >= 0 &&
                (uint32_t)chosen < adapters[selectedAdapter].modeCount) {
                adapters[selectedAdapter].selectedMode = (uint32_t)chosen;
            }
        }
        return FALSE;
    default:
        return FALSE;
    }
}

int Engine::applyDisplaySettings() {
    if (!DisplayChoiceUsable()) {
        FreeEnumeration(); // nothing to apply: the launcher refuses Launch in this case
        return 1;
    }
    // Both references point into the enumeration and are valid until FreeEnumeration at the end.
    const AdapterInfo& adapter = adapters[selectedAdapter];
    const ModeInfo& mode = adapter.modes[adapter.selectedMode];

    D3DDISPLAYMODE desktop{};
    HRESULT hr = setupDirect3D->GetAdapterDisplayMode(adapter.ordinal, &desktop);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    adapterOrdinal = adapter.ordinal;
    displayFormat = mode.format;
    fullscreen = adapter.fullscreen;
    displayWidth = mode.width;
    displayHeight = mode.height;
    hr = setupDirect3D->GetDeviceCaps(adapter.ordinal, D3DDEVTYPE_HAL, &deviceCaps);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }

    // Direct3D accepts a pure device only together with hardware vertex processing, hence the
    // nested test.
    if (deviceCaps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        behaviorFlags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
        if (deviceCaps.DevCaps & D3DDEVCAPS_PUREDEVICE) {
            behaviorFlags |= D3DCREATE_PUREDEVICE;
        }
    } else {
        behaviorFlags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }

    D3DPRESENT_PARAMETERS& pp = presentParameters;
    pp.BackBufferWidth = displayWidth;
    pp.BackBufferHeight = displayHeight;
    if (fullscreen == 1) {
        pp.BackBufferFormat = mode.format;
        displayBitsPerPixel = mode.bitsPerPixel;
        displayRefreshRate = 0;
        pp.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
        pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    } else {
        // In a window the back buffer takes the desktop's format, and Direct3D 8 requires a
        // refresh rate of 0 and the default interval.
        displayRefreshRate = desktop.RefreshRate;
        pp.BackBufferFormat = desktop.Format;
        pp.FullScreen_RefreshRateInHz = 0;
        pp.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
        // For a desktop format outside the table displayBitsPerPixel keeps its earlier value.
        if (const FormatRow* row = FindFormat(desktop.Format)) {
            displayBitsPerPixel = row->bitsPerPixel;
        }
    }
    pp.Flags = 0;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = nullptr; // the focus window given at device creation
    pp.Windowed = 1 - fullscreen;
    pp.EnableAutoDepthStencil = TRUE;

    hr = setupDirect3D->CheckDeviceFormat(adapter.ordinal, D3DDEVTYPE_HAL, mode.format,
                                          D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    hr = setupDirect3D->CheckDepthStencilMatch(adapter.ordinal, D3DDEVTYPE_HAL, mode.format,
                                               mode.format, D3DFMT_D24S8);
    if (FAILED(hr)) {
        Trace(__LINE__, hr);
    }
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;

    // Comes last because adapter, mode and setupDirect3D are used up to this point.
    FreeEnumeration();
    return 1;
}
