/*
 * Decodes an MPEG file to float samples and adds them, rate-converted and scaled, to a mix buffer.
 * The output side drives it: render() asks the resampler for a chunk, the resampler pulls frames
 * through nextFrame(), and refill() runs the decoder when the decoded buffer is empty. The decoder
 * in turn fetches its bytes through the two adapters, which call the user's file callbacks. open()
 * must have succeeded before anything else is used, and rewind() restarts all three stages
 * together.
 */
#include "platform/fsound/Stream.h"

#include <mpg123.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

namespace {

void InitDecoderLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

} // namespace

// Repeats the read callback because its size is an int; a short read counts as the end of the
// file. An error after some bytes returns those bytes first, and -1 is given only when nothing was
// read.
ssize_t FSOUND_STREAM::readAdapter(void* self, void* buffer, size_t bytes) {
    auto* s = static_cast<FSOUND_STREAM*>(self);
    size_t total = 0;
    while (total < bytes) {
        const int ask = static_cast<int>(std::min<size_t>(bytes - total, INT_MAX));
        const int got = s->files_.read(static_cast<char*>(buffer) + total, ask, s->file_);
        if (got < 0)
            return total > 0 ? static_cast<ssize_t>(total) : -1;
        // The min keeps total within the buffer even if the callback reports more than was asked.
        total += static_cast<size_t>(std::min(got, ask));
        if (got < ask)
            break;
    }
    return static_cast<ssize_t>(total);
}

off_t FSOUND_STREAM::seekAdapter(void* self, off_t offset, int whence) {
    auto* s = static_cast<FSOUND_STREAM*>(self);
    // The callbacks take 32-bit positions.
    if (offset < INT_MIN || offset > INT_MAX)
        return -1;
    // The callback follows fseek, where zero means success, while mpg123 expects the new position
    // as from lseek; hence the separate tell.
    if (s->files_.seek(s->file_, static_cast<int>(offset), static_cast<signed char>(whence)) != 0)
        return -1;
    return s->files_.tell(s->file_);
}

FSOUND_STREAM* FSOUND_STREAM::open(const char* name, const kelvarn::fsound::FileCallbacks& files,
                                   long outRate) {
    InitDecoderLibrary();
    void* file = files.open(name);
    if (!file) {
        std::fprintf(stderr, "fsound: no music: cannot open \"%s\"\n", name);
        return nullptr;
    }
    // From here the object owns the file and later the decoder, so each failure path only deletes
    // it.
    auto* s = new FSOUND_STREAM();
    s->files_ = files;
    s->file_ = file;
    s->outRate_ = outRate;

    int err = MPG123_OK;
    s->decoder_ = mpg123_new(nullptr, &err);
    if (!s->decoder_) {
        std::fprintf(stderr, "fsound: no music: the MPEG decoder cannot start (%s)\n",
                     mpg123_plain_strerror(err));
        delete s;
        return nullptr;
    }
    mpg123_param(s->decoder_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Float samples at the file's own rate and channel count; conversion is ours.
    mpg123_format_none(s->decoder_);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    // mpg123_format_none emptied the table of accepted formats, so every rate the decoder knows is
    // allowed again, as float only.
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(s->decoder_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

    // The reader has to be replaced before the handle is opened; the s passed to
    // mpg123_open_handle comes back as self in the adapters.
    if (mpg123_replace_reader_handle(s->decoder_, readAdapter, seekAdapter, nullptr) != MPG123_OK ||
        mpg123_open_handle(s->decoder_, s) != MPG123_OK || !s->readFormat()) {
        std::fprintf(stderr, "fsound: no music: \"%s\" is not an MPEG audio file\n", name);
        delete s;
        return nullptr;
    }
    s->resampler_.reset(s->rate_, s->outRate_);
    return s;
}

FSOUND_STREAM::~FSOUND_STREAM() {
    // The decoder goes before the file it reads from. Either may be null when open() gave up
    // early.
    if (decoder_) {
        mpg123_close(decoder_);
        mpg123_delete(decoder_);
    }
    if (file_)
        files_.close(file_);
}

bool FSOUND_STREAM::readFormat() {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder_, &rate, &channels, &encoding) != MPG123_OK)
        return false;
    // On failure rate_ and channels_ keep their earlier values, as they are assigned only after
    // this check.
    if (rate <= 0 || (channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32)
        return false;
    rate_ = rate;
    channels_ = channels;
    return true;
}

void FSOUND_STREAM::rewind() {
    mpg123_seek(decoder_, 0, SEEK_SET);
    decoderDone_ = false;
    // Drops samples decoded before the seek, which would otherwise be heard ahead of the
    // beginning.
    decodedCount_ = decodedPos_ = 0;
    resampler_.reset(rate_, outRate_);
}

// Decodes until there are samples to hand out or the stream is over. Samples delivered together
// with the end or an error are still played; decoderDone_ stops the next call.
bool FSOUND_STREAM::refill() {
    while (!decoderDone_) {
        size_t bytes = 0;
        const int result = mpg123_read(decoder_, decoded_, sizeof decoded_, &bytes);
        decodedPos_ = 0;
        decodedCount_ = bytes / sizeof(float);
        // Keeps whole frames only: 4607 floats in stereo become 4606, so nextFrame() can read the
        // right sample without a check.
        decodedCount_ -= decodedCount_ % static_cast<size_t>(channels_);
        if (result == MPG123_NEW_FORMAT) {
            if (!readFormat()) {
                decoderDone_ = true;
                break;
            }
            // setRates instead of reset, so the interpolation history carries on across the
            // change.
            resampler_.setRates(rate_, outRate_);
        } else if (result != MPG123_OK) {
            // The end of the stream, or a fault the decoder cannot get past.
            decoderDone_ = true;
        }
        if (decodedCount_ > 0)
            return true;
    }
    return decodedPos_ < decodedCount_;
}

bool FSOUND_STREAM::nextFrame(float* lr) {
    if (decodedPos_ >= decodedCount_ && !refill())
        return false;
    lr[0] = decoded_[decodedPos_];
    // Mono reads the same sample for both sides.
    lr[1] = decoded_[decodedPos_ + (channels_ == 2 ? 1 : 0)];
    decodedPos_ += static_cast<size_t>(channels_);
    return true;
}

// Works in chunks of kChunkFrames: 1000 frames are run as 512 and 488. The mix is added to, not
// overwritten, and must hold two floats per frame.
bool FSOUND_STREAM::render(float* mix, size_t frames, float gain) {
    while (frames > 0) {
        const size_t ask = std::min(frames, kChunkFrames);
        const size_t got = resampler_.run(chunk_, ask, *this);
        for (size_t i = 0; i < 2 * got; ++i)
            mix[i] += gain * chunk_[i];
        mix += 2 * got;
        frames -= got;
        if (got < ask)
            return false;
    }
    // If the last frame exactly fills the request, this still returns true; the next call adds
    // nothing and returns false.
    return !resampler_.finished();
}
