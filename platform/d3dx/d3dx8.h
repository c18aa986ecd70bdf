// The D3DX utility library: maths, texture creation and picture decoding, the font and the sprite.
//
// Purpose: everything the engine takes from D3DX, in one include.
// Use: #include "platform/d3dx/d3dx8.h"; link kv_d3dx. The pieces:
//      d3dx8math.h  vectors, quaternions, planes, matrices (row-vector convention)
//      d3dx8tex.h   textures from sizes or from BMP, TGA, PNG and JPEG files in memory
//      d3dx8core.h  the font (ID3DXFont) and the sprite (ID3DXSprite)
//      dxtrace.h    the error trace routine (own library kv_dxtrace, linked by kv_d3dx)
// Limits: see each piece.
#pragma once

#include "platform/d3dx/d3dx8core.h"
#include "platform/d3dx/d3dx8math.h"
#include "platform/d3dx/d3dx8tex.h"
#include "platform/d3dx/dxtrace.h"
