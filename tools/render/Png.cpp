#include "tools/render/Png.h"

#include "tools/fileio/FileIo.h"

#include <stb_image_write.h>

#include <vector>

namespace kelvarn::render {

namespace {

void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

bool EncodeAndWrite(const std::string& path, const std::vector<uint8_t>& samples, uint32_t width,
                    uint32_t height, int channels, std::string* error) {
    std::vector<uint8_t> png;
    std::string reason;
    const bool encoded =
        stbi_write_png_to_func(&Append, &png, static_cast<int>(width), static_cast<int>(height),
                               channels, samples.data(), static_cast<int>(width) * channels) != 0;
    if (!encoded) {
        reason = path + ": the picture cannot be encoded";
    }
    const bool written = encoded && fileio::WriteWholeFile(path, png, reason);
    if (!written && error) {
        *error = reason;
    }
    return written;
}

} // namespace

bool WriteBgraAsPng(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch, std::string* error) {
    std::vector<uint8_t> rgb(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t{y} * pitch;
        uint8_t* out = &rgb[size_t{y} * width * 3];
        for (uint32_t x = 0; x < width; ++x) {
            out[x * 3 + 0] = row[x * 4 + 2];
            out[x * 3 + 1] = row[x * 4 + 1];
            out[x * 3 + 2] = row[x * 4 + 0];
        }
    }
    return EncodeAndWrite(path, rgb, width, height, 3, error);
}

bool WriteGreyAsPng(const std::string& path, const void* pixels, uint32_t width, uint32_t height,
                    uint32_t pitch, uint32_t step, std::string* error) {
    std::vector<uint8_t> grey(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + size_t{y} * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            grey[size_t{y} * width + x] = row[size_t{x} * step];
        }
    }
    return EncodeAndWrite(path, grey, width, height, 1, error);
}

} // namespace kelvarn::render
