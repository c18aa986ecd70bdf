// BMP files: a 14-byte file header, an info header of 12 (core), 40 or more bytes, an optional
// colour table and rows padded to four bytes, bottom-up unless the height is negative.
#include "platform/d3dx/ByteReader.h"
#include "platform/d3dx/Picture.h"

#include <bit>

namespace kelvarn::d3dx {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
// Like kBiBitfields, but a 40-byte header is then followed by four masks instead of three, the
// last one for alpha.
constexpr uint32_t kBiAlphaBitfields = 6;

// Extracts the channel under mask and scales it to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    // The largest raw value of the channel, which maps to 255: a mask of 0x7C00 gives shift 10 and
    // max 31.
    uint32_t max = 0;

    // An empty mask leaves shift and max at 0, because counting its trailing zeros gives 32 and a
    // shift by 32 bits is undefined.
    explicit Channel(uint32_t m) : mask(m) {
        if (m != 0) {
            shift = std::countr_zero(m);
            max = m >> shift;
        }
    }
    bool present() const { return mask != 0; }
    // The early return for an empty mask also keeps max = 0 out of the division.
    uint32_t operator()(uint32_t v) const {
        if (!mask) {
            return 0;
        }
        const uint32_t raw = (v & mask) >> shift;
        // Adding max / 2 rounds to the nearest value: raw 16 of 31 gives (4080 + 15) / 31 = 132.
        // The product is 64 bits wide because a mask of many bits would overflow 32.
        return uint32_t((uint64_t(raw) * 255 + max / 2) / max);
    }
};

} // namespace

