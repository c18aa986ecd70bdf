// TGA files: an 18-byte header, an optional identification field and colour map, then texels
// raw or run-length coded, bottom-up unless bit 5 of the descriptor says top-down. There is no
// signature, so the header's fields are checked for a combination that makes sense.
#include "platform/d3dx/ByteReader.h"
#include "platform/d3dx/Picture.h"

namespace kelvarn::d3dx {

namespace {

// A TGA texel of 15/16, 24 or 32 bits (little-endian B, G, R[, A]) as 0xAARRGGBB.
uint32_t expandTexel(const uint8_t* p, uint32_t bits, bool withAlpha) {
    switch (bits) {
    case 15:
    case 16: {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        const uint32_t a = withAlpha && bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255;
        // Five bits widen to eight by repeating the top bits below, so that 0 stays 0 and 31
        // becomes 255; 16 becomes 128 + 4 = 132. A plain shift would stop at 248.
        return (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
               ((b << 3) | (b >> 2));
    }
    case 24:
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    default:
        return ((withAlpha ? uint32_t(p[3]) : 255u) << 24) | (uint32_t(p[2]) << 16) |
               (uint32_t(p[1]) << 8) | p[0];
    }
}

} // namespace

// Checks the header, fills picture.info, then decodes to 0xAARRGGBB texels. With infoOnly it stops
// after the info and leaves texels and hasAlpha untouched. A bad run-length packet is found only
// while decoding, so the info may already be filled when D3DXERR_INVALIDDATA is returned.
HRESULT DecodeTga(const uint8_t* data, size_t size, Picture& picture, bool infoOnly) {
    ByteReader in(data, size);
    const uint32_t idLength = in.u8();
    const uint32_t mapType = in.u8();
    const uint32_t imageType = in.u8();
    const uint32_t mapFirst = in.u16le();
    const uint32_t mapLength = in.u16le();
    const uint32_t mapBits = in.u8();
    in.skip(4); // origin
    const uint32_t width = in.u16le();
    const uint32_t height = in.u16le();
    const uint32_t bits = in.u8();
    const uint32_t descriptor = in.u8();
    if (in.failed() || mapType > 1 || width == 0 || height == 0 || width > kMaxPictureSide ||
        height > kMaxPictureSide || (descriptor & 0xC0) != 0) {
        return D3DXERR_INVALIDDATA;
    }
    const bool rle = imageType >= 9;
    // Run-length types are the raw ones plus 8: type 10 is kind 2. Type 8 is not counted as
    // run-length and falls through to the rejection below.
    const uint32_t kind = rle ? imageType - 8 : imageType; // 1 mapped, 2 true colour, 3 grey
    const uint32_t alphaBits = descriptor & 15;
    bool alphaChannel = false;
    if (kind == 1) {
        if (mapType != 1 || bits != 8 || mapLength == 0 ||
            (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)) {
            return D3DXERR_INVALIDDATA;
        }
        // For a mapped picture the alpha comes from the map's entries, as the texels themselves
        // are 8-bit indexes. The entry size alone is not enough: the descriptor must also declare
        // alpha bits.
        alphaChannel = (mapBits == 32 || mapBits == 16) && alphaBits != 0;
    } else if (kind == 2) {
        if (bits != 15 && bits != 16 && bits != 24 && bits != 32) {
            return D3DXERR_INVALIDDATA;
        }
        alphaChannel = (bits == 32 || bits == 16) && alphaBits != 0;
    } else if (kind == 3) {
        if (bits != 8) {
            return D3DXERR_INVALIDDATA;
        }
    } else {
        return D3DXERR_INVALIDDATA;
    }
    if (imageType != kind && imageType != kind + 8) {
        return D3DXERR_INVALIDDATA;
    }
    in.skip(idLength);

    // The colour map, expanded once; an index outside it is black.
    std::vector<uint32_t> map;
    if (mapType == 1) {
        const uint32_t entryBytes = (mapBits + 7) / 8;
        // The entries are read straight from data below, so the whole map must be known to lie
        // inside the file first.
        if (!in.has(size_t(mapLength) * entryBytes)) {
            return D3DXERR_INVALIDDATA;
        }
        if (kind == 1) {
            map.resize(mapLength);
            for (uint32_t i = 0; i < mapLength; ++i) {
                map[i] =
                    expandTexel(data + in.pos() + size_t(i) * entryBytes, mapBits, alphaChannel);
            }
        }
        // Done for true-colour and grey pictures too: they may carry a map they don't use, and the
        // texels start after it.
        in.skip(size_t(mapLength) * entryBytes);
    }
    // Rounds up to whole bytes, so a 15-bit texel takes (15 + 7) / 8 = 2.
    const uint32_t texelBytes = (bits + 7) / 8;
    if (!rle && uint64_t(width) * height * texelBytes > in.remaining()) {
        return D3DXERR_INVALIDDATA;
    }
    // A run packet covers at most 128 texels, which bounds what a short file can claim.
    if (rle && uint64_t(width) * height > uint64_t(in.remaining() / (1 + texelBytes)) * 128) {
        return D3DXERR_INVALIDDATA;
    }

    picture.info.Width = width;
    picture.info.Height = height;
    picture.info.Depth = 1;
    picture.info.MipLevels = 1;
    picture.info.ResourceType = D3DRTYPE_TEXTURE;
    picture.info.ImageFileFormat = D3DXIFF_TGA;
    // Format describes the texels as stored in the file, not the 32-bit form they are decoded to.
    if (kind == 1) {
        picture.info.Format = D3DFMT_P8;
    } else if (kind == 3) {
        picture.info.Format = D3DFMT_L8;
    } else if (bits == 24) {
        picture.info.Format = D3DFMT_R8G8B8;
    } else if (bits == 32) {
        picture.info.Format = alphaChannel ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    } else {
        picture.info.Format = alphaChannel ? D3DFMT_A1R5G5B5 : D3DFMT_X1R5G5B5;
    }
    if (infoOnly) {
        return S_OK;
    }

    auto decodeOne = [&](const uint8_t* p) -> uint32_t {
        if (kind == 1) {
            const uint32_t index = p[0];
            // The map may start at an index other than 0: with mapFirst 16, index 20 reads map[4].
            // Testing index >= mapFirst first keeps the unsigned subtraction from wrapping.
            return index >= mapFirst && index - mapFirst < map.size() ? map[index - mapFirst]
                                                                      : 0xFF000000u;
        }
        if (kind == 3) {
            return 0xFF000000u | (uint32_t(p[0]) * 0x010101u);
        }
        return expandTexel(p, bits, alphaChannel);
    };

    const size_t count = size_t(width) * height;
    // Texels in file order. Packets are unpacked without regard to row ends, so one may run on
    // into the next row; the orientation is applied afterwards.
    std::vector<uint32_t> stream(count);
    size_t pos = in.pos();
    if (!rle) {
        for (size_t i = 0; i < count; ++i, pos += texelBytes) {
            stream[i] = decodeOne(data + pos);
        }
    } else {
        size_t i = 0;
        while (i < count) {
            if (pos >= size) {
                return D3DXERR_INVALIDDATA;
            }
            const uint8_t header = data[pos++];
            // The low seven bits hold the length less one, and the top bit marks a run: 0x83
            // repeats one texel 4 times, 0x03 is followed by 4 separate texels.
            const size_t run = (header & 0x7F) + 1u;
            if (run > count - i) {
                return D3DXERR_INVALIDDATA; // a packet that overruns the picture
            }
            if (header & 0x80) {
                // pos never passes size here, so size - pos cannot wrap.
                if (texelBytes > size - pos) {
                    return D3DXERR_INVALIDDATA;
                }
                const uint32_t texel = decodeOne(data + pos);
                pos += texelBytes;
                for (size_t k = 0; k < run; ++k) {
                    stream[i++] = texel;
                }
            } else {
                if (run * texelBytes > size - pos) {
                    return D3DXERR_INVALIDDATA;
                }
                for (size_t k = 0; k < run; ++k, pos += texelBytes) {
                    stream[i++] = decodeOne(data + pos);
                }
            }
        }
    }

    // Reorder into rows top to bottom, left to right.
    const bool topDown = (descriptor & 0x20) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    picture.texels.assign(count, 0);
    bool anyAlpha = false, allOpaque = true;
    for (size_t row = 0; row < height; ++row) {
        // row counts in file order and y from the top: in a bottom-up picture of height 4, file
        // row 0 lands in y = 3.
        const size_t y = topDown ? row : height - 1 - row;
        for (size_t col = 0; col < width; ++col) {
            const size_t x = rightToLeft ? width - 1 - col : col;
            const uint32_t t = stream[row * width + col];
            anyAlpha |= (t >> 24) != 0;
            allOpaque &= (t >> 24) == 255;
            picture.texels[y * width + x] = t;
        }
    }
    if (alphaChannel && !anyAlpha) {
        // An alpha channel left all zero by its writer: the picture is opaque.
        for (uint32_t& t : picture.texels) {
            t |= 0xFF000000u;
        }
        allOpaque = true;
    }
    // An alpha channel that is 255 throughout counts as no alpha, although info.Format still names
    // the format with alpha.
    picture.hasAlpha = alphaChannel && !allOpaque;
    return S_OK;
}

} // namespace kelvarn::d3dx
