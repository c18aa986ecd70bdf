// Texture loading by name from Textures.dat, shared by the material reader and the texture
// library.
#pragma once

#include "platform/d3d8/d3d8.h"

// Loads the picture name from Textures.dat into a new texture (full mip chain, format and size
// from the image, default pool) and returns the creation's result; *texture is none unless it
// succeeded. Without a device nothing is created and the result is D3D_OK. The caller traces a
// failure, so that the trace names the module and line of the call that failed.
HRESULT LoadNamedTexture(IDirect3DDevice8* device, const char* name, IDirect3DTexture8** texture);

// The trace of a picture that does not become a texture: it names the picture, since the scene
// and the library load many and the result code alone does not say which one failed.
void TracePictureFailure(const char* module, int line, HRESULT hr, const char* name);
