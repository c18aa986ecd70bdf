// What the windowing layer hands the device for a top-level window in a browser: the canvas
// that shows it. The device finds the canvas element by its CSS selector.
#pragma once

namespace kelvarn::web {

struct WebCanvas {
    int id;            // the window's number, also in the element's id
    char selector[32]; // "#kelvarn-window-<id>"
};

} // namespace kelvarn::web
