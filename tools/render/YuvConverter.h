// The device's pictures (B, G, R, A bytes, full range) as yuv420p frames with BT.709
// coefficients in the limited range, through FFmpeg's libswscale; chroma is sited as H.264
// expects it (left of each pair of columns, between each pair of rows).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;
struct SwsContext;

namespace kelvarn::render {

// The tags every frame of a film carries, set on a frame (its format and size included).
void TagYuvFrame(AVFrame& frame, uint32_t width, uint32_t height);

class YuvConverter {
public:
    YuvConverter();
    ~YuvConverter();
    YuvConverter(const YuvConverter&) = delete;
    YuvConverter& operator=(const YuvConverter&) = delete;

    // False, with a reason, when libswscale cannot make this conversion.
    bool open(uint32_t width, uint32_t height, std::string& error);
    // `picture`: height rows of width pixels. `out` is a frame tagged by TagYuvFrame with its
    // buffers; made writable first if the encoder still holds them.
    bool convert(const uint32_t* picture, AVFrame& out, std::string& error);

private:
    struct SwsDeleter {
        void operator()(SwsContext* c) const;
    };
    std::unique_ptr<SwsContext, SwsDeleter> sws_;
    uint32_t width_ = 0, height_ = 0;
};

} // namespace kelvarn::render
