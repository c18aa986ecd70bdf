// Vertex work on the calling thread: draws are checked, transformed, lit, clipped, set up and
// binned into tiles, each triangle with the state snapshot it was drawn with.
#include "platform/d3d8/sw_device.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace kelvarn::sw {

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 normalize(Vec3 v) {
    float len = std::sqrt(dot(v, v));
    return len > 0.f ? v * (1.f / len) : v;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                        a.m[i][3] * b.m[3][j];
        }
    }
    return r;
}

Vec3 transformPoint(const D3DMATRIX& m, Vec3 p) {
    return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41,
            p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
            p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

Vec3 transformVector(const D3DMATRIX& m, Vec3 v) {
    return {v.x * m._11 + v.y * m._21 + v.z * m._31, v.x * m._12 + v.y * m._22 + v.z * m._32,
            v.x * m._13 + v.y * m._23 + v.z * m._33};
}

// Normals go through the inverse transpose of the upper 3 x 3, so that a scaled or sheared
// matrix keeps them perpendicular to the surface (a rotation or reflection is its own).
D3DMATRIX normalMatrix(const D3DMATRIX& m) {
    float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32,
          i = m._33;
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    D3DMATRIX r{};
    if (std::fabs(det) < 1e-30f) {
        r = m;
        r._41 = r._42 = r._43 = 0.f;
        return r;
    }
    float s = 1.f / det;
    // (M^-1)^T is the cofactor matrix divided by the determinant.
    r._11 = A * s;
    r._12 = B * s;
    r._13 = C * s;
    r._21 = -(b * i - c * h) * s;
    r._22 = (a * i - c * g) * s;
    r._23 = -(a * h - b * g) * s;
    r._31 = (b * f - c * e) * s;
    r._32 = -(a * f - c * d) * s;
    r._33 = (a * e - b * d) * s;
    r._44 = 1.f;
    return r;
}

void unpackColor(DWORD c, float out[4]) {
    out[0] = (float)((c >> 16) & 0xff) / 255.f;
    out[1] = (float)((c >> 8) & 0xff) / 255.f;
    out[2] = (float)(c & 0xff) / 255.f;
    out[3] = (float)(c >> 24) / 255.f;
}

float asFloat(DWORD d) {
    float f;
    std::memcpy(&f, &d, 4);
    return f;
}

struct FvfLayout {
    UINT size = 0;
    int normal = -1, diffuse = -1, specular = -1, tex = -1;
    int texSets = 0;
    bool rhw = false;
};

FvfLayout layoutOf(DWORD fvf) {
    FvfLayout l;
    l.rhw = (fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    l.size = l.rhw ? 16 : 12;
    if (fvf & D3DFVF_NORMAL) {
        l.normal = (int)l.size;
        l.size += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        l.size += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        l.diffuse = (int)l.size;
        l.size += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        l.specular = (int)l.size;
        l.size += 4;
    }
    l.texSets = (int)((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    if (l.texSets) {
        l.tex = (int)l.size;
        l.size += 8 * (UINT)l.texSets;
    }
    return l;
}

Vec3 readVec3(const uint8_t* p) {
    Vec3 v;
    std::memcpy(&v, p, 12);
    return v;
}

// Four floats at a time: each lane is rounded as the same scalar operation would be.
using Floats4 = float __attribute__((vector_size(16)));

Floats4 load4(const float* p) {
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(float* p, Floats4 v) {
    std::memcpy(p, &v, sizeof v);
}

// Two doubles made from the floats at byte offset `at` of a vertex.
using Doubles2 = double __attribute__((vector_size(16)));

Doubles2 loadPair(const ScreenVertex* v, size_t at) {
    float f[2];
    std::memcpy(f, reinterpret_cast<const char*>(v) + at, sizeof f);
    return Doubles2{f[0], f[1]};
}

DWORD readDword(const uint8_t* p) {
    DWORD d;
    std::memcpy(&d, p, 4);
    return d;
}

} // namespace

HRESULT DeviceImpl::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                  UINT PrimitiveCount) {
    if (!stream_ || streamStride_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    uint64_t length = stream_->length();
    uint64_t start = (uint64_t)StartVertex * streamStride_;
    if (start > length) {
        return D3DERR_INVALIDCALL;
    }
    return draw(PrimitiveType, PrimitiveCount, stream_->bytes() + start, streamStride_,
                (UINT)(length - start));
}

HRESULT DeviceImpl::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                    const void* pVertexStreamZeroData,
                                    UINT VertexStreamZeroStride) {
    if (!pVertexStreamZeroData || VertexStreamZeroStride == 0) {
        return D3DERR_INVALIDCALL;
    }
    // As on the platform, drawing from user memory unbinds stream 0.
    if (stream_) {
        stream_->Release();
        stream_ = nullptr;
        streamStride_ = 0;
    }
    return draw(PrimitiveType, PrimitiveCount, static_cast<const uint8_t*>(pVertexStreamZeroData),
                VertexStreamZeroStride, 0xffffffffu);
}

HRESULT DeviceImpl::draw(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* vertices,
                         UINT stride, UINT available) {
    if (fvf_ == 0) {
        return D3DERR_INVALIDCALL;
    }
    FvfLayout layout = layoutOf(fvf_);
    if (stride < layout.size) {
        return D3DERR_INVALIDCALL;
    }
    uint64_t count;
    switch (type) {
    case D3DPT_TRIANGLELIST:
        count = (uint64_t)primitives * 3;
        break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        count = (uint64_t)primitives + 2;
        break;
    default:
        return D3DERR_INVALIDCALL; // points and lines are not drawn by this device
    }
    if (primitives == 0) {
        return D3D_OK;
    }
    if (primitives > 0xffffff || (count - 1) * stride + layout.size > available) {
        return D3DERR_INVALIDCALL;
    }
    ++counters_.draws;
    counters_.trianglesSubmitted += primitives;
    const RasterState* state = snapshot();
    // A draw goes in pieces of a bounded number of vertices, so that its scratch stays small
    // and in cache however long the draw is, and so that rendering starts while it is binned.
    // Pieces of a strip start at an even triangle, which keeps each triangle's turn; each piece
    // of a fan starts with the centre.
    for (UINT first = 0; first < primitives; first += kDrawPiece) {
        UINT n = std::min(kDrawPiece, primitives - first);
        const uint8_t* base = vertices;
        UINT pieceStride = stride;
        if (type == D3DPT_TRIANGLELIST) {
            base += (size_t)first * 3 * stride;
        } else if (type == D3DPT_TRIANGLESTRIP) {
            base += (size_t)first * stride;
        } else if (first > 0) {
            base = gatherFanPiece(vertices, stride, layout.size, first, n);
            pieceStride = layout.size;
        }
        drawPiece(type, n, base, pieceStride, layout.rhw, state);
        publishIfDue();
    }
    return D3D_OK;
}

const uint8_t* DeviceImpl::gatherFanPiece(const uint8_t* vertices, UINT stride, UINT size,
                                          UINT first, UINT n) {
    fanPiece_.resize((size_t)(n + 2) * size);
    std::memcpy(fanPiece_.data(), vertices, size);
    for (UINT k = 1; k < n + 2; ++k) {
        std::memcpy(fanPiece_.data() + (size_t)k * size, vertices + (size_t)(first + k) * stride,
                    size);
    }
    return fanPiece_.data();
}

void DeviceImpl::drawPiece(D3DPRIMITIVETYPE type, UINT primitives, const uint8_t* vertices,
                           UINT stride, bool rhw, const RasterState* state) {
    UINT count = type == D3DPT_TRIANGLELIST ? primitives * 3 : primitives + 2;
    if (!processVertices(vertices, stride, count, fvf_, *state)) {
        counters_.trianglesCulled += primitives;
        return;
    }
    bool flat = rs_[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    for (UINT p = 0; p < primitives; ++p) {
        UINT i0, i1, i2;
        if (type == D3DPT_TRIANGLELIST) {
            i0 = 3 * p, i1 = 3 * p + 1, i2 = 3 * p + 2;
        } else if (type == D3DPT_TRIANGLESTRIP) {
            // Odd triangles of a strip are turned round so all keep the strip's winding; the
            // first vertex of each stays the one that colours a flat triangle.
            i0 = p, i1 = p & 1 ? p + 2 : p + 1, i2 = p & 1 ? p + 1 : p + 2;
        } else {
            i0 = p + 1, i1 = p + 2, i2 = 0;
        }
        if (rhw) {
            if (flat) {
                // A flat triangle takes the colours of its first vertex (for a fan, the
                // first after the centre).
                ScreenVertex v[3] = {screen_[i0], screen_[i1], screen_[i2]};
                for (int k = 1; k < 3; ++k) {
                    for (int c = kVarR; c <= kVarSB; ++c) {
                        v[k].var[c] = v[0].var[c] / v[0].q * v[k].q;
                    }
                }
                const ScreenVertex* tri[3] = {&v[0], &v[1], &v[2]};
                setupAndBin(tri, state);
            } else {
                const ScreenVertex* tri[3] = {&screen_[i0], &screen_[i1], &screen_[i2]};
                setupAndBin(tri, state);
            }
            continue;
        }
        if (flat) {
            ClipVertex v[3] = {transformed_[i0], transformed_[i1], transformed_[i2]};
            for (int k = 1; k < 3; ++k) {
                std::memcpy(&v[k].var[kVarR], &v[0].var[kVarR], sizeof(float) * 7);
            }
            const ClipVertex* tri[3] = {&v[0], &v[1], &v[2]};
            clipAndEmit(tri, state);
        } else if ((outcodes_[i0] | outcodes_[i1] | outcodes_[i2]) == 0) {
            const ScreenVertex* tri[3] = {&screen_[i0], &screen_[i1], &screen_[i2]};
            setupAndBin(tri, state);
        } else {
            const ClipVertex* tri[3] = {&transformed_[i0], &transformed_[i1], &transformed_[i2]};
            clipAndEmit(tri, state);
        }
    }
}

namespace {

// An enabled light, moved to view space once per draw.
struct ViewLight {
    const D3DLIGHT8* l;
    Vec3 pos, dir;
    float cosTheta, cosPhi;
};

// Point and spot lights that reach no vertex of a draw are left out: every vertex would skip
// them for being out of range, so the colours do not change. The test takes the box around the
// vertices in view space, with a margin far above the rounding of a vertex's own distance.
// Returns the number of lights kept, in their order.
int dropLightsOutOfReach(ViewLight* lights, int count, const uint8_t* vertices, UINT stride,
                         UINT vertexCount, const D3DMATRIX& worldView) {
    constexpr UINT kWorthIt = 16; // a box costs about as much as lighting this many vertices
    if (vertexCount < kWorthIt) {
        return count;
    }
    Vec3 lo = transformPoint(worldView, readVec3(vertices)), hi = lo;
    for (UINT i = 0; i < vertexCount; ++i) {
        Vec3 p = transformPoint(worldView, readVec3(vertices + (size_t)i * stride));
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            return count; // such a vertex is lit however far it is
        }
        lo = Vec3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = Vec3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    auto gap = [](float c, float from, float to) { return std::max({from - c, 0.f, c - to}); };
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        const D3DLIGHT8& lt = *lights[k].l;
        if (lt.Type != D3DLIGHT_DIRECTIONAL) {
            const Vec3& c = lights[k].pos;
            float dx = gap(c.x, lo.x, hi.x), dy = gap(c.y, lo.y, hi.y), dz = gap(c.z, lo.z, hi.z);
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > lt.Range * 1.001f + 1e-3f) {
                continue;
            }
        }
        lights[kept++] = lights[k];
    }
    return kept;
}

} // namespace

bool DeviceImpl::processVertices(const uint8_t* vertices, UINT stride, UINT count, DWORD fvf,
                                 const RasterState& state) {
    FvfLayout l = layoutOf(fvf);
    auto readTex = [&](const uint8_t* v, int stage, float out[2]) {
        int set = stageSet_[stage];
        if (l.texSets == 0) {
            out[0] = out[1] = 0.f;
            return;
        }
        if (set >= l.texSets) {
            set = 0;
        }
        std::memcpy(out, v + l.tex + 8 * set, 8);
    };

    if (l.rhw) {
        // Pretransformed: already in pixels, never lit, clipped only by the viewport.
        screen_.resize(count);
        for (UINT i = 0; i < count; ++i) {
            const uint8_t* v = vertices + (size_t)i * stride;
            float pos[4];
            std::memcpy(pos, v, 16);
            ScreenVertex& s = screen_[i];
            float q = pos[3] > 0.f && std::isfinite(pos[3]) ? pos[3] : 1.f;
            s.x = pos[0];
            s.y = pos[1];
            s.z = pos[2];
            s.q = q;
            float c[4] = {1.f, 1.f, 1.f, 1.f};
            if (l.diffuse >= 0) {
                unpackColor(readDword(v + l.diffuse), c);
            }
            float sp[4] = {0.f, 0.f, 0.f, 0.f};
            if (l.specular >= 0) {
                unpackColor(readDword(v + l.specular), sp);
            }
            float vars[kVaryingCount] = {c[0], c[1], c[2], c[3], sp[0], sp[1], sp[2]};
            for (int st = 0; st < stagesInUse_; ++st) {
                readTex(v, st, &vars[kVarU0 + 2 * st]);
            }
            for (int k = 0; k < kVaryingCount; ++k) {
                s.var[k] = vars[k] * q;
            }
        }
        return true;
    }

    D3DMATRIX worldView = multiply(world_, view_);
    D3DMATRIX wvp = multiply(worldView, proj_);
    D3DMATRIX nrm = normalMatrix(worldView);
    bool lighting = rs_[D3DRS_LIGHTING] != FALSE;
    bool specularOn = rs_[D3DRS_SPECULARENABLE] != FALSE;
    bool renormalize = rs_[D3DRS_NORMALIZENORMALS] != FALSE;
    bool localViewer = rs_[D3DRS_LOCALVIEWER] != FALSE;
    DWORD planeBits = rs_[D3DRS_CLIPPLANEENABLE] & ((1u << kMaxClipPlanes) - 1);

    // Positions first: a draw whose vertices all lie outside one plane leaves no pixel, and its
    // lighting is not worth doing. The planes are the clipper's (near, far, the user planes,
    // tested as clipAndEmit tests them) and the sides of the viewport for vertices in front of
    // the eye, moved out by a pixel: a triangle wholly beyond a side covers no pixel centre of
    // the viewport, and neither does any piece the clipper cuts from it. The first column and
    // row have their centres on the viewport's edge, and a vertex just outside it can snap onto
    // it; the pixel of margin keeps such triangles.
    transformed_.resize(count);
    outcodes_.resize(count);
    const ClipPlanes planes = clipPlanes();
    uint32_t outAll = ~0u;
    const float sideX = 1.f + 2.f / (float)viewport_.Width;
    const float sideY = 1.f + 2.f / (float)viewport_.Height;
    for (UINT i = 0; i < count; ++i) {
        ClipVertex& o = transformed_[i];
        Vec3 p = readVec3(vertices + (size_t)i * stride);
        o.x = p.x * wvp._11 + p.y * wvp._21 + p.z * wvp._31 + wvp._41;
        o.y = p.x * wvp._12 + p.y * wvp._22 + p.z * wvp._32 + wvp._42;
        o.z = p.x * wvp._13 + p.y * wvp._23 + p.z * wvp._33 + wvp._43;
        o.w = p.x * wvp._14 + p.y * wvp._24 + p.z * wvp._34 + wvp._44;
        uint32_t code = (uint32_t) !(o.z >= 0.f) | (uint32_t) !(o.w - o.z >= 0.f) << 1;
        if (o.w > 0.f) {
            float wx = o.w * sideX, wy = o.w * sideY;
            code |= (uint32_t)(o.x < -wx) << 2 | (uint32_t)(o.x > wx) << 3 |
                    (uint32_t)(o.y < -wy) << 4 | (uint32_t)(o.y > wy) << 5;
        }
        if (planeBits) {
            // User clip planes are given in world space.
            Vec3 wp = transformPoint(world_, p);
            for (DWORD k = 0; k < kMaxClipPlanes; ++k) {
                o.clip[k] = (planeBits >> k) & 1 ? planes_[k][0] * wp.x + planes_[k][1] * wp.y +
                                                       planes_[k][2] * wp.z + planes_[k][3]
                                                 : 0.f;
                code |= (uint32_t)((planeBits >> k) & 1 && !(o.clip[k] >= 0.f)) << (6 + k);
            }
        }
        outAll &= code;
        outcodes_[i] = planes.outcode(o);
    }
    if (count > 0 && outAll != 0) {
        return false;
    }
    if (state.stencilRejectsZero && stencilHidesAll(count)) {
        return false;
    }

    ViewLight active[64];
    int activeCount = 0;
    if (lighting) {
        for (const LightSlot& slot : lights_) {
            if (!slot.enabled || activeCount == 64) {
                continue;
            }
            ViewLight& vl = active[activeCount++];
            vl.l = &slot.light;
            vl.pos = transformPoint(
                view_, Vec3{slot.light.Position.x, slot.light.Position.y, slot.light.Position.z});
            vl.dir = normalize(
                transformVector(view_, Vec3{slot.light.Direction.x, slot.light.Direction.y,
                                            slot.light.Direction.z}));
            vl.cosTheta = std::cos(slot.light.Theta * 0.5f);
            vl.cosPhi = std::cos(slot.light.Phi * 0.5f);
        }
    }
    if (activeCount > 0) {
        activeCount = dropLightsOutOfReach(active, activeCount, vertices, stride, count, worldView);
    }
    screen_.resize(count);
    float ambient[4];
    unpackColor(rs_[D3DRS_AMBIENT], ambient);
    bool colorVertex = rs_[D3DRS_COLORVERTEX] != FALSE;

    for (UINT i = 0; i < count; ++i) {
        const uint8_t* v = vertices + (size_t)i * stride;
        ClipVertex& o = transformed_[i];
        Vec3 p = readVec3(v);
        float vdiff[4] = {1.f, 1.f, 1.f, 1.f}, vspec[4] = {0.f, 0.f, 0.f, 0.f};
        if (l.diffuse >= 0) {
            unpackColor(readDword(v + l.diffuse), vdiff);
        }
        if (l.specular >= 0) {
            unpackColor(readDword(v + l.specular), vspec);
        }
        float* out = o.var;
        if (!lighting) {
            std::memcpy(out + kVarR, vdiff, 16);
            std::memcpy(out + kVarSR, vspec, 12);
        } else {
            auto source = [&](DWORD rs, const D3DCOLORVALUE& mat, float dst[4]) {
                DWORD src = colorVertex ? rs_[rs] : (DWORD)D3DMCS_MATERIAL;
                if (src == D3DMCS_COLOR1 && l.diffuse >= 0) {
                    std::memcpy(dst, vdiff, 16);
                } else if (src == D3DMCS_COLOR2 && l.specular >= 0) {
                    std::memcpy(dst, vspec, 16);
                } else {
                    dst[0] = mat.r, dst[1] = mat.g, dst[2] = mat.b, dst[3] = mat.a;
                }
            };
            float md[4], ma[4], ms[4], me[4];
            source(D3DRS_DIFFUSEMATERIALSOURCE, material_.Diffuse, md);
            source(D3DRS_AMBIENTMATERIALSOURCE, material_.Ambient, ma);
            source(D3DRS_SPECULARMATERIALSOURCE, material_.Specular, ms);
            source(D3DRS_EMISSIVEMATERIALSOURCE, material_.Emissive, me);
            Vec3 pv = transformPoint(worldView, p);
            Vec3 n = l.normal >= 0 ? transformVector(nrm, readVec3(v + l.normal)) : Vec3{0, 0, 0};
            if (renormalize) {
                n = normalize(n);
            }
            float acc[3] = {ambient[0] * ma[0] + me[0], ambient[1] * ma[1] + me[1],
                            ambient[2] * ma[2] + me[2]};
            float spec[3] = {0.f, 0.f, 0.f};
            Vec3 toEye = localViewer ? normalize(pv * -1.f) : Vec3{0.f, 0.f, 1.f};
            for (int k = 0; k < activeCount; ++k) {
                const ViewLight& vl = active[k];
                const D3DLIGHT8& lt = *vl.l;
                Vec3 L;
                float atten = 1.f, spot = 1.f;
                if (lt.Type == D3DLIGHT_DIRECTIONAL) {
                    L = vl.dir * -1.f;
                } else {
                    Vec3 d = vl.pos - pv;
                    float dist = std::sqrt(dot(d, d));
                    if (dist > lt.Range) {
                        continue;
                    }
                    L = dist > 0.f ? d * (1.f / dist) : Vec3{0.f, 0.f, 1.f};
                    float den =
                        lt.Attenuation0 + lt.Attenuation1 * dist + lt.Attenuation2 * dist * dist;
                    atten = den > 0.f ? 1.f / den : 1.f;
                    if (lt.Type == D3DLIGHT_SPOT) {
                        float rho = dot(vl.dir * -1.f, L);
                        if (rho <= vl.cosPhi) {
                            spot = 0.f;
                        } else if (rho < vl.cosTheta) {
                            float t = (rho - vl.cosPhi) / (vl.cosTheta - vl.cosPhi);
                            spot = lt.Falloff == 1.f ? t : std::pow(t, lt.Falloff);
                        }
                    }
                }
                float f = atten * spot;
                if (f <= 0.f) {
                    continue;
                }
                float ndl = std::max(0.f, dot(n, L));
                acc[0] += f * (ma[0] * lt.Ambient.r + md[0] * lt.Diffuse.r * ndl);
                acc[1] += f * (ma[1] * lt.Ambient.g + md[1] * lt.Diffuse.g * ndl);
                acc[2] += f * (ma[2] * lt.Ambient.b + md[2] * lt.Diffuse.b * ndl);
                if (specularOn && ndl > 0.f) {
                    Vec3 h = normalize(toEye + L);
                    float s = std::max(0.f, dot(n, h));
                    s = material_.Power > 0.f ? std::pow(s, material_.Power) : 1.f;
                    spec[0] += f * ms[0] * lt.Specular.r * s;
                    spec[1] += f * ms[1] * lt.Specular.g * s;
                    spec[2] += f * ms[2] * lt.Specular.b * s;
                }
            }
            for (int c = 0; c < 3; ++c) {
                out[kVarR + c] = std::clamp(acc[c], 0.f, 1.f);
                out[kVarSR + c] = std::clamp(spec[c], 0.f, 1.f);
            }
            out[kVarA] = std::clamp(md[3], 0.f, 1.f);
        }
        for (int st = 0; st < stagesInUse_; ++st) {
            readTex(v, st, &out[kVarU0 + 2 * st]);
        }
        // Most triangles need no clipping: their vertices are projected once here, not once
        // for every triangle that uses them.
        if (outcodes_[i] == 0) {
            project(o, screen_[i]);
        }
    }
    return true;
}

bool DeviceImpl::stencilHidesAll(UINT count) const {
    // With every vertex in front of the eye, every piece the clipper cuts from the triangles
    // projects inside the vertices' screen box, and so does every tile a triangle is binned to.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    float hw = (float)viewport_.Width * 0.5f, hh = (float)viewport_.Height * 0.5f;
    for (UINT i = 0; i < count; ++i) {
        const ClipVertex& v = transformed_[i];
        if (!(v.w > 0.f)) {
            return false;
        }
        float q = 1.f / v.w;
        float sx = (float)viewport_.X + (1.f + v.x * q) * hw;
        float sy = (float)viewport_.Y + (1.f - v.y * q) * hh;
        if (!std::isfinite(sx) || !std::isfinite(sy)) {
            return false;
        }
        lo[0] = std::min(lo[0], sx), hi[0] = std::max(hi[0], sx);
        lo[1] = std::min(lo[1], sy), hi[1] = std::max(hi[1], sy);
    }
    // A pixel of margin covers rounding and snapping; the box is cut to the viewport as the
    // triangles' boxes are.
    int x0 = std::max((int)std::floor(std::max(lo[0], -1e6f)) - 1, (int)viewport_.X);
    int y0 = std::max((int)std::floor(std::max(lo[1], -1e6f)) - 1, (int)viewport_.Y);
    int x1 = std::min((int)std::ceil(std::min(hi[0], 1e6f)) + 1,
                      (int)std::min<UINT>(viewport_.X + viewport_.Width, width_) - 1);
    int y1 = std::min((int)std::ceil(std::min(hi[1], 1e6f)) + 1,
                      (int)std::min<UINT>(viewport_.Y + viewport_.Height, height_) - 1);
    if (x0 > x1 || y0 > y1) {
        return false; // nothing to look at; the triangles themselves find nothing either
    }
    for (int ty = y0 / kTileSize; ty <= y1 / kTileSize; ++ty) {
        for (int tx = x0 / kTileSize; tx <= x1 / kTileSize; ++tx) {
            if (!binnedStencilZero_[(size_t)ty * tilesX_ + tx]) {
                return false;
            }
        }
    }
    return true;
}

void DeviceImpl::project(const ClipVertex& v, ScreenVertex& s) const {
    float q = 1.f / v.w;
    float hw = (float)viewport_.Width * 0.5f, hh = (float)viewport_.Height * 0.5f;
    s.x = (float)viewport_.X + (1.f + v.x * q) * hw;
    s.y = (float)viewport_.Y + (1.f - v.y * q) * hh;
    s.z = viewport_.MinZ + v.z * q * (viewport_.MaxZ - viewport_.MinZ);
    s.q = q;
    const Floats4 qs = {q, q, q, q};
    constexpr int kVectors = kVaryingCount / 4;
    for (int k = 0; k < 4 * kVectors; k += 4) {
        store4(s.var + k, load4(v.var + k) * qs);
    }
    for (int k = 4 * kVectors; k < kVaryingCount; ++k) {
        s.var[k] = v.var[k] * q;
    }
}

// Clipping in homogeneous space: near (z >= 0), far (z <= w), the guard band around the
// viewport, and the enabled user planes (distance >= 0 is kept).
DeviceImpl::ClipPlanes DeviceImpl::clipPlanes() const {
    // Guard band: 4096 pixels either side of the viewport's centre keeps snapped coordinates
    // and edge functions well inside their integer ranges.
    return ClipPlanes{4096.f / ((float)viewport_.Width * 0.5f),
                      4096.f / ((float)viewport_.Height * 0.5f),
                      rs_[D3DRS_CLIPPLANEENABLE] & ((1u << kMaxClipPlanes) - 1)};
}

float DeviceImpl::ClipPlanes::distance(const ClipVertex& v, int plane) const {
    switch (plane) {
    case 0:
        return v.z;
    case 1:
        return v.w - v.z;
    case 2:
        return gx * v.w + v.x;
    case 3:
        return gx * v.w - v.x;
    case 4:
        return gy * v.w + v.y;
    case 5:
        return gy * v.w - v.y;
    default:
        return v.clip[plane - 6];
    }
}

void DeviceImpl::clipAndEmit(const ClipVertex* tri[3], const RasterState* state) {
    const ClipPlanes planes = clipPlanes();
    constexpr int planeCount = 6 + (int)kMaxClipPlanes;
    uint32_t outAll = ~0u, outAny = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t code = planes.outcode(*tri[k]);
        outAll &= code;
        outAny |= code;
    }
    if (outAll) {
        ++counters_.trianglesCulled;
        return;
    }
    if (!outAny) {
        ScreenVertex s[3];
        for (int k = 0; k < 3; ++k) {
            project(*tri[k], s[k]);
        }
        const ScreenVertex* v[3] = {&s[0], &s[1], &s[2]};
        setupAndBin(v, state);
        return;
    }
    ++counters_.trianglesClipped;
    // Each plane adds at most one vertex to a convex polygon. Rounding can leave the polygon a
    // hair from convex, with vertices on both sides of a later plane (one equal to an earlier
    // plane, say), so the buffers have room for twice that; a polygon that would outgrow even
    // those is dropped rather than written past them.
    constexpr int kCapacity = 2 * (3 + planeCount);
    ClipVertex bufA[kCapacity], bufB[kCapacity];
    ClipVertex* in = bufA;
    ClipVertex* out = bufB;
    int n = 3;
    for (int k = 0; k < 3; ++k) {
        in[k] = *tri[k];
    }
    for (int p = 0; p < planeCount && n >= 3; ++p) {
        if (!(outAny >> p & 1)) {
            continue;
        }
        int m = 0;
        for (int k = 0; k < n; ++k) {
            const ClipVertex& a = in[k];
            const ClipVertex& b = in[(k + 1) % n];
            float da = planes.distance(a, p), db = planes.distance(b, p);
            bool ina = da >= 0.f, inb = db >= 0.f;
            if (m + (int)ina + (int)(ina != inb) > kCapacity) {
                ++counters_.trianglesCulled;
                return;
            }
            if (ina) {
                out[m++] = a;
            }
            if (ina != inb) {
                float t = da / (da - db);
                ClipVertex& c = out[m++];
                c.x = a.x + (b.x - a.x) * t;
                c.y = a.y + (b.y - a.y) * t;
                c.z = a.z + (b.z - a.z) * t;
                c.w = a.w + (b.w - a.w) * t;
                for (DWORD j = 0; j < kMaxClipPlanes; ++j) {
                    c.clip[j] = a.clip[j] + (b.clip[j] - a.clip[j]) * t;
                }
                for (int j = 0; j < kVaryingCount; ++j) {
                    c.var[j] = a.var[j] + (b.var[j] - a.var[j]) * t;
                }
            }
        }
        std::swap(in, out);
        n = m;
    }
    if (n < 3) {
        return;
    }
    ScreenVertex s[kCapacity];
    for (int k = 0; k < n; ++k) {
        project(in[k], s[k]);
    }
    // The polygon is drawn as a fan from s[0]. In wireframe, only the polygon's own edges are
    // drawn: s[0]-s[1], each s[k]-s[k + 1] and s[n - 1]-s[0], not the fan's diagonals.
    for (int k = 1; k + 1 < n; ++k) {
        const ScreenVertex* v[3] = {&s[0], &s[k], &s[k + 1]};
        unsigned edges = 2u | (k == 1 ? 1u : 0u) | (k + 2 == n ? 4u : 0u);
        setupAndBin(v, state, edges);
    }
}

namespace {

int64_t floorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int32_t snap(float v) {
    float s = v * (float)kSubpixel;
    // +-2^29 subpixels (33 million pixels): edge differences stay within 2^30 and the
    // doubled area of a triangle within 2^61.
    s = std::clamp(s, -536870912.f, 536870912.f);
    return (int32_t)std::lrint(s);
}

void clearPlanes(TriangleSetup& t, int from, int count) {
    for (int k = from; k < from + count; ++k) {
        t.vBase[k] = t.vDx[k] = t.vDy[k] = 0.f;
    }
}

} // namespace

void DeviceImpl::setupAndBin(const ScreenVertex* v[3], const RasterState* state, unsigned edges) {
    if (!state) {
        return;
    }
    int32_t X[3], Y[3];
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(v[k]->x) || !std::isfinite(v[k]->y)) {
            ++counters_.trianglesCulled;
            return;
        }
        X[k] = snap(v[k]->x);
        Y[k] = snap(v[k]->y);
    }
    // Snapped coordinates reach +-2^29, so their differences need 64 bits as well.
    int64_t area = ((int64_t)X[1] - X[0]) * ((int64_t)Y[2] - Y[0]) -
                   ((int64_t)X[2] - X[0]) * ((int64_t)Y[1] - Y[0]);
    DWORD cull = rs_[D3DRS_CULLMODE];
    // On screen (y down) a clockwise triangle has a positive area.
    if (area == 0 || (cull == D3DCULL_CW && area > 0) || (cull == D3DCULL_CCW && area < 0)) {
        ++counters_.trianglesCulled;
        return;
    }
    int i0 = 0, i1 = 1, i2 = 2;
    if (area < 0) {
        std::swap(i1, i2);
        area = -area;
    }
    const int idx[3] = {i0, i1, i2};

    int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // Pixel centres sit on integer coordinates: pixel i is sampled at i * 16 subpixels.
    int px0 = (int)std::max<int64_t>(-floorDiv(-minX, kSubpixel), viewport_.X);
    int py0 = (int)std::max<int64_t>(-floorDiv(-minY, kSubpixel), viewport_.Y);
    int px1 = (int)std::min<int64_t>(floorDiv(maxX, kSubpixel),
                                     (int64_t)viewport_.X + viewport_.Width - 1);
    int py1 = (int)std::min<int64_t>(floorDiv(maxY, kSubpixel),
                                     (int64_t)viewport_.Y + viewport_.Height - 1);
    if (px0 > px1 || py0 > py1) {
        return;
    }

    auto* t = arena_.makeUnset<TriangleSetup>();
    t->state = state;
    for (int e = 0; e < 3; ++e) {
        int a = idx[e], b = idx[(e + 1) % 3];
        int64_t ea = (int64_t)Y[a] - Y[b];
        int64_t eb = (int64_t)X[b] - X[a];
        int64_t ec = (int64_t)X[a] * Y[b] - (int64_t)X[b] * Y[a];
        // Top-left rule: pixels exactly on a left edge (ea > 0) or a top edge (horizontal,
        // running in +x) belong to the triangle; on any other edge they do not.
        bool topLeft = ea > 0 || (ea == 0 && eb > 0);
        t->a[e] = ea;
        t->b[e] = eb;
        t->c[e] = ec - (topLeft ? 0 : 1);
    }
    t->minX = px0;
    t->minY = py0;
    t->maxX = px1;
    t->maxY = py1;
    t->wireframe = rs_[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    // Edge e of the set-up runs from v[idx[e]] to v[idx[e + 1]]: with v[1] and v[2] swapped,
    // its edges 0, 1 and 2 are the given edges 2, 1 and 0.
    t->wireEdges =
        (uint8_t)(i1 == 1 ? edges : ((edges >> 2) & 1) | (edges & 2) | ((edges & 1) << 2));
    t->flat = false;

    // Attribute planes from the snapped positions, in double so that long thin triangles keep
    // their precision.
    double x0 = X[i0] / (double)kSubpixel, y0 = Y[i0] / (double)kSubpixel;
    double x1 = X[i1] / (double)kSubpixel, y1 = Y[i1] / (double)kSubpixel;
    double x2 = X[i2] / (double)kSubpixel, y2 = Y[i2] / (double)kSubpixel;
    for (int k = 0; k < 3; ++k) {
        t->vx[k] = (float)(X[idx[k]] / (double)kSubpixel);
        t->vy[k] = (float)(Y[idx[k]] / (double)kSubpixel);
    }
    double inv = 1.0 / ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0));
    auto plane = [&](double f0, double f1, double f2, float& base, float& dx, float& dy) {
        base = (float)f0;
        dx = (float)(((f1 - f0) * (y2 - y0) - (f2 - f0) * (y1 - y0)) * inv);
        dy = (float)(((f2 - f0) * (x1 - x0) - (f1 - f0) * (x2 - x0)) * inv);
    };
    t->x0 = (float)x0;
    t->y0 = (float)y0;
    const ScreenVertex &s0 = *v[i0], &s1 = *v[i1], &s2 = *v[i2];
    plane(std::clamp(s0.z, 0.f, 1.f), std::clamp(s1.z, 0.f, 1.f), std::clamp(s2.z, 0.f, 1.f),
          t->zBase, t->zDx, t->zDy);
    // 1/w and the varyings, which follow it in a ScreenVertex, two planes at a time, with
    // plane()'s operations in plane()'s order.
    constexpr int kPlanes = 1 + kVaryingCount;
    static_assert(kPlanes % 2 == 0 &&
                  offsetof(ScreenVertex, var) == offsetof(ScreenVertex, q) + sizeof(float));
    float dxs[kPlanes], dys[kPlanes];
    {
        const Doubles2 ey1 = {y1 - y0, y1 - y0}, ey2 = {y2 - y0, y2 - y0};
        const Doubles2 ex1 = {x1 - x0, x1 - x0}, ex2 = {x2 - x0, x2 - x0};
        const Doubles2 invs = {inv, inv};
        for (int k = 0; k < kPlanes; k += 2) {
            size_t at = offsetof(ScreenVertex, q) + sizeof(float) * (size_t)k;
            Doubles2 f0 = loadPair(&s0, at), f1 = loadPair(&s1, at), f2 = loadPair(&s2, at);
            Doubles2 d1 = f1 - f0, d2 = f2 - f0;
            Doubles2 dx = (d1 * ey2 - d2 * ey1) * invs;
            Doubles2 dy = (d2 * ex1 - d1 * ex2) * invs;
            dxs[k] = (float)dx[0], dxs[k + 1] = (float)dx[1];
            dys[k] = (float)dy[0], dys[k + 1] = (float)dy[1];
        }
    }
    t->wBase = s0.q;
    t->wDx = dxs[0];
    t->wDy = dys[0];
    std::memcpy(t->vBase, s0.var, sizeof t->vBase);
    std::memcpy(t->vDx, dxs + 1, sizeof t->vDx);
    std::memcpy(t->vDy, dys + 1, sizeof t->vDy);
    // The planes of varyings no one reads are zero: the colour is always read, the specular
    // colour only when it is added, the coordinates only of the stages in use.
    if (!state->specular) {
        clearPlanes(*t, kVarSR, 3);
    }
    for (int st = state->stageCount; st < kMaxStages; ++st) {
        clearPlanes(*t, kVarU0 + 2 * st, 2);
    }
    ++counters_.trianglesBinned;
    bin(Command{Command::kTriangle, t}, px0, py0, px1, py1);
}

