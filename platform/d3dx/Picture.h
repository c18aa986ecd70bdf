// Picture decoding for texture creation: BMP, TGA, PNG and JPEG files held in memory.
//
// Purpose: turns the bytes of a picture file into rows of 32-bit texels, so that
//      D3DXCreateTextureFromFileInMemoryEx can fill a texture, and tells whether the picture
//      needs an alpha channel.
// Use: DecodePicture(data, size, picture) -> S_OK or D3DXERR_INVALIDDATA. ReadPictureInfo gives
//      the header's facts without decoding the pixels.
// Formats: BMP with 1, 4, 8 (palette), 16, 24 and 32 bits per texel, uncompressed or with bit
//      fields, bottom-up and top-down; TGA colour-mapped, true-colour and grey, raw or run-length
//      coded; PNG and JPEG through stb_image.
// Limits: pictures wider or higher than kMaxPictureSide are refused from the header, before any
//      pixel memory is allocated. A file that ends before its pixels do is refused. RLE-coded BMP
//      is not supported. Every read is bounds-checked: bad bytes give D3DXERR_INVALIDDATA.
#pragma once

#include "platform/d3dx/d3dx8tex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvarn::d3dx {

constexpr UINT kMaxPictureSide = 8192;

struct Picture {
    D3DXIMAGE_INFO info{};
    // Rows top to bottom, texels 0xAARRGGBB; opaque pictures have alpha 255 everywhere.
    std::vector<uint32_t> texels;
    // True when the file carries an alpha channel and some texel is not fully opaque.
    bool hasAlpha = false;
};

HRESULT DecodePicture(const void* data, size_t size, Picture& picture);
HRESULT ReadPictureInfo(const void* data, size_t size, D3DXIMAGE_INFO& info);

// The decoders behind DecodePicture; each checks its own signature and returns
// D3DXERR_INVALIDDATA for a file that is not its format. infoOnly stops after the header.
HRESULT DecodeBmp(const uint8_t* data, size_t size, Picture& picture, bool infoOnly);
HRESULT DecodeTga(const uint8_t* data, size_t size, Picture& picture, bool infoOnly);
HRESULT DecodePngOrJpeg(const uint8_t* data, size_t size, Picture& picture, bool infoOnly);

// True when a JPEG stream runs from its start marker through every segment to the end marker,
// its Huffman tables are well formed and every scan names tables defined before it.
bool JpegIsWellFormed(const uint8_t* data, size_t size);
// True when a PNG stream is a chain of chunks, IHDR first, each inside the file, up to IEND.
bool PngIsWellFormed(const uint8_t* data, size_t size);

} // namespace kelvarn::d3dx
