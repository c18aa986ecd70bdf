/*
 * Keeps the registered window classes in one vector and finds them by name or by atom.
 * RegisterClassExA checks and copies the caller's description; window creation looks it up with
 * FindClass and counts its windows in windowCount, which stops UnregisterClassA from removing a
 * class in use. Lookups return pointers into the vector, so adding or removing a class can
 * invalidate them.
 */
#include "platform/win32/internal.h"

#include <strings.h>

namespace kelvarn::win32 {
namespace {

constexpr ATOM kFirstAtom = 0xC000;

std::vector<WindowClass>& classes() {
    // Never destroyed: windows can still be torn down by exit handlers after static destructors.
    static auto* all = new std::vector<WindowClass>();
    return *all;
}

} // namespace

WindowClass* FindClassByAtom(ATOM atom) {
    for (WindowClass& c : classes()) {
        if (c.atom == atom) {
            return &c;
        }
    }
    return nullptr;
}

WindowClass* FindClass(LPCSTR nameOrAtom) {
    if (!nameOrAtom) {
        return nullptr;
    }
    // An atom arrives as a small integer in pointer form, so this test must come before
    // strcasecmp, which would read it as an address.
    if (IS_INTRESOURCE(nameOrAtom)) {
        return FindClassByAtom((ATOM)(UINT_PTR)nameOrAtom);
    }
    for (WindowClass& c : classes()) {
        if (strcasecmp(c.name.c_str(), nameOrAtom) == 0) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace kelvarn::win32

using namespace kelvarn::win32;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpfnWndProc || !wc->lpszClassName ||
        IS_INTRESOURCE(wc->lpszClassName) || wc->cbClsExtra < 0 || wc->cbWndExtra < 0) {
        return 0;
    }
    if (FindClass(wc->lpszClassName)) {
        return 0;
    }
    static ATOM nextAtom = kFirstAtom;
    // The 16-bit counter runs from 0xC000 to 0xFFFF, 16384 atoms, then wraps to 0 and stays there.
    // Atoms of unregistered classes are not reused.
    if (nextAtom == 0) {
        return 0; // every atom handed out
    }
    WindowClass c;
    c.atom = nextAtom++;
    c.name = wc->lpszClassName;
    c.info = *wc;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        c.menuName = wc->lpszMenuName;
    }
    // The record holds its own copies of the strings, so the caller's pointers are dropped and
    // GetClassInfoExA fills in the copies. A null or integer menu name is kept as it is.
    c.info.lpszClassName = nullptr;
    c.info.lpszMenuName = IS_INTRESOURCE(wc->lpszMenuName) ? wc->lpszMenuName : nullptr;
    classes().push_back(std::move(c));
    return classes().back().atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    WindowClass* c = FindClass(lpClassName);
    if (!c || c->windowCount > 0) {
        return FALSE;
    }
    auto& all = classes();
    all.erase(all.begin() + (c - all.data()));
    return TRUE;
}

BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx) {
    WindowClass* c = FindClass(lpszClass);
    if (!c || !lpwcx) {
        return FALSE;
    }
    *lpwcx = c->info;
    lpwcx->lpszClassName = c->name.c_str();
    if (!c->menuName.empty()) {
        lpwcx->lpszMenuName = c->menuName.c_str();
    }
    return c->atom;
}
