// The software device's own vocabulary for the state it draws with, made by derive()
// (sw_derive.cpp) from the front's state store. Nothing below derive() reads the platform's
// codes: the vertex work reads VertexState, the tiles read RasterState (sw_raster.h).
#pragma once

#include "platform/d3d8/device_state.h"

#include <cstdint>

namespace kelvarn::sw {

constexpr int kMaxViewLights = 64; // lights a draw is lit by, the first that are on

enum class MaterialSource : uint8_t { Material, Color1, Color2 };
enum class LightKind : uint8_t { Point, Spot, Directional };
enum class CullMode : uint8_t { None, Clockwise, CounterClockwise }; // the winding culled

struct Vec3 {
    float x, y, z;
};

// A light that is on, in view space.
struct ViewLight {
    LightKind kind;
    Vec3 pos, dir; // dir normalised
    float diffuse[3], specular[3], ambient[3];
    float range, falloff;
    float attenuation0, attenuation1, attenuation2;
    float cosTheta, cosPhi; // of the half angles of a spot's inner and outer cone
};

struct ViewportBox {
    UINT x, y, width, height;
    float minZ, maxZ;
};

// What the vertex work, the clipper and triangle setup need.
struct VertexState {
    d3d8::VertexLayout layout;
    D3DMATRIX world, view, worldView, worldViewProjection, normals;
    bool lighting, specular, normalize, localViewer;
    // Where the lit colours take their material from; Material when the vertex lacks the colour.
    MaterialSource diffuseSource, ambientSource, specularSource, emissiveSource;
    float ambient[4]; // the ambient light, r g b a in 0 .. 1
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float power;
    const ViewLight* lights; // lightCount of them, kept as long as the state
    int lightCount;
    uint32_t userPlaneBits; // user clip planes that are on
    float userPlanes[d3d8::kMaxClipPlanes][4];
    ViewportBox viewport;
    CullMode cull;
    bool wireframe;
    bool flat; // colours from the first vertex of each triangle
};

} // namespace kelvarn::sw
