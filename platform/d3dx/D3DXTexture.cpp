/*
 * Builds 32-bit textures, either empty or from a picture file held in memory. For a picture, data
 * runs from decoding through colour keying and resizing to level 0, and each smaller mip level is
 * then made from the one before. The helpers settle the format, read the filter arguments and copy
 * texels into a locked level. The output pointer is cleared on entry and set only on success, and
 * the simpler in-memory loader just calls the Ex version with defaults.
 */
#include "platform/d3dx/Picture.h"
#include "platform/d3dx/Resample.h"
#include "platform/d3dx/d3dx8tex.h"

#include <cstring>

namespace {

using kelvarn::d3dx::kMaxPictureSide;
using kelvarn::d3dx::TexelImage;

// The device keeps 32-bit texels only: every other colour format becomes the 32-bit format
// with or without alpha that holds it.
bool chooseFormat(D3DFORMAT requested, bool wantAlpha, D3DFORMAT& chosen) {
    // A format not listed returns false and leaves chosen unset, so callers must test the result
    // before using it. DXT1 counts as opaque here, while the other DXT formats keep alpha.
    switch (requested) {
    case D3DFMT_UNKNOWN:
        chosen = wantAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        return true;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        chosen = D3DFMT_A8R8G8B8;
        return true;
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_G16R16:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_DXT1:
        chosen = D3DFMT_X8R8G8B8;
        return true;
    default:
        return false;
    }
}

// Used for sizes only. MipLevels is handled apart, because there 0 already asks the device for the
// full chain and D3DX_DEFAULT is mapped to it.
bool isDefault(UINT v) {
    return v == 0 || v == D3DX_DEFAULT;
}

// D3DX_DEFAULT (or 0, taken as the default) or a filter number 1 to 5 in the low word; the
// mirror and dither bits are accepted and ignored.
bool validFilter(DWORD filter) {
    if (filter == D3DX_DEFAULT || filter == 0) {
        return true;
    }
    const DWORD kind = filter & 0xFFFF;
    // For example 0x00080003 passes with kind 3 and high word 8, while 0x00100003 fails because
    // its high word is 16. Flags without a filter number, such as 0x00080000, fail too, as their
    // kind is 0.
    return kind >= D3DX_FILTER_NONE && kind <= D3DX_FILTER_BOX && (filter >> 16) <= 0xF;
}

// NONE is grouped with POINT, so a resize under either asks for point sampling. The defaults and
// the linear, triangle and box filters give false.
bool pointFilter(DWORD filter) {
    return filter != D3DX_DEFAULT && filter != 0 &&
           ((filter & 0xFFFF) == D3DX_FILTER_NONE || (filter & 0xFFFF) == D3DX_FILTER_POINT);
}

// Copies a whole image into one mip level. The image must have exactly that level's size, since
// the loops follow the image and do not ask the texture for its dimensions.
HRESULT writeLevel(IDirect3DTexture8* texture, UINT level, const TexelImage& image, bool opaque) {
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture->LockRect(level, &locked, nullptr, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // For an opaque format the top byte is filled in, so 0x00123456 is stored as 0xFF123456;
    // otherwise OR with 0 keeps the alpha as it is.
    const uint32_t forceAlpha = opaque ? 0xFF000000u : 0u;
    for (uint32_t y = 0; y < image.height; ++y) {
        // Rows are found through Pitch, which is in bytes and may be larger than width * 4,
        // whereas the source rows are tightly packed.
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                    size_t(locked.Pitch) * y);
        const uint32_t* src = image.texels.data() + size_t(y) * image.width;
        for (uint32_t x = 0; x < image.width; ++x) {
            row[x] = src[x] | forceAlpha;
        }
    }
    return texture->UnlockRect(level);
}

} // namespace

