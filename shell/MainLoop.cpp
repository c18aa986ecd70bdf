#include "shell/MainLoop.h"

#include "platform/win32/win32.h"
#include "shell/DemoClock.h"

MainLoopEnd RunMainLoop(uint32_t& tickCount, const MainLoopSteps& steps) {
    // The whole tick of the application time at the last pass in which a tick fell due; -1 so
    // that the first pass, at tick 0, brings the count to 1.
    int32_t lastTick = -1;
    MSG message;
    for (;;) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return MainLoopEnd::Quit;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue; // everything queued is handled before the next frame
        }
        double t = DemoClock(ClockCommand::AppTime);
        int32_t tick = static_cast<int32_t>(t * kTicksPerSecond);
        int32_t due = tick - lastTick;
        if (due > 0) {
            lastTick = tick;
            tickCount += static_cast<uint32_t>(due);
            if (tickCount > kLastTick) {
                return MainLoopEnd::Timeline;
            }
            // Once however many ticks fell due: the animation is evaluated at the new count.
            steps.updateTick(steps.user);
        }
        steps.frame(steps.user);
    }
}
