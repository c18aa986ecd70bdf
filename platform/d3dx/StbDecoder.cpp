// PNG and JPEG through stb_image, built here with only those two decoders and a size limit, so
// that no other format reaches it and the fuzzer sees its code instrumented.
#include "platform/d3dx/Picture.h"

#include <algorithm>
#include <cstring>

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS 8192
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == kelvarn::d3dx::kMaxPictureSide);

namespace kelvarn::d3dx {

namespace {

bool isPng(const uint8_t* data, size_t size) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

bool isJpeg(const uint8_t* data, size_t size) {
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

} // namespace

HRESULT DecodePngOrJpeg(const uint8_t* data, size_t size, Picture& picture, bool infoOnly) {
    const bool png = isPng(data, size);
    if (!png && !isJpeg(data, size)) {
        return D3DXERR_INVALIDDATA;
    }
    if (size > size_t(INT32_MAX)) {
        return D3DXERR_INVALIDDATA;
    }
    // stb_image decodes what a cut-off JPEG holds without complaint, trusts the Huffman tables a
    // scan names and sizes its PNG buffer from the chunk lengths a file claims: the structure is
    // checked here first.
    if (png ? !PngIsWellFormed(data, size) : !JpegIsWellFormed(data, size)) {
        return D3DXERR_INVALIDDATA;
    }
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, int(size), &width, &height, &channels) || width <= 0 ||
        height <= 0 || UINT(width) > kMaxPictureSide || UINT(height) > kMaxPictureSide) {
        return D3DXERR_INVALIDDATA;
    }
    picture.info.Width = UINT(width);
    picture.info.Height = UINT(height);
    picture.info.Depth = 1;
    picture.info.MipLevels = 1;
    picture.info.ResourceType = D3DRTYPE_TEXTURE;
    picture.info.ImageFileFormat = png ? D3DXIFF_PNG : D3DXIFF_JPG;
    const bool alphaChannel = channels == 2 || channels == 4;
    picture.info.Format = channels <= 2 ? (alphaChannel ? D3DFMT_A8L8 : D3DFMT_L8)
                                        : (alphaChannel ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8);
    if (infoOnly) {
        return S_OK;
    }