HRESULT WINAPI D3DXCreateTexture(LPDIRECT3DDEVICE8 pDevice, UINT Width, UINT Height, UINT MipLevels,
                                 DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                 LPDIRECT3DTEXTURE8* ppTexture) {
    if (ppTexture) {
        *ppTexture = nullptr;
    }
    if (!pDevice || !ppTexture) {
        return D3DERR_INVALIDCALL;
    }
    // Defaults are replaced before the size check, since D3DX_DEFAULT as an unsigned number would
    // exceed the limit. With no picture to take a size from, the side becomes 1.
    const UINT width = isDefault(Width) ? 1 : Width;
    const UINT height = isDefault(Height) ? 1 : Height;
    D3DFORMAT format;
    if (width > kMaxPictureSide || height > kMaxPictureSide ||
        !chooseFormat(Format, true, format)) {
        return D3DERR_INVALIDCALL;
    }
    return pDevice->CreateTexture(width, height, MipLevels == D3DX_DEFAULT ? 0 : MipLevels, Usage,
                                  format, Pool, ppTexture);
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemoryEx(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                   UINT SrcDataSize, UINT Width, UINT Height,
                                                   UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                                   D3DPOOL Pool, DWORD Filter, DWORD MipFilter,
                                                   D3DCOLOR ColorKey, D3DXIMAGE_INFO* pSrcInfo,
                                                   PALETTEENTRY* /*pPalette*/,
                                                   LPDIRECT3DTEXTURE8* ppTexture) {
    if (ppTexture) {
        *ppTexture = nullptr;
    }
    if (!pDevice || !pSrcData || SrcDataSize == 0 || !ppTexture || !validFilter(Filter) ||
        !validFilter(MipFilter)) {
        return D3DERR_INVALIDCALL;
    }
    kelvarn::d3dx::Picture picture;
    HRESULT hr = kelvarn::d3dx::DecodePicture(pSrcData, SrcDataSize, picture);
    if (FAILED(hr)) {
        return hr;
    }
    // Filled in right after decoding, so the caller gets it even when a later step fails. It
    // describes the source picture, not the size or format of the texture.
    if (pSrcInfo) {
        *pSrcInfo = picture.info;
    }

    TexelImage image{picture.info.Width, picture.info.Height, std::move(picture.texels)};
    // The key is compared with all 32 bits, alpha included: 0xFFFF00FF matches opaque magenta but
    // 0x00FF00FF does not. A key of 0 turns keying off. This has to come before the resize,
    // because blended texels would no longer equal the key.
    if (ColorKey != 0) {
        for (uint32_t& t : image.texels) {
            if (t == ColorKey) {
                t = 0;
            }
        }
    }
    D3DFORMAT format;
    // The decision on alpha counts only when Format is D3DFMT_UNKNOWN; an explicit format wins
    // even if the picture has alpha or a key is given.
    if (!chooseFormat(Format, picture.hasAlpha || ColorKey != 0, format)) {
        return D3DERR_INVALIDCALL;
    }
    const UINT width = isDefault(Width) ? image.width : Width;
    const UINT height = isDefault(Height) ? image.height : Height;
    if (width > kMaxPictureSide || height > kMaxPictureSide) {
        return D3DERR_INVALIDCALL;
    }
    if (width != image.width || height != image.height) {
        image = kelvarn::d3dx::Resize(image, width, height, pointFilter(Filter));
    }

    // Held in a local until every level is written, so the caller never receives a half-filled
    // texture.
    IDirect3DTexture8* texture = nullptr;
    hr = pDevice->CreateTexture(width, height, MipLevels == D3DX_DEFAULT ? 0 : MipLevels, Usage,
                                format, Pool, &texture);
    if (FAILED(hr)) {
        return hr;
    }
    // With an opaque format, texels cleared by the colour key come out as solid black, because
    // writeLevel forces their alpha to 0xFF.
    const bool opaque = format == D3DFMT_X8R8G8B8;
    hr = writeLevel(texture, 0, image, opaque);
    // Unlocking level 0 has the device rebuild the chain with its box filter; a point mip filter
    // asks for other levels, and writing the chain here keeps it independent of that.
    const DWORD levels = texture->GetLevelCount();
    const bool noMipFilter =
        MipFilter != D3DX_DEFAULT && MipFilter != 0 && (MipFilter & 0xFFFF) == D3DX_FILTER_NONE;
    // Each pass halves the image left by the pass before, so levels must be written in order and
    // none skipped. A failed write ends the loop, and the check below then releases the texture.
    for (DWORD level = 1; SUCCEEDED(hr) && level < levels && !noMipFilter; ++level) {
        image = kelvarn::d3dx::HalveForMip(image, pointFilter(MipFilter));
        hr = writeLevel(texture, level, image, opaque);
    }
    if (FAILED(hr)) {
        texture->Release();
        return hr;
    }
    *ppTexture = texture;
    return D3D_OK;
}

HRESULT WINAPI D3DXCreateTextureFromFileInMemory(LPDIRECT3DDEVICE8 pDevice, LPCVOID pSrcData,
                                                 UINT SrcDataSize, LPDIRECT3DTEXTURE8* ppTexture) {
    // D3DFMT_UNKNOWN with a key of 0 means the picture's own alpha decides between the two 32-bit
    // formats.
    return D3DXCreateTextureFromFileInMemoryEx(
        pDevice, pSrcData, SrcDataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}

HRESULT WINAPI D3DXGetImageInfoFromFileInMemory(LPCVOID pSrcData, UINT SrcDataSize,
                                                D3DXIMAGE_INFO* pSrcInfo) {
    if (!pSrcData || SrcDataSize == 0 || !pSrcInfo) {
        return D3DERR_INVALIDCALL;
    }
    return kelvarn::d3dx::ReadPictureInfo(pSrcData, SrcDataSize, *pSrcInfo);
}
