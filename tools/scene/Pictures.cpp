#include "tools/scene/Pictures.h"

#include "tools/fileio/FileIo.h"
#include "tools/scene/Error.h"

#include "platform/d3dx/Picture.h"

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

// The engine's own decoder: a picture the compiler accepts is one the demo can draw, and a
// hostile one is refused from its header with the same limits.
Vec3 AverageColour(const std::vector<uint8_t>& bytes, const std::string& what) {
    if (bytes.empty())
        throw SceneError(what + ": the picture is empty");
    d3dx::Picture picture;
    if (FAILED(d3dx::DecodePicture(bytes.data(), bytes.size(), picture)))
        throw SceneError(what + ": the picture cannot be decoded");
    double sum[3] = {0, 0, 0};
    for (uint32_t texel : picture.texels)
        for (int c = 0; c < 3; ++c)
            sum[c] += (texel >> (16 - 8 * c)) & 0xFF; // red, green, blue
    const size_t count = picture.texels.size();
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
