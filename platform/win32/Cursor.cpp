#include "platform/win32/internal.h"

namespace {

// Cursors and stock objects are static records; their handles are their addresses.
struct CursorRecord {
    UINT_PTR id;
};
struct StockRecord {
    int index;
};

constexpr UINT_PTR kSystemCursors[] = {32512, 32513, 32514, 32515, 32649};
CursorRecord gCursors[std::size(kSystemCursors)] = {{32512}, {32513}, {32514}, {32515}, {32649}};

constexpr int kStockObjects = 20;
StockRecord gStock[kStockObjects] = {};

HCURSOR gCurrent = reinterpret_cast<HCURSOR>(&gCursors[0]); // the arrow, as at start-up
int gShowCount = 0; // ShowCursor's display counter: the cursor shows while it is 0 or more

void apply() {
    kelvarn::win32::ApplyCursorVisibility(gCurrent != nullptr && gShowCount >= 0);
}

} // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
    if (hInstance || !IS_INTRESOURCE(lpCursorName)) {
        return nullptr; // the program has no cursor resources of its own
    }
    for (size_t i = 0; i < std::size(kSystemCursors); ++i) {
        if (kSystemCursors[i] == (UINT_PTR)lpCursorName) {
            return reinterpret_cast<HCURSOR>(&gCursors[i]);
        }
    }
    return nullptr;
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    HCURSOR previous = gCurrent;
    gCurrent = hCursor;
    apply();
    return previous;
}

HCURSOR WINAPI GetCursor() {
    return gCurrent;
}

int WINAPI ShowCursor(BOOL bShow) {
    gShowCount += bShow ? 1 : -1;
    apply();
    return gShowCount;
}

HGDIOBJ WINAPI GetStockObject(int i) {
    if (i < 0 || i >= kStockObjects) {
        return nullptr;
    }
    gStock[i].index = i;
    return reinterpret_cast<HGDIOBJ>(&gStock[i]);
}
