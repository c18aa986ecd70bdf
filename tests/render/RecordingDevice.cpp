/*
 * Builds, compares and prints the DeviceCall values that tests hold against a recording.
 * RecordingDevice fills its own entries through most of these builders, so an expected call and a
 * recorded one keep the same argument in the same field. SameCall then decides equality by kind,
 * and Describe turns one call or a stretch of a recording into readable text.
 */
#include "tests/render/RecordingDevice.h"

#include <cstdio>

namespace kelvarn::rendertest {

DeviceCall Rs(D3DRENDERSTATETYPE state, DWORD value) {
    return {.call = Call::SetRenderState, .a = static_cast<DWORD>(state), .b = value};
}

DeviceCall Transform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX& matrix) {
    DeviceCall c{.call = Call::SetTransform, .a = static_cast<DWORD>(state)};
    c.matrix = matrix;
    return c;
}

DeviceCall Tss(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    return {
        .call = Call::SetTextureStageState, .a = stage, .b = static_cast<DWORD>(type), .c = value};
}

DeviceCall Texture(DWORD stage, const void* texture) {
    return {.call = Call::SetTexture, .a = stage, .object = texture};
}

DeviceCall MaterialCall(const D3DMATERIAL8& material) {
    DeviceCall c{.call = Call::SetMaterial};
    c.material = material;
    return c;
}

// Names stream 0; RecordingDevice::SetStreamSource overwrites a with the stream it was really
// given.
DeviceCall Stream(const void* buffer, DWORD stride) {
    return {.call = Call::SetStreamSource, .a = 0, .b = stride, .object = buffer};
}

DeviceCall Fvf(DWORD fvf) {
    return {.call = Call::SetVertexShader, .a = fvf};
}

// Stands for a triangle list from vertex 0. A recorded draw of another primitive type or with
// another start vertex does not equal it.
DeviceCall Draw(DWORD primitives) {
    return {.call = Call::DrawPrimitive, .a = D3DPT_TRIANGLELIST, .b = 0, .c = primitives};
}

DeviceCall ClearCall(DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
    DeviceCall c{.call = Call::Clear, .a = flags, .b = colour, .c = stencil};
    c.z = z;
    return c;
}

DeviceCall ClipPlane(DWORD index, const float plane[4]) {
    DeviceCall c{.call = Call::SetClipPlane, .a = index};
    // A null plane leaves the four zeros the record starts with.
    if (plane) {
        std::memcpy(c.plane, plane, sizeof c.plane);
    }
    return c;
}

bool SameCall(const DeviceCall& x, const DeviceCall& y) {
    // These three can be compared for every kind, because a kind that does not use one leaves it
    // at 0 on both sides.
    if (x.call != y.call || x.a != y.a || x.b != y.b || x.c != y.c) {
        return false;
    }
    switch (x.call) {
    case Call::SetTransform:
        // Compares bytes, not values: 0.0 and -0.0 differ here, and so do results one rounding
        // step apart. The z of a Clear below is compared as a number instead.
        return std::memcmp(&x.matrix, &y.matrix, sizeof x.matrix) == 0;
    case Call::SetMaterial:
        return std::memcmp(&x.material, &y.material, sizeof x.material) == 0;
    case Call::SetClipPlane:
        return std::memcmp(x.plane, y.plane, sizeof x.plane) == 0;
    case Call::Clear:
        return x.z == y.z;
    case Call::SetTexture:
    case Call::SetStreamSource:
        // Only the addresses are compared, never what they point to.
        return x.object == y.object;
    default:
        return true;
    }
}

std::string Describe(const DeviceCall& c) {
    char text[160];
    switch (c.call) {
    case Call::SetRenderState:
        std::snprintf(text, sizeof text, "SetRenderState(%u, 0x%X)", c.a, c.b);
        break;
    case Call::SetTransform:
        // Prints the start of the first row and the translation row, so two matrices that differ
        // elsewhere give the same text.
        std::snprintf(text, sizeof text, "SetTransform(%u, [%g %g %g .. %g %g %g])", c.a,
                      c.matrix._11, c.matrix._12, c.matrix._13, c.matrix._41, c.matrix._42,
                      c.matrix._43);
        break;
    case Call::SetTextureStageState:
        std::snprintf(text, sizeof text, "SetTextureStageState(%u, %u, 0x%X)", c.a, c.b, c.c);
        break;
    case Call::SetTexture:
        std::snprintf(text, sizeof text, "SetTexture(%u, %p)", c.a, c.object);
        break;
    case Call::SetMaterial:
        std::snprintf(text, sizeof text, "SetMaterial(diffuse %g, emissive %g %g %g)",
                      c.material.Diffuse.r, c.material.Emissive.r, c.material.Emissive.g,
                      c.material.Emissive.b);
        break;
    case Call::SetStreamSource:
        std::snprintf(text, sizeof text, "SetStreamSource(%u, %p, %u)", c.a, c.object, c.b);
        break;
    case Call::SetVertexShader:
        std::snprintf(text, sizeof text, "SetVertexShader(0x%X)", c.a);
        break;
    case Call::DrawPrimitive:
        std::snprintf(text, sizeof text, "DrawPrimitive(%u, %u, %u)", c.a, c.b, c.c);
        break;
    case Call::Clear:
        std::snprintf(text, sizeof text, "Clear(0x%X, 0x%08X, %g, %u)", c.a, c.b, c.z, c.c);
        break;
    case Call::SetClipPlane:
        std::snprintf(text, sizeof text, "SetClipPlane(%u, %g %g %g %g)", c.a, c.plane[0],
                      c.plane[1], c.plane[2], c.plane[3]);
        break;
    default:
        // Kinds without a case of their own show their position in Call, so Present prints as
        // "call kind 15".
        std::snprintf(text, sizeof text, "call kind %d", static_cast<int>(c.call));
        break;
    }
    return text;
}

std::string Describe(const std::vector<DeviceCall>& calls, size_t from, size_t to) {
    std::string out;
    // The range is half open and cut at the end of the list; a start past the end gives an empty
    // string. The printed index counts from the start of the whole recording, not from the first
    // call shown.
    for (size_t i = from; i < calls.size() && i < to; ++i) {
        out += "  " + std::to_string(i) + ": " + Describe(calls[i]) + "\n";
    }
    return out;
}

} // namespace kelvarn::rendertest
