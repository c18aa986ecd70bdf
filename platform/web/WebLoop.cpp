#include "platform/web/WebLoop.h"

#include <emscripten.h>

namespace {

bool gPresented = false;
bool gUnpaced = false;
bool gAnyPresented = false;
double gLastYield = 0.0;

// clang-format off
EM_ASYNC_JS(void, kv_next_animation_frame, (), {
    await new Promise(resolve => requestAnimationFrame(() => resolve()));
});

EM_ASYNC_JS(void, kv_pause, (int milliseconds), {
    await new Promise(resolve => setTimeout(resolve, milliseconds));
});

EM_ASYNC_JS(void, kv_wait_input, (int milliseconds), {
    await new Promise(resolve => {
        const done = () => { clearTimeout(timer); Module.kvWakeInput = null; resolve(); };
        const timer = setTimeout(done, milliseconds);
        Module.kvWakeInput = done;
    });
});

EM_JS(void, kv_wake_input, (), {
    if (Module.kvWakeInput) Module.kvWakeInput();
});
// clang-format on

} // namespace

namespace kelvarn::web {

void NoteFramePresented() {
    // When the first frame came and how many followed, for the page's figures and tests.
    if (!gAnyPresented) {
        gAnyPresented = true;
        EM_ASM({ Module.firstFrameAt = performance.now(); });
    }
    EM_ASM({ Module.framesPresented = (Module.framesPresented || 0) + 1; });
    gPresented = true;
}

void SetUnpaced(bool unpaced) {
    gUnpaced = unpaced;
}

void YieldIfDue() {
    const double now = emscripten_get_now();
    if (gPresented && !gUnpaced) {
        gPresented = false;
        kv_next_animation_frame();
    } else if (now - gLastYield >= kBusyMilliseconds) {
        kv_pause(0);
    } else {
        return;
    }
    gLastYield = emscripten_get_now();
}

void WaitForInput(int milliseconds) {
    kv_wait_input(milliseconds);
    gLastYield = emscripten_get_now();
}

void WakeForInput() {
    kv_wake_input();
}

void SleepFor(unsigned milliseconds) {
    kv_pause((int)milliseconds);
    gLastYield = emscripten_get_now();
}

} // namespace kelvarn::web