const RasterState* DeviceImpl::snapshot() {
    if (snapshot_) {
        return snapshot_;
    }
    // Made without zeroing it first: every field is set below, and the stages past the last in
    // use are cleared.
    auto* s = arena_.makeUnset<RasterState>();
    s->zEnable = rs_[D3DRS_ZENABLE] != D3DZB_FALSE;
    s->zWrite = rs_[D3DRS_ZWRITEENABLE] != FALSE;
    s->zFunc = (uint8_t)rs_[D3DRS_ZFUNC];
    s->stencilEnable = rs_[D3DRS_STENCILENABLE] != FALSE;
    s->stencilFunc = (uint8_t)rs_[D3DRS_STENCILFUNC];
    s->stencilFail = (uint8_t)rs_[D3DRS_STENCILFAIL];
    s->stencilZFail = (uint8_t)rs_[D3DRS_STENCILZFAIL];
    s->stencilPass = (uint8_t)rs_[D3DRS_STENCILPASS];
    s->stencilRef = (uint8_t)rs_[D3DRS_STENCILREF];
    s->stencilMask = (uint8_t)rs_[D3DRS_STENCILMASK];
    s->stencilWriteMask = (uint8_t)rs_[D3DRS_STENCILWRITEMASK];
    {
        auto keeps = [](uint8_t op) { return op == D3DSTENCILOP_KEEP; };
        bool anyOp = !keeps(s->stencilFail) || !keeps(s->stencilZFail) || !keeps(s->stencilPass);
        s->stencilWrites = s->stencilEnable && s->stencilWriteMask != 0 && anyOp;
        uint8_t ref = s->stencilRef & s->stencilMask; // compared with a masked 0
        bool passesZero = false;                      // NEVER, and LESS: ref < 0
        switch (s->stencilFunc) {
        case D3DCMP_NEVER:
        case D3DCMP_LESS:
            break;
        case D3DCMP_EQUAL:
        case D3DCMP_LESSEQUAL:
            passesZero = ref == 0;
            break;
        case D3DCMP_GREATER:
            passesZero = ref > 0;
            break;
        case D3DCMP_NOTEQUAL:
            passesZero = ref != 0;
            break;
        default: // GREATEREQUAL, ALWAYS and codes the test treats as ALWAYS
            passesZero = true;
            break;
        }
        s->stencilRejectsZero =
            s->stencilEnable && !passesZero && (keeps(s->stencilFail) || s->stencilWriteMask == 0);
    }
    s->alphaTest = rs_[D3DRS_ALPHATESTENABLE] != FALSE;
    s->alphaFunc = (uint8_t)rs_[D3DRS_ALPHAFUNC];
    s->alphaRef = (uint8_t)rs_[D3DRS_ALPHAREF];
    s->blend = rs_[D3DRS_ALPHABLENDENABLE] != FALSE;
    s->srcBlend = (uint8_t)rs_[D3DRS_SRCBLEND];
    s->dstBlend = (uint8_t)rs_[D3DRS_DESTBLEND];
    // BOTHSRCALPHA and BOTHINVSRCALPHA as the source factor set the destination's as well,
    // whatever DESTBLEND holds.
    if (rs_[D3DRS_SRCBLEND] == D3DBLEND_BOTHSRCALPHA) {
        s->srcBlend = D3DBLEND_SRCALPHA;
        s->dstBlend = D3DBLEND_INVSRCALPHA;
    } else if (rs_[D3DRS_SRCBLEND] == D3DBLEND_BOTHINVSRCALPHA) {
        s->srcBlend = D3DBLEND_INVSRCALPHA;
        s->dstBlend = D3DBLEND_SRCALPHA;
    }
    // Table fog only: the fog factor is worked out per pixel from the eye-space depth.
    s->fog = rs_[D3DRS_FOGENABLE] != FALSE && rs_[D3DRS_FOGTABLEMODE] == D3DFOG_LINEAR;
    s->specular = rs_[D3DRS_SPECULARENABLE] != FALSE;
    s->fogStart = asFloat(rs_[D3DRS_FOGSTART]);
    s->fogEnd = asFloat(rs_[D3DRS_FOGEND]);
    {
        float range = s->fogEnd - s->fogStart;
        s->fogRamp = range != 0.f;
        s->fogScale = s->fogRamp ? 1.f / range : 0.f;
    }
    float fc[4];
    unpackColor(rs_[D3DRS_FOGCOLOR], fc);
    std::memcpy(s->fogColor, fc, 12);
    unpackColor(rs_[D3DRS_TEXTUREFACTOR], s->tfactor);
    s->tfactorPacked = rs_[D3DRS_TEXTUREFACTOR];
    s->fogPacked = rs_[D3DRS_FOGCOLOR];
    DWORD cw = rs_[D3DRS_COLORWRITEENABLE];
    s->colorWriteMask = (cw & D3DCOLORWRITEENABLE_RED ? 0x00ff0000u : 0) |
                        (cw & D3DCOLORWRITEENABLE_GREEN ? 0x0000ff00u : 0) |
                        (cw & D3DCOLORWRITEENABLE_BLUE ? 0x000000ffu : 0) |
                        (cw & D3DCOLORWRITEENABLE_ALPHA ? 0xff000000u : 0);

    // Stages up to the first disabled colour operation; a stage without a texture passes its
    // input through, so it is left out.
    int n = 0;
    TextureImpl* stageTextures[kMaxStages] = {};
    DWORD stageFirst[kMaxStages] = {};
    for (DWORD st = 0; st < kStages && n < kMaxStages; ++st) {
        const DWORD* t = tss_[st];
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) {
            break;
        }
        auto* tex = static_cast<TextureImpl*>(static_cast<IDirect3DTexture8*>(textures_[st]));
        if (!tex) {
            continue;
        }
        StageSnapshot& o = s->stages[n];
        o.colorOp = (uint8_t)t[D3DTSS_COLOROP];
        o.colorArg1 = (uint8_t)t[D3DTSS_COLORARG1];
        o.colorArg2 = (uint8_t)t[D3DTSS_COLORARG2];
        o.alphaOp = (uint8_t)t[D3DTSS_ALPHAOP];
        o.alphaArg1 = (uint8_t)t[D3DTSS_ALPHAARG1];
        o.alphaArg2 = (uint8_t)t[D3DTSS_ALPHAARG2];
        o.magFilter = (uint8_t)t[D3DTSS_MAGFILTER];
        o.minFilter = (uint8_t)t[D3DTSS_MINFILTER];
        o.mipFilter = (uint8_t)t[D3DTSS_MIPFILTER];
        o.textured = true;
        o.alphaSameAsColor =
            o.alphaOp == o.colorOp && o.alphaArg1 == o.colorArg1 && o.alphaArg2 == o.colorArg2;
        o.opaque = tex->opaque();
        // The largest level sampled is the texture's LOD or the stage's MAXMIPLEVEL, whichever
        // names the smaller level.
        DWORD levels = tex->GetLevelCount();
        DWORD first = std::min(std::max(tex->GetLOD(), t[D3DTSS_MAXMIPLEVEL]), levels - 1);
        {
            const TexLevel& L0 = tex->level(first);
            o.pow2 = (L0.width & (L0.width - 1)) == 0 && (L0.height & (L0.height - 1)) == 0;
        }
        o.levelCount = (int)(levels - first);
        o.base = tex->data()->texels.data() + tex->level(first).offset;
        // The texture's texels must outlive the batch: hold the texture, and make a lock
        // before the flush hand us a copy of its own.
        if (tex->lastUseBatch != batchId_) {
            tex->lastUseBatch = batchId_;
            tex->AddRef();
            held_.push_back(tex);
        }
        stageSet_[n] = (int)(t[D3DTSS_TEXCOORDINDEX] & 0xffff);
        stageTextures[n] = tex;
        stageFirst[n] = first;
        ++n;
    }
    s->stageCount = n;
    stagesInUse_ = n;
    for (int k = n; k < kMaxStages; ++k) {
        s->stages[k] = StageSnapshot{};
    }
    // The vertex colour is read when there is no stage, by stage 0's CURRENT, or as DIFFUSE.
    s->usesDiffuse = n == 0 || s->specular;
    for (int k = 0; k < n; ++k) {
        const StageSnapshot& o = s->stages[k];
        for (uint8_t arg : {o.colorArg1, o.colorArg2, o.alphaArg1, o.alphaArg2}) {
            if ((arg & 0xf) == D3DTA_DIFFUSE || (k == 0 && (arg & 0xf) == D3DTA_CURRENT)) {
                s->usesDiffuse = true;
            }
        }
        if (o.colorOp == D3DTOP_BLENDDIFFUSEALPHA || o.alphaOp == D3DTOP_BLENDDIFFUSEALPHA ||
            (k == 0 && (o.colorOp == D3DTOP_BLENDCURRENTALPHA ||
                        o.alphaOp == D3DTOP_BLENDCURRENTALPHA || o.alphaOp == D3DTOP_DISABLE))) {
            s->usesDiffuse = true;
        }
    }
    s->span = selectSpanFunction(*s);
    s->row = selectRowFunction(*s);
    // The states with a row routine are those whose routines read texel pairs.
    for (int k = 0; k < n; ++k) {
        StageSnapshot& o = s->stages[k];
        const LevelTable& table = levelTable(stageTextures[k], stageFirst[k], s->row && o.pow2);
        o.offset = table.offset;
        o.levels = table.levels;
        o.pairLevels = table.pairLevels;
        o.width = table.width;
        o.height = table.height;
    }
    snapshot_ = s;
    return s;
}

