// Texture loading by name from Textures.dat, shared by the material reader and the texture
// library.
#pragma once

#include "platform/d3d8/d3d8.h"

// Loads the picture name from Textures.dat into a new texture (full mip chain, format and size
// from the image, default pool). A failure is traced with module's name and gives none.
IDirect3DTexture8* LoadNamedTexture(IDirect3DDevice8* device, const char* name, const char* module);
