// Fuzzes the picture decoders (BMP, TGA, PNG, JPEG) and the mip reduction behind
// D3DXCreateTextureFromFileInMemoryEx. On start it writes a few seed pictures into the first
// corpus folder named on the command line when that folder is empty.
#include "platform/d3dx/Picture.h"
#include "platform/d3dx/Resample.h"
#include "tests/d3dx/PictureFiles.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

void writeSeed(const std::filesystem::path& dir, const char* name,
               const kelvarn::test::Bytes& bytes) {
    const std::filesystem::path path = dir / name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void writeSeeds(const std::filesystem::path& dir) {
    using namespace kelvarn::test;
    writeSeed(dir, "seed8.bmp", MakeBmp(BmpKind::Palette8, false));
    writeSeed(dir, "seed24-topdown.bmp", MakeBmp(BmpKind::Rgb24, true));
    writeSeed(dir, "seed32.bmp", MakeBmp(BmpKind::Rgb32, false));
    writeSeed(dir, "seed32-alpha.bmp", MakeBmp(BmpKind::Alpha32, true));
    writeSeed(dir, "seed.png", MakePng(false));
    writeSeed(dir, "seed-alpha.png", MakePng(true));
    writeSeed(dir, "seed.jpg", MakeJpeg(16, 16));
    writeSeed(dir, "seed.tga", MakeTga(false, false));
    writeSeed(dir, "seed-rle.tga", MakeTga(true, true));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') {
            continue;
        }
        std::error_code ec;
        const std::filesystem::path dir(arg);
        if (std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec)) {
            writeSeeds(dir);
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelvarn::d3dx::Picture picture;
    D3DXIMAGE_INFO info{};
    const HRESULT infoResult = kelvarn::d3dx::ReadPictureInfo(data, size, info);
    const HRESULT hr = kelvarn::d3dx::DecodePicture(data, size, picture);
    if (SUCCEEDED(hr)) {
        // A picture that decodes has a header that reads, with the same size.
        if (FAILED(infoResult) || info.Width != picture.info.Width ||
            picture.texels.size() != size_t(picture.info.Width) * picture.info.Height) {
            __builtin_trap();
        }
        kelvarn::d3dx::TexelImage image{picture.info.Width, picture.info.Height,
                                        std::move(picture.texels)};
        if (size_t(image.width) * image.height <= 4096) {
            image = kelvarn::d3dx::Resize(image, 3, 5, false);
        }
        while (image.width > 1 || image.height > 1) {
            image = kelvarn::d3dx::HalveForMip(image, false);
        }
    }
    return 0;
}