    int w = 0, h = 0, n = 0;
    stbi_uc* rgba = stbi_load_from_memory(data, int(size), &w, &h, &n, 4);
    if (!rgba) {
        return D3DXERR_INVALIDDATA;
    }
    if (w != width || h != height) {
        stbi_image_free(rgba);
        return D3DXERR_INVALIDDATA;
    }
    const size_t count = size_t(w) * size_t(h);
    picture.texels.resize(count);
    bool allOpaque = true;
    for (size_t i = 0; i < count; ++i) {
        const stbi_uc* p = rgba + i * 4;
        allOpaque &= p[3] == 255;
        picture.texels[i] =
            (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    }
    stbi_image_free(rgba);
    // A palette with transparency makes stb report four channels too; the texels decide.
    picture.hasAlpha = !allOpaque;
    if (picture.hasAlpha && picture.info.Format == D3DFMT_X8R8G8B8) {
        picture.info.Format = D3DFMT_A8R8G8B8;
    }
    return S_OK;
}

namespace {

// Checks one DHT segment: each table's class and slot, a code that fits its lengths, and DC
// symbols no larger than 15 (the decoder shifts by them). Marks the tables as defined.
bool readHuffmanTables(const uint8_t* p, size_t length, bool (&defined)[2][4]) {
    size_t pos = 0;
    while (pos < length) {
        if (length - pos < 17) {
            return false;
        }
        const uint32_t tableClass = p[pos] >> 4, slot = p[pos] & 15;
        if (tableClass > 1 || slot > 3) {
            return false;
        }
        uint32_t total = 0, codes = 0;
        for (int bits = 1; bits <= 16; ++bits) {
            const uint32_t count = p[pos + bits];
            total += count;
            codes = (codes << 1) + count; // codes used so far, counted at this length
            if (codes > (1u << bits)) {
                return false; // more codes than the lengths allow
            }
        }
        pos += 17;
        if (total > 256 || total > length - pos) {
            return false;
        }
        if (tableClass == 0) {
            for (uint32_t i = 0; i < total; ++i) {
                if (p[pos + i] > 15) {
                    return false;
                }
            }
        }
        pos += total;
        defined[tableClass][slot] = true;
    }
    return true;
}

// Checks that every table a scan selects has been defined before it: a scan through a table
// that was never sent would decode with whatever the decoder's memory held.
bool scanTablesDefined(const uint8_t* p, size_t length, bool progressive,
                       const bool (&defined)[2][4]) {
    if (length < 1) {
        return false;
    }
    const size_t components = p[0];
    if (components == 0 || components > 4 || length < 1 + 2 * components + 3) {
        return false;
    }
    const uint8_t spectralStart = p[1 + 2 * components];
    const uint8_t approximationHigh = p[3 + 2 * components] >> 4;
    const bool usesDc = !progressive || (spectralStart == 0 && approximationHigh == 0);
    const bool usesAc = !progressive || spectralStart != 0;
    for (size_t i = 0; i < components; ++i) {
        const uint8_t tables = p[2 + 2 * i];
        const uint32_t dc = tables >> 4, ac = tables & 15;
        if ((usesDc && (dc > 3 || !defined[0][dc])) || (usesAc && (ac > 3 || !defined[1][ac]))) {
            return false;
        }
    }
    return true;
}

// The number of 8 x 8 blocks a frame codes, from its SOF segment: each component covers the
// picture at its sampling factors relative to the largest ones. 0 for a malformed frame.
uint64_t frameBlocks(const uint8_t* p, size_t length) {
    if (length < 6) {
        return 0;
    }
    const uint64_t height = (uint64_t(p[1]) << 8) | p[2];
    const uint64_t width = (uint64_t(p[3]) << 8) | p[4];
    const size_t components = p[5];
    if (components == 0 || length < 6 + 3 * components) {
        return 0;
    }
    uint64_t maxH = 1, maxV = 1;
    for (size_t i = 0; i < components; ++i) {
        maxH = std::max<uint64_t>(maxH, p[7 + 3 * i] >> 4);
        maxV = std::max<uint64_t>(maxV, p[7 + 3 * i] & 15);
    }
    uint64_t blocks = 0;
    for (size_t i = 0; i < components; ++i) {
        const uint64_t h = std::max(1, p[7 + 3 * i] >> 4), v = std::max(1, p[7 + 3 * i] & 15);
        const uint64_t w = (width * h + maxH - 1) / maxH, hh = (height * v + maxV - 1) / maxV;
        blocks += ((w + 7) / 8) * ((hh + 7) / 8);
    }
    return blocks;
}

} // namespace

bool PngIsWellFormed(const uint8_t* data, size_t size) {
    auto be32 = [data](size_t at) {
        return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) |
               (uint32_t(data[at + 2]) << 8) | uint32_t(data[at + 3]);
    };
    // Deflate packs at most about 1032 bytes into one; more raw bytes than that bound cannot be
    // in the file, and their buffer would be allocated before inflating finds out.
    constexpr uint64_t kMaxDeflateRatio = 1100;
    uint64_t rawBytes = 0, compressedBytes = 0;
    size_t pos = 8;
    bool first = true;
    while (size - pos >= 12) {
        const uint32_t length = be32(pos);
        const uint32_t type = be32(pos + 4);
        if (length > size - pos - 12) {
            return false; // a chunk that claims more than the file holds
        }
        if (first) {
            if (type != 0x49484452u /* IHDR */ || length != 13) {
                return false;
            }
            const uint64_t width = be32(pos + 8), height = be32(pos + 12);
            const uint32_t depth = data[pos + 16], colourType = data[pos + 17];
            const uint32_t channels = colourType == 2   ? 3
                                      : colourType == 4 ? 2
                                      : colourType == 6 ? 4
                                                        : 1;
            rawBytes = ((width * channels * depth + 7) / 8 + 1) * height;
        }
        first = false;
        if (type == 0x49444154u /* IDAT */) {
            compressedBytes += length;
        }
        if (type == 0x49454E44u /* IEND */) {
            return rawBytes <= compressedBytes * kMaxDeflateRatio;
        }
        pos += 12 + size_t(length);
    }
    return false;
}

bool JpegIsWellFormed(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        return false;
    }
    bool defined[2][4] = {};
    bool progressive = false;
    uint64_t blocks = 0;
    uint64_t entropyBytes = 0;
    size_t pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) {
            return false; // segments follow each other without gaps
        }
        while (pos < size && data[pos] == 0xFF) {
            ++pos; // fill bytes
        }
        if (pos >= size) {
            return false;
        }
        const uint8_t marker = data[pos++];
        if (marker == 0xD9) {
            // Every block codes its DC difference in at least one bit, and a sequential one its
            // end of block in one more: a file shorter than that cannot hold the whole picture
            // its frame claims, and decoding what it lacks would cost as much as a real one.
            return blocks > 0 && entropyBytes * 8 >= blocks * (progressive ? 1 : 2);
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue; // markers without a length
        }
        if (size - pos < 2) {
            return false;
        }
        const size_t length = (size_t(data[pos]) << 8) | data[pos + 1];
        if (length < 2 || length > size - pos) {
            return false;
        }
        const uint8_t* body = data + pos + 2;
        const size_t bodyLength = length - 2;
        pos += length;
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            progressive = marker == 0xC2;
            blocks = frameBlocks(body, bodyLength);
        } else if (marker == 0xC4 && !readHuffmanTables(body, bodyLength, defined)) {
            return false;
        } else if (marker == 0xDA) {
            if (!scanTablesDefined(body, bodyLength, progressive, defined)) {
                return false;
            }
            // Entropy-coded data: 0xFF is followed by a stuffed zero or a restart marker inside
            // it; any other marker ends it.
            const size_t start = pos;
            while (pos < size) {
                if (data[pos] == 0xFF && pos + 1 < size) {
                    const uint8_t next = data[pos + 1];
                    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                        pos += next == 0xFF ? 1 : 2;
                        continue;
                    }
                    break;
                }
                ++pos;
            }
            entropyBytes += pos - start;
        }
    }
    return false;
}

} // namespace kelvarn::d3dx
