// The text scroller's drawing, over the finished frame.
#include "GFX/Engine.h"
#include "platform/d3dx/d3dx8core.h"

#include <cstring>

// Lines scroll up one pixel per tick from the bottom edge, 23 pixels apart, right-aligned at 99%
// of the width; they fade in over the bottom 64 pixels and out over the top 64.
int Engine::drawScroller(int offset) {
    if (!scrollerFont) {
        return 1;
    }
    const int height = static_cast<int>(displayHeight);
    const LONG right = static_cast<LONG>(static_cast<float>(displayWidth) * 0.99f);
    scrollerFont->Begin();
    for (uint32_t i = 0; i < scrollerLineCount; ++i) {
        const char* line = scrollerText[i].text;
        const int n = static_cast<int>(std::strlen(line));
        const int top = height + 23 * static_cast<int>(i) - offset;
        const int bottom = top + 25;
        if (bottom > height) {
            break; // this line and all later ones are still below the screen
        }
        if (top <= 0) {
            continue; // scrolled off the top
        }
        int alpha = 255;
        if (top < 64) {
            alpha = 4 * top;
        } else if (bottom > height - 64) {
            alpha = 4 * (height - bottom);
        }
        D3DCOLOR colour;
        if (std::strchr(line, ':')) {
            colour = D3DCOLOR_ARGB(alpha, 0, 255, 255);
        } else if (std::strstr(line, kScrollerWebAddress)) {
            colour = D3DCOLOR_ARGB(alpha, 255, 0, 0);
        } else {
            colour = D3DCOLOR_ARGB(alpha, 255, 255, 255);
        }
        RECT rect{right - 10 * n, top, right, bottom};
        scrollerFont->DrawTextA(line, n, &rect, DT_RIGHT, colour);
    }
    scrollerFont->End();
    return 1;
}