// Checks the headers, masks, colour table and pixel range in file order, and touches picture only
// once all of them hold. The texels come out as 0xAARRGGBB with the top row first, whatever the
// file's depth; info.Format tells what the file held, so a paletted picture reports D3DFMT_P8
// although its texels are already expanded.
HRESULT DecodeBmp(const uint8_t* data, size_t size, Picture& picture, bool infoOnly) {
    ByteReader in(data, size);
    if (in.u8() != 'B' || in.u8() != 'M') {
        return D3DXERR_INVALIDDATA;
    }
    in.skip(8); // file size and reserved words: often wrong, never needed
    const uint32_t pixelOffset = in.u32le();
    // Kept so that the reader can later jump to the end of the info header, however few of its
    // fields were read.
    const size_t infoStart = in.pos();
    const uint32_t infoSize = in.u32le();
    // Wider than the file's 32-bit fields, so that negating the lowest possible height below
    // cannot overflow.
    int64_t width = 0, height = 0;
    uint32_t planes = 0, bpp = 0, compression = kBiRgb, colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t paletteEntrySize = 4;
    // The core header has 16-bit sides and three-byte colour table entries without a padding byte.
    if (infoSize == 12) {
        width = in.u16le();
        height = int16_t(in.u16le());
        planes = in.u16le();
        bpp = in.u16le();
        paletteEntrySize = 3;
    } else if (infoSize >= 40 && infoSize <= 1024) {
        width = in.i32le();
        height = in.i32le();
        planes = in.u16le();
        bpp = in.u16le();
        compression = in.u32le();
        in.skip(12); // image size, resolution
        colorsUsed = in.u32le();
        // Skips the last field of the 40-byte part, so that the masks of a longer header are read
        // from offset 40.
        in.skip(4);
        if (infoSize >= 52) {
            masks[0] = in.u32le();
            masks[1] = in.u32le();
            masks[2] = in.u32le();
            if (infoSize >= 56) {
                masks[3] = in.u32le();
            }
        }
    } else {
        return D3DXERR_INVALIDDATA;
    }
    // One check covers the reads above, since a read past the end returns 0 and leaves the reader
    // failed.
    if (in.failed() || planes != 1) {
        return D3DXERR_INVALIDDATA;
    }
    in = ByteReader(data, size, infoStart);
    // What follows the info header starts at its declared size, not where the field reads stopped.
    in.skip(infoSize);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        // Longer headers carry the masks inside. Reading them here moves the reader on by 12 or 16
        // bytes, which also moves the earliest place the pixels may start.
        if (infoSize == 40) {
            masks[0] = in.u32le();
            masks[1] = in.u32le();
            masks[2] = in.u32le();
            if (compression == kBiAlphaBitfields) {
                masks[3] = in.u32le();
            }
        }
        if (bpp != 16 && bpp != 32) {
            return D3DXERR_INVALIDDATA;
        }
    } else if (compression != kBiRgb) {
        return D3DXERR_INVALIDDATA; // run-length and embedded JPEG/PNG are not handled
    } else if (bpp == 16) {
        // Five bits a channel with the top bit ignored; this replaces masks that a longer header
        // may have supplied.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F, masks[3] = 0;
    } else if (bpp == 32) {
        // The fourth byte of an uncompressed 32-bit texel is unused unless a mask names it.
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
        return D3DXERR_INVALIDDATA;
    }
    const bool topDown = height < 0;
    if (topDown) {
        height = -height;
    }
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return D3DXERR_INVALIDDATA;
    }

    uint32_t palette[256] = {};
    uint32_t paletteCount = 0;
    if (bpp <= 8) {
        // A count of 0 stands for a full table, 16 entries at 4 bits. A larger count than the
        // depth can index is refused, which also keeps the loop inside palette.
        paletteCount = colorsUsed == 0 ? (1u << bpp) : colorsUsed;
        if (paletteCount > (1u << bpp)) {
            return D3DXERR_INVALIDDATA;
        }
        for (uint32_t i = 0; i < paletteCount; ++i) {
            const uint32_t b = in.u8(), g = in.u8(), r = in.u8();
            if (paletteEntrySize == 4) {
                in.u8();
            }
            palette[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
        if (in.failed()) {
            return D3DXERR_INVALIDDATA;
        }
    }

    // Rows are rounded up to whole 32-bit words: 3 texels of 24 bits are 72 bits, so (72 + 31) /
    // 32 = 3 words or 12 bytes.
    const uint64_t rowBytes = ((uint64_t(width) * bpp + 31) / 32) * 4;
    const uint64_t start = pixelOffset != 0 ? pixelOffset : in.pos();
    // start is compared with size before the subtraction, which would otherwise wrap. A reader
    // that failed on the header or masks stands at the end of the data, so no room is left for a
    // row and the file is refused here.
    if (start < in.pos() || start > size || rowBytes * uint64_t(height) > size - start) {
        return D3DXERR_INVALIDDATA; // the pixels overlap the headers or run past the end
    }

    picture.info.Width = UINT(width);
    picture.info.Height = UINT(height);
    picture.info.Depth = 1;
    picture.info.MipLevels = 1;
    picture.info.ResourceType = D3DRTYPE_TEXTURE;
    picture.info.ImageFileFormat = D3DXIFF_BMP;
    const bool alphaMask = masks[3] != 0;
    switch (bpp) {
    case 1:
    case 4:
    case 8:
        picture.info.Format = D3DFMT_P8;
        break;
    case 16:
        picture.info.Format = alphaMask ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
        break;
    case 24:
        picture.info.Format = D3DFMT_R8G8B8;
        break;
    default:
        picture.info.Format = alphaMask ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        break;
    }
    // Comes after the range check, so asking for the info alone also fails on a file whose pixels
    // are cut short.
    if (infoOnly) {
        return S_OK;
    }

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
    const size_t w = size_t(width), h = size_t(height);
    picture.texels.assign(w * h, 0);
    bool anyAlpha = false, allOpaque = true;
    for (size_t row = 0; row < h; ++row) {
        const uint8_t* src = data + start + rowBytes * row;
        // In a bottom-up file of 4 rows, the first stored row goes to y = 3.
        const size_t y = topDown ? row : h - 1 - row;
        uint32_t* dst = picture.texels.data() + y * w;
        for (size_t x = 0; x < w; ++x) {
            uint32_t texel;
            if (bpp <= 8) {
                const size_t bit = x * bpp;
                // The leftmost texel sits in the highest bits. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shifted by 8 - 4 - 4 = 0, the low half.
                const uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // An index past the colour table is black rather than a read out of bounds.
                texel = index < paletteCount ? palette[index] : 0xFF000000u;
            } else if (bpp == 24) {
                const uint8_t* p = src + x * 3;
                texel = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            } else {
                uint32_t v;
                if (bpp == 16) {
                    v = uint32_t(src[x * 2]) | (uint32_t(src[x * 2 + 1]) << 8);
                } else {
                    const uint8_t* p = src + x * 4;
                    v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                        (uint32_t(p[3]) << 24);
                }
                const uint32_t a = alpha.present() ? alpha(v) : 255;
                anyAlpha |= a != 0;
                allOpaque &= a == 255;
                texel = (a << 24) | (red(v) << 16) | (green(v) << 8) | blue(v);
            }
            dst[x] = texel;
        }
    }
    if (alpha.present() && !anyAlpha) {
        // Many writers declare an alpha mask and leave every alpha at 0: the picture is opaque.
        for (uint32_t& t : picture.texels) {
            t |= 0xFF000000u;
        }
        allOpaque = true;
    }
    picture.hasAlpha = !allOpaque;
    return S_OK;
}

} // namespace kelvarn::d3dx
