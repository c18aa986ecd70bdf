// Vertex work: transform, lighting and the outcodes of every vertex of a piece of a draw, on
// the thread that runs its job. Reads VertexState (sw_state.h); hands the clipper ClipVertex (in
// transformed_, with outcodes_) and triangle setup the ScreenVertex of every vertex inside all
// the planes (in screen_). A piece whose vertices all lie outside one plane, or in tiles its
// stencil test rejects whole, goes no further.
#include "platform/d3d8/software/sw_frontend.h"

#include "platform/d3d8/software/sw_math.h"
#include "platform/d3d8/software/sw_vertex_io.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvarn::sw {

namespace {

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
        const ViewLight& lt = lights[k];
        if (lt.kind != LightKind::Directional) {
            const Vec3& c = lights[k].pos;
            float dx = gap(c.x, lo.x, hi.x), dy = gap(c.y, lo.y, hi.y), dz = gap(c.z, lo.z, hi.z);
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > lt.range * 1.001f + 1e-3f) {
                continue;
            }
        }
        lights[kept++] = lights[k];
    }
    return kept;
}

} // namespace

bool FrontEnd::processVertices(const uint8_t* vertices, UINT stride, UINT count) {
    const VertexState& vx = *vx_;
    const d3d8::VertexLayout& l = vx.layout;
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

    const D3DMATRIX& worldView = vx.worldView;
    const D3DMATRIX& wvp = vx.worldViewProjection;
    const D3DMATRIX& nrm = vx.normals;
    const bool lighting = vx.lighting;
    const bool specularOn = vx.specular;
    const bool renormalize = vx.normalize;
    const bool localViewer = vx.localViewer;
    const DWORD planeBits = vx.userPlaneBits;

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
    const float sideX = 1.f + 2.f / (float)vx.viewport.width;
    const float sideY = 1.f + 2.f / (float)vx.viewport.height;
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
            Vec3 wp = transformPoint(vx.world, p);
            for (DWORD k = 0; k < kMaxClipPlanes; ++k) {
                o.clip[k] = (planeBits >> k) & 1
                                ? vx.userPlanes[k][0] * wp.x + vx.userPlanes[k][1] * wp.y +
                                      vx.userPlanes[k][2] * wp.z + vx.userPlanes[k][3]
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
    if (raster_->stencilRejectsZero && item_->stencilZero && stencilHidesAll(count)) {
        return false;
    }

    // The draw's lights, less those that reach none of its vertices.
    ViewLight active[kMaxViewLights];
    int activeCount = lighting ? vx.lightCount : 0;
    std::copy(vx.lights, vx.lights + activeCount, active);
    if (activeCount > 0) {
        activeCount = dropLightsOutOfReach(active, activeCount, vertices, stride, count, worldView);
    }
    screen_.resize(count);
    const float* ambient = vx.ambient;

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
            auto source = [&](MaterialSource src, const float mat[4], float dst[4]) {
                if (src == MaterialSource::Color1 && l.diffuse >= 0) {
                    std::memcpy(dst, vdiff, 16);
                } else if (src == MaterialSource::Color2 && l.specular >= 0) {
                    std::memcpy(dst, vspec, 16);
                } else {
                    std::memcpy(dst, mat, 16);
                }
            };
            float md[4], ma[4], ms[4], me[4];
            source(vx.diffuseSource, vx.materialDiffuse, md);
            source(vx.ambientSource, vx.materialAmbient, ma);
            source(vx.specularSource, vx.materialSpecular, ms);
            source(vx.emissiveSource, vx.materialEmissive, me);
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
                const ViewLight& lt = vl;
                Vec3 L;
                float atten = 1.f, spot = 1.f;
                if (lt.kind == LightKind::Directional) {
                    L = vl.dir * -1.f;
                } else {
                    Vec3 d = vl.pos - pv;
                    float dist = std::sqrt(dot(d, d));
                    if (dist > lt.range) {
                        continue;
                    }
                    L = dist > 0.f ? d * (1.f / dist) : Vec3{0.f, 0.f, 1.f};
                    float den =
                        lt.attenuation0 + lt.attenuation1 * dist + lt.attenuation2 * dist * dist;
                    atten = den > 0.f ? 1.f / den : 1.f;
                    if (lt.kind == LightKind::Spot) {
                        float rho = dot(vl.dir * -1.f, L);
                        if (rho <= vl.cosPhi) {
                            spot = 0.f;
                        } else if (rho < vl.cosTheta) {
                            float t = (rho - vl.cosPhi) / (vl.cosTheta - vl.cosPhi);
                            spot = lt.falloff == 1.f ? t : std::pow(t, lt.falloff);
                        }
                    }
                }
                float f = atten * spot;
                if (f <= 0.f) {
                    continue;
                }
                float ndl = std::max(0.f, dot(n, L));
                acc[0] += f * (ma[0] * lt.ambient[0] + md[0] * lt.diffuse[0] * ndl);
                acc[1] += f * (ma[1] * lt.ambient[1] + md[1] * lt.diffuse[1] * ndl);
                acc[2] += f * (ma[2] * lt.ambient[2] + md[2] * lt.diffuse[2] * ndl);
                if (specularOn && ndl > 0.f) {
                    Vec3 h = normalize(toEye + L);
                    float s = std::max(0.f, dot(n, h));
                    s = vx.power > 0.f ? std::pow(s, vx.power) : 1.f;
                    spec[0] += f * ms[0] * lt.specular[0] * s;
                    spec[1] += f * ms[1] * lt.specular[1] * s;
                    spec[2] += f * ms[2] * lt.specular[2] * s;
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

bool FrontEnd::stencilHidesAll(UINT count) const {
    const VertexState& vx = *vx_;
    // With every vertex in front of the eye, every piece the clipper cuts from the triangles
    // projects inside the vertices' screen box, and so does every tile a triangle is binned to.
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    float hw = (float)vx.viewport.width * 0.5f, hh = (float)vx.viewport.height * 0.5f;
    for (UINT i = 0; i < count; ++i) {
        const ClipVertex& v = transformed_[i];
        if (!(v.w > 0.f)) {
            return false;
        }
        float q = 1.f / v.w;
        float sx = (float)vx.viewport.x + (1.f + v.x * q) * hw;
        float sy = (float)vx.viewport.y + (1.f - v.y * q) * hh;
        if (!std::isfinite(sx) || !std::isfinite(sy)) {
            return false;
        }
        lo[0] = std::min(lo[0], sx), hi[0] = std::max(hi[0], sx);
        lo[1] = std::min(lo[1], sy), hi[1] = std::max(hi[1], sy);
    }
    // A pixel of margin covers rounding and snapping; the box is cut to the viewport as the
    // triangles' boxes are.
    int x0 = std::max((int)std::floor(std::max(lo[0], -1e6f)) - 1, (int)vx.viewport.x);
    int y0 = std::max((int)std::floor(std::max(lo[1], -1e6f)) - 1, (int)vx.viewport.y);
    int x1 = std::min((int)std::ceil(std::min(hi[0], 1e6f)) + 1,
                      (int)std::min<UINT>(vx.viewport.x + vx.viewport.width, shape_.width) - 1);
    int y1 = std::min((int)std::ceil(std::min(hi[1], 1e6f)) + 1,
                      (int)std::min<UINT>(vx.viewport.y + vx.viewport.height, shape_.height) - 1);
    if (x0 > x1 || y0 > y1) {
        return false; // nothing to look at; the triangles themselves find nothing either
    }
    for (int ty = y0 / kTileSize; ty <= y1 / kTileSize; ++ty) {
        for (int tx = x0 / kTileSize; tx <= x1 / kTileSize; ++tx) {
            if (!item_->stencilZero[(size_t)ty * shape_.tilesX + tx]) {
                return false;
            }
        }
    }
    return true;
}

void FrontEnd::project(const ClipVertex& v, ScreenVertex& s) const {
    const VertexState& vx = *vx_;
    float q = 1.f / v.w;
    float hw = (float)vx.viewport.width * 0.5f, hh = (float)vx.viewport.height * 0.5f;
    s.x = (float)vx.viewport.x + (1.f + v.x * q) * hw;
    s.y = (float)vx.viewport.y + (1.f - v.y * q) * hh;
    s.z = vx.viewport.minZ + v.z * q * (vx.viewport.maxZ - vx.viewport.minZ);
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

} // namespace kelvarn::sw
