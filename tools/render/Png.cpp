/*
 * Repacks pixel rows into tight buffers and hands them to stb_image_write. Both functions address
 * source rows by pitch, so padding at a row's end never reaches the picture, and both report
 * failure through the return value.
 */
#include "tools/render/Png.h"

#include <stb_image_write.h>

#include <vector>

namespace kelvarn::render {

bool WriteBgraAsPng(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch) {
    // Widening width first makes the product size_t, so it does not wrap at 32 bits.
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t{y} * pitch;
        uint8_t* out = &rgb[size_t{y} * width * 3];
        for (uint32_t x = 0; x < width; ++x) {
            // Swaps blue and red and drops the fourth byte: B, G, R, A becomes R, G, B.
            out[x * 3 + 0] = row[x * 4 + 2];
            out[x * 3 + 1] = row[x * 4 + 1];
            out[x * 3 + 2] = row[x * 4 + 0];
        }
    }
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 3,
                          rgb.data(), static_cast<int>(width * 3)) != 0;
}

bool WriteGreyAsPng(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch, uint32_t step) {
    std::vector<uint8_t> grey(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t{y} * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            // With step 4 this takes bytes 0, 4, 8 and so on, one channel of a 32-bit pixel.
            grey[size_t{y} * width + x] = row[size_t{x} * step];
        }
    }
    return stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), 1,
                          grey.data(), static_cast<int>(width)) != 0;
}

} // namespace kelvarn::render
