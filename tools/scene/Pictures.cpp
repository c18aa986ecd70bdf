#include "tools/scene/Pictures.h"

#include "tools/fileio/FileIo.h"
#include "tools/scene/Error.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <system_error>

namespace kelvarn::scenec {

std::vector<uint8_t> LoadPictureBytes(const Picture& picture) {
    if (picture.sourcePath.empty())
        return picture.bytes;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!fileio::ReadWholeFile(picture.sourcePath.string(), bytes, 0x7fffffff, error))
        throw SceneError(picture.where + ": picture " + error);
    return bytes;
}

Vec3 AverageColour(const std::vector<uint8_t>& bytes, const std::string& what) {
    int w = 0, h = 0, n = 0;
    if (bytes.empty() || bytes.size() > 0x7fffffff)
        throw SceneError(what + ": the picture is empty");
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 3);
    if (!pixels)
        throw SceneError(what + ": the picture cannot be decoded (" +
                         std::string(stbi_failure_reason()) + ")");
    double sum[3] = {0, 0, 0};
    size_t count = size_t(w) * size_t(h);
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += pixels[i * 3 + c];
    stbi_image_free(pixels);
    double scale = count ? 1.0 / (255.0 * count) : 0.0;
    return {sum[0] * scale, sum[1] * scale, sum[2] * scale};
}

void WritePictures(const std::vector<Picture>& pictures, const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec)
        throw SceneError("texture folder '" + dir.string() + "' cannot be made: " + ec.message());
    for (const Picture& p : pictures) {
        std::filesystem::path target = dir / p.name;
        if (!p.sourcePath.empty() && std::filesystem::equivalent(p.sourcePath, target, ec))
            continue;
        std::vector<uint8_t> bytes = LoadPictureBytes(p);
        std::string error;
        if (!fileio::WriteWholeFile(target.string(), bytes, error))
            throw SceneError("picture " + error);
    }
}

} // namespace kelvarn::scenec
