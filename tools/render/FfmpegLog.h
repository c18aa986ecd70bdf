// FFmpeg's log, kept off the terminal: the libraries' messages are caught instead of printed,
// and the last error among them completes the one-line reason of a failed call.
#pragma once

#include <string>

namespace kelvarn::render {

// Routes FFmpeg's log here for the rest of the process (idempotent).
void CatchFfmpegLog();
// Forgets the messages caught so far.
void ClearFfmpegError();
// The last error FFmpeg logged since ClearFfmpegError, or else the text of `code`.
std::string LastFfmpegError(int code);

} // namespace kelvarn::render
