/*
 * Picks a decoder from the first bytes of a file in memory; full decoding and header reading share
 * this one path.
 */
#include "platform/d3dx/Picture.h"

namespace kelvarn::d3dx {

namespace {

HRESULT decode(const void* data, size_t size, Picture& picture, bool infoOnly) {
    picture = Picture{};
    if (!data || size == 0) {
        return D3DXERR_INVALIDDATA;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    HRESULT hr;
    // The choice is final: data starting with BM that DecodeBmp refuses isn't tried as TGA.
    if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        hr = DecodeBmp(bytes, size, picture, infoOnly);
    } else if ((size >= 8 && bytes[0] == 0x89 && bytes[1] == 'P') ||
               (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8)) {
        hr = DecodePngOrJpeg(bytes, size, picture, infoOnly);
    } else {
        // TGA has no signature: it is what is left.
        hr = DecodeTga(bytes, size, picture, infoOnly);
    }
    // A decoder may fail after filling in info, so the picture is emptied again.
    if (FAILED(hr)) {
        picture = Picture{};
    }
    return hr;
}

} // namespace

HRESULT DecodePicture(const void* data, size_t size, Picture& picture) {
    return decode(data, size, picture, false);
}

HRESULT ReadPictureInfo(const void* data, size_t size, D3DXIMAGE_INFO& info) {
    Picture picture;
    const HRESULT hr = decode(data, size, picture, true);
    // Written on failure too, when decode has left info zeroed.
    info = picture.info;
    return hr;
}

} // namespace kelvarn::d3dx
