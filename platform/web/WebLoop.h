// How the program shares the browser's one thread with the page.
//
// The program runs as it does on the desktop, with loops that wait for messages and a main loop
// that never returns; the build suspends it (Asyncify) at the few points below and resumes it
// from the browser's event loop, so the page stays alive and its events arrive between frames.
// Only direct calls lead to these points: calls through pointers are not followed by the build.
//
// - After a frame has reached the canvas, the next look at the message queue waits for the next
//   animation frame: the demo draws at the display's rate and the browser shows every frame.
// - A program that runs for a while without presenting (start-up, a still run) pauses briefly
//   every kBusyMilliseconds so the page can draw its progress and take input.
// - Waiting for input (the launcher's loop) sleeps until an event arrives or the time is up.
#pragma once

namespace kelvarn::web {

constexpr double kBusyMilliseconds = 100.0;

// A frame has been handed to the canvas.
void NoteFramePresented();

// Frames no longer wait for animation frames (still runs and benchmarks draw as fast as they
// can; they still pause every kBusyMilliseconds).
void SetUnpaced(bool unpaced);

// Gives the page its turn when it is due (see above). Returns at once otherwise.
void YieldIfDue();

// Sleeps until WakeForInput is called or `milliseconds` pass.
void WaitForInput(int milliseconds);
void WakeForInput();

// Sleeps for `milliseconds`, the page running meanwhile.
void SleepFor(unsigned milliseconds);

} // namespace kelvarn::web