const LevelTable& DeviceImpl::levelTable(TextureImpl* tex, DWORD first, bool pairs) {
    // A table is remade when its texture's texels or first level change, and for every batch:
    // the batch's arena holds it.
    DWORD levels = tex->GetLevelCount();
    auto& cached = tex->levelTable;
    if (cached.table && cached.batch == batchId_ && cached.data == tex->data() &&
        cached.first == first && cached.pairs == pairs) {
        return *cached.table;
    }
    // Unset at first: every entry is written below.
    auto* t = arena_.makeUnset<LevelTable>();
    const uint64_t* pairData = pairs ? tex->pairs() : nullptr;
    const TexLevel& base = tex->level(first);
    int count = (int)(levels - first);
    for (int lv = 0; lv < count; ++lv) {
        const TexLevel& L = tex->level(first + (DWORD)lv);
        int w = (int)L.width, h = (int)L.height;
        t->levels[lv] = tex->data()->texels.data() + L.offset;
        t->offset[lv] = (int32_t)(L.offset - base.offset);
        t->width[lv] = w;
        t->height[lv] = h;
        PairLevel& p = t->pairLevels[lv];
        p = PairLevel{};
        if (pairData) {
            p.pairs = pairData + L.pairOffset;
            p.width256 = (float)(w << 8);
            p.height256 = (float)(h << 8);
            p.xMask = w - 1;
            p.yMask = h - 1;
            p.rowShift = (uint64_t)std::countr_zero((unsigned)w);
        }
    }
    for (int lv = count; lv < kMaxTexLevels; ++lv) {
        t->levels[lv] = nullptr;
        t->pairLevels[lv] = PairLevel{};
        t->width[lv] = t->height[lv] = 0;
    }
    for (int lv = count; lv < kMaxTexLevels + 2; ++lv) {
        t->offset[lv] = t->offset[count - 1];
    }
    cached.table = t;
    cached.batch = batchId_;
    cached.data = tex->data();
    cached.first = first;
    cached.pairs = pairs;
    return *t;
}

} // namespace kelvarn::sw
