// Keeps ALSA's own error printing quiet for a scope.
//
// Without a sound card ALSA prints a screenful of configuration errors while SDL looks for a
// device; the library says in one line of its own why there is no sound. This only acts when
// SDL has already loaded ALSA, and restores ALSA's default printing afterwards.
#pragma once

namespace kelvarn::fsound {

class QuietAlsa {
public:
    QuietAlsa();
    ~QuietAlsa();
    QuietAlsa(const QuietAlsa&) = delete;
    QuietAlsa& operator=(const QuietAlsa&) = delete;

private:
    void* library_ = nullptr;
    void* setHandler_ = nullptr;
};

} // namespace kelvarn::fsound
