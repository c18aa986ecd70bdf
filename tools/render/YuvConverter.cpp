#include "tools/render/YuvConverter.h"

#include "tools/render/FfmpegSupport.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kelvarn::render {

void YuvConverter::SwsDeleter::operator()(SwsContext* c) const {
    sws_freeContext(c);
}

YuvConverter::YuvConverter() = default;
YuvConverter::~YuvConverter() = default;

void TagYuvFrame(AVFrame& frame, uint32_t width, uint32_t height) {
    frame.format = AV_PIX_FMT_YUV420P;
    frame.width = static_cast<int>(width);
    frame.height = static_cast<int>(height);
    frame.color_primaries = AVCOL_PRI_BT709;
    frame.color_trc = AVCOL_TRC_BT709;
    frame.colorspace = AVCOL_SPC_BT709;
    frame.color_range = AVCOL_RANGE_MPEG;
    frame.chroma_location = AVCHROMA_LOC_LEFT;
}

bool YuvConverter::open(uint32_t width, uint32_t height, std::string& error) {
    sws_.reset(sws_alloc_context());
    if (!sws_) {
        error = "out of memory";
        return false;
    }
    SwsContext* s = sws_.get();
    av_opt_set_int(s, "srcw", width, 0);
    av_opt_set_int(s, "srch", height, 0);
    av_opt_set_int(s, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(s, "dstw", width, 0);
    av_opt_set_int(s, "dsth", height, 0);
    av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0);
    av_opt_set_int(s, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0);
    // In units of 1/256 luma sample: the chroma sample sits on the left column of its pair
    // and halfway between its two rows.
    av_opt_set_int(s, "dst_h_chr_pos", 0, 0);
    av_opt_set_int(s, "dst_v_chr_pos", 128, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0) {
        error = "FFmpeg's libswscale cannot convert the pictures to yuv420p";
        return false;
    }
    // Full-range RGB in, BT.709 limited-range YUV out.
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(s, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    width_ = width;
    height_ = height;
    return true;
}

bool YuvConverter::convert(const uint32_t* picture, AVFrame& out, std::string& error) {
    int rc = av_frame_make_writable(&out);
    if (rc < 0) {
        error = "the picture cannot be converted: " + AvErrorText(rc);
        return false;
    }
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(picture)};
    const int stride[1] = {static_cast<int>(width_ * 4)};
    rc =
        sws_scale(sws_.get(), source, stride, 0, static_cast<int>(height_), out.data, out.linesize);
    if (rc < 0) {
        error = "the picture cannot be converted: " + AvErrorText(rc);
        return false;
    }
    return true;
}

} // namespace kelvarn::render
