// Coverage, depth, culling, fill modes, shading modes, clears and the viewport.
#include "tests/d3d8/d3d8_test_util.h"

#include <algorithm>
#include <cmath>

namespace kelvarn::test {
namespace {

using RasterTest = DeviceTest;

TEST_F(RasterTest, PixelCentresLieOnIntegerCoordinates) {
    clear();
    // Centres 2..5 lie inside [2, 6); 6 is on the right edge and belongs to the next shape.
    rect(2.f, 3.f, 6.f, 5.f, 0xffffffff);
    auto px = read();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool inside = x >= 2 && x < 6 && y >= 3 && y < 5;
            EXPECT_EQ(px[y * 16 + x] & 0xffffff, inside ? 0xffffffu : 0u) << x << "," << y;
        }
    }
    clear();
    // Half a pixel off the centres: pixels 3..5 (centres 3, 4, 5 inside [2.5, 5.5)).
    rect(2.5f, 2.5f, 5.5f, 3.5f, 0xffffffff);
    px = read();
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(px[3 * 16 + x] & 0xffffff, x >= 3 && x <= 5 ? 0xffffffu : 0u) << x;
    }
}

// Every pixel under a fan of triangles that share edges is drawn exactly once: with additive
// blending a pixel drawn twice would show twice the colour.
TEST_F(RasterTest, TopLeftRuleDrawsSharedEdgesOnce) {
    clear();
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    const DWORD c = 0xff404040;
    // A centre with edges passing exactly through pixel centres, horizontal, vertical and
    // diagonal, to the corners and edge midpoints of the square [2, 14]^2.
    float cx = 8.f, cy = 8.f;
    float ring[][2] = {{2, 2}, {8, 2}, {14, 2}, {14, 8}, {14, 14}, {8, 14}, {2, 14}, {2, 8}};
    std::vector<TLVertex> v;
    for (int i = 0; i < 8; ++i) {
        const float* a = ring[i];
        const float* b = ring[(i + 1) % 8];
        v.push_back({cx, cy, 0.5f, 1, c, 0, 0});
        v.push_back({a[0], a[1], 0.5f, 1, c, 0, 0});
        v.push_back({b[0], b[1], 0.5f, 1, c, 0, 0});
    }
    dev->SetVertexShader(kTLFvf);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 8, v.data(), sizeof(TLVertex)), D3D_OK);
    auto px = read();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The square's top and left edges are in, its bottom and right edges out.
            bool inside = x >= 2 && x < 14 && y >= 2 && y < 14;
            EXPECT_EQ(px[y * 16 + x] & 0xffffff, inside ? 0x404040u : 0u) << x << "," << y;
        }
    }
}

// A sliver along the diagonal of a 4 x 4 block of tiles: every pixel whose centre is inside is
// drawn, and only the tiles under those pixels get work, not all the tiles of its box.
TEST_F(RasterTest, ThinTriangleCoversItsPixelsAndOnlyTheirTiles) {
    open(256, 256); // no clear: a clear would give every tile work
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const float corner[3][2] = {{0.3f, 0.2f}, {255.6f, 249.7f}, {0.4f, 7.1f}};
    TLVertex v[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = {corner[k][0], corner[k][1], 0.5f, 1, 0xffffffff, 0, 0};
    }
    dev->SetVertexShader(kTLFvf);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
    auto px = read();
    // The device snaps corners to 1/16 pixel; a centre is inside when it is on the inner side
    // of all three edges (none of these centres lies on an edge).
    double p[3][2];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 2; ++i) {
            p[k][i] = std::round(corner[k][i] * 16.0) / 16.0;
        }
    }
    auto side = [&](int a, int b, double x, double y) {
        return (p[b][0] - p[a][0]) * (y - p[a][1]) - (p[b][1] - p[a][1]) * (x - p[a][0]);
    };
    size_t wrong = 0, inside = 0;
    bool tileLit[4][4] = {};
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            double e0 = side(0, 1, x, y), e1 = side(1, 2, x, y), e2 = side(2, 0, x, y);
            bool in = (e0 > 0 && e1 > 0 && e2 > 0) || (e0 < 0 && e1 < 0 && e2 < 0);
            inside += in;
            wrong += in != ((px[(size_t)y * 256 + x] & 0xffffff) == 0xffffff);
            tileLit[y / 64][x / 64] |= in;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_GT(inside, 500u);
    uint64_t tiles = 0;
    for (auto& row : tileLit) {
        for (bool lit : row) {
            tiles += lit;
        }
    }
    DeviceCounters c;
    ASSERT_EQ(GetDeviceCounters(dev, &c), D3D_OK);
    EXPECT_EQ(c.pixelsShaded, inside);
    EXPECT_EQ(c.tilesRendered, tiles);
    EXPECT_LT(tiles, 16u);
}

TEST_F(RasterTest, DepthFunctions) {
    struct Case {
        D3DCMPFUNC func;
        bool lessPasses, equalPasses, greaterPasses;
    } cases[] = {
        {D3DCMP_NEVER, false, false, false},      {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false},       {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true},     {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true},
    };
    // Untextured, and with a linearly filtered white texture, which the SIMD builds draw with
    // their row routines; with depth writes and without.
    IDirect3DTexture8* white = solidTexture(4, 4, 0xffffffff);
    dev->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    dev->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    for (bool textured : {false, true}) {
        dev->SetTexture(0, textured ? white : nullptr);
        for (BOOL write : {TRUE, FALSE}) {
            dev->SetRenderState(D3DRS_ZWRITEENABLE, write);
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "func " << c.func << " textured " << textured
                                                << " write " << write);
                clear(0, 0.5f);
                dev->SetRenderState(D3DRS_ZFUNC, c.func);
                rect(0, 0, 4, 4, 0xffff0000, 0.25f);  // nearer than the buffer
                rect(4, 0, 8, 4, 0xffff0000, 0.5f);   // equal
                rect(8, 0, 12, 4, 0xffff0000, 0.75f); // farther
                auto px = read();
                EXPECT_EQ(px[1 * 16 + 1] & 0xffffff, c.lessPasses ? 0xff0000u : 0u);
                EXPECT_EQ(px[1 * 16 + 5] & 0xffffff, c.equalPasses ? 0xff0000u : 0u);
                EXPECT_EQ(px[1 * 16 + 9] & 0xffffff, c.greaterPasses ? 0xff0000u : 0u);
            }
        }
    }
    dev->SetTexture(0, nullptr);
    white->Release();
}

TEST_F(RasterTest, DepthWriteAndZDisable) {
    clear();
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    rect(0, 0, 8, 8, 0xff0000ff, 0.2f);
    rect(0, 0, 8, 8, 0xff00ff00, 0.6f); // passes: the first left the depth at 1.0
    EXPECT_EQ(pixel(2, 2), 0x00ff00u);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    rect(0, 0, 8, 8, 0xff0000ff, 0.2f);
    rect(0, 0, 8, 8, 0xffff0000, 0.6f); // fails against 0.2
    EXPECT_EQ(pixel(2, 2), 0x0000ffu);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    rect(0, 0, 8, 8, 0xffff0000, 0.9f); // no test at all
    EXPECT_EQ(pixel(2, 2), 0xff0000u);
}

TEST_F(RasterTest, CullModes) {
    // Clockwise on screen (y down) and counter-clockwise triangles.
    TLVertex cw[3] = {
        {0, 0, .5f, 1, 0xffffffff}, {8, 0, .5f, 1, 0xffffffff}, {0, 8, .5f, 1, 0xffffffff}};
    TLVertex ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case {
        D3DCULL mode;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    dev->SetVertexShader(kTLFvf);
    for (const Case& c : cases) {
        dev->SetRenderState(D3DRS_CULLMODE, c.mode);
        clear();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(TLVertex));
        EXPECT_EQ(pixel(1, 1) != 0, c.cwDrawn) << c.mode;
        clear();
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertex));
        EXPECT_EQ(pixel(1, 1) != 0, c.ccwDrawn) << c.mode;
    }
}

TEST_F(RasterTest, WireframeDrawsOnlyEdges) {
    clear();
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    TLVertex v[3] = {
        {2, 2, .5f, 1, 0xffffffff}, {12, 2, .5f, 1, 0xffffffff}, {2, 12, .5f, 1, 0xffffffff}};
    dev->SetVertexShader(kTLFvf);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex));
    EXPECT_EQ(pixel(7, 2), 0xffffffu); // top edge
    EXPECT_EQ(pixel(2, 7), 0xffffffu); // left edge
    EXPECT_EQ(pixel(7, 7), 0xffffffu); // diagonal
    EXPECT_EQ(pixel(4, 4), 0u);        // interior
    EXPECT_EQ(pixel(10, 10), 0u);      // outside
}

// A triangle cut by the near plane is drawn as a fan of pieces; wireframe draws what is left of
// its edges, not the diagonals between the pieces. On screen: A (0.8, 15.2) behind the eye,
// B (15.2, 15.2), C (0.8, 0.8); the cut runs from (0.8, 5.6) on CA to (10.4, 15.2) on AB.
TEST_F(RasterTest, WireframeOfAClippedTriangleDrawsNoDiagonals) {
    struct V {
        float x, y, z;
        DWORD c;
    } v[3] = {{-0.9f, -0.9f, -1.f, 0xffffffff},
              {0.9f, -0.9f, 0.5f, 0xffffffff},
              {-0.9f, 0.9f, 0.5f, 0xffffffff}};
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    clear();
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
    EXPECT_EQ(pixel(8, 8), 0xffffffu);   // BC
    EXPECT_EQ(pixel(1, 3), 0xffffffu);   // what is left of CA
    EXPECT_EQ(pixel(13, 15), 0xffffffu); // what is left of AB
    // The diagonals a fan of the four corners could have: C to the cut's end on AB, and B to
    // its end on CA; both cross the inside.
    EXPECT_EQ(pixel(6, 8), 0u);
    EXPECT_EQ(pixel(8, 10), 0u);
    EXPECT_EQ(pixel(7, 11), 0u); // inside
}

TEST_F(RasterTest, GouraudInterpolatesAndFlatTakesFirstVertex) {
    open(32, 4);
    clear();
    // A horizontal ramp of red from 0 at x = 0 to 255 at x = 31 (both pixel centres).
    TLVertex v[6] = {{0, 0, .5f, 1, 0xff000000},  {31, 0, .5f, 1, 0xffff0000},
                     {0, 4, .5f, 1, 0xff000000},  {31, 0, .5f, 1, 0xffff0000},
                     {31, 4, .5f, 1, 0xffff0000}, {0, 4, .5f, 1, 0xff000000}};
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetVertexShader(kTLFvf);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TLVertex));
    for (int x : {0, 8, 16, 30}) {
        int expected = (int)(255.f * x / 31.f + 0.5f);
        EXPECT_NEAR(red(pixel(x, 1)), expected, 1) << x;
    }
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    clear();
    dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(TLVertex));
    EXPECT_EQ(pixel(20, 0), 0u);        // first triangle: first vertex black
    EXPECT_EQ(pixel(20, 3), 0xff0000u); // second triangle: first vertex red
}

// A strip or fan stands for a list of triangles: a strip's odd triangles turned round so all
// keep its winding, a fan's around its first vertex; a flat triangle takes the colour of the
// first of its own vertices (for a fan, the first after the centre). Long draws go in pieces,
// so each draw is compared with its list drawn a few triangles at a time. The vertices walk
// at random over the target and a little past it, with back faces culled and flat shading, so
// a wrong turn, colour, centre, or a triangle lost or drawn twice at a piece's edge shows.
TEST_F(RasterTest, StripsFansAndLongListsDrawTheTrianglesTheyStandFor) {
    struct V {
        float x, y, z;
        DWORD color;
    };
    struct Case {
        D3DPRIMITIVETYPE type;
        UINT triangles;
        bool pretransformed;
    };
    const Case cases[] = {
        {D3DPT_TRIANGLESTRIP, 7, false},    {D3DPT_TRIANGLEFAN, 7, false},
        {D3DPT_TRIANGLESTRIP, 2501, false}, {D3DPT_TRIANGLEFAN, 2501, false},
        {D3DPT_TRIANGLESTRIP, 2501, true},  {D3DPT_TRIANGLEFAN, 2501, true},
        {D3DPT_TRIANGLELIST, 2501, false},
    };
    open(128, 128);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " x " << c.triangles << " pretransformed " << c.pretransformed);
        uint32_t seed = 12345;
        auto random = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (float)(seed >> 8) / 16777216.f;
        };
        // In clip space, with identity transforms. The fan's rim goes round its centre, now
        // and then backwards.
        std::vector<V> v(c.type == D3DPT_TRIANGLELIST ? 3 * c.triangles : c.triangles + 2);
        float x = 0.f, y = 0.f, angle = 0.f;
        for (size_t i = 0; i < v.size(); ++i) {
            if (c.type == D3DPT_TRIANGLEFAN && i > 0) {
                angle += 0.4f * random() - 0.1f;
                float radius = 0.2f + random();
                x = radius * std::cos(angle), y = radius * std::sin(angle);
            } else if (i > 0) {
                x = std::clamp(x + 0.3f * (random() - 0.5f), -1.1f, 1.1f);
                y = std::clamp(y + 0.3f * (random() - 0.5f), -1.1f, 1.1f);
            }
            // Dark enough that a few thousand added up do not saturate.
            v[i] = V{x, y, random(), 0xff000000u | ((DWORD)(random() * 16777215.f) & 0x030303u)};
        }
        std::vector<V> list;
        for (UINT p = 0; p < c.triangles; ++p) {
            UINT at[3] = {p, p + 1, p + 2};
            if (c.type == D3DPT_TRIANGLELIST) {
                at[0] = 3 * p, at[1] = 3 * p + 1, at[2] = 3 * p + 2;
            } else if (c.type == D3DPT_TRIANGLESTRIP && p % 2) {
                at[1] = p + 2, at[2] = p + 1;
            } else if (c.type == D3DPT_TRIANGLEFAN) {
                at[0] = p + 1, at[1] = p + 2, at[2] = 0;
            }
            for (UINT k : at) {
                list.push_back(v[k]);
            }
        }
        auto draw = [&](D3DPRIMITIVETYPE type, UINT triangles, const V* data) {
            if (!c.pretransformed) {
                ASSERT_EQ(dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE), D3D_OK);
                ASSERT_EQ(dev->DrawPrimitiveUP(type, triangles, data, sizeof(V)), D3D_OK);
                return;
            }
            UINT count = type == D3DPT_TRIANGLELIST ? 3 * triangles : triangles + 2;
            std::vector<TLVertex> tl;
            for (UINT i = 0; i < count; ++i) {
                tl.push_back(TLVertex{(data[i].x + 1.f) * 64.f, (1.f - data[i].y) * 64.f, data[i].z,
                                      1.f, data[i].color});
            }
            ASSERT_EQ(dev->SetVertexShader(kTLFvf), D3D_OK);
            ASSERT_EQ(dev->DrawPrimitiveUP(type, triangles, tl.data(), sizeof(TLVertex)), D3D_OK);
        };
        // Back faces culled, each triangle over those before it; then every triangle added in,
        // so that one drawn twice or left out shows too.
        for (bool additive : {false, true}) {
            dev->SetRenderState(D3DRS_CULLMODE, additive ? D3DCULL_NONE : D3DCULL_CCW);
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, additive);
            dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
            dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
            clear();
            draw(c.type, c.triangles, v.data());
            std::vector<uint32_t> whole = read();
            clear();
            for (UINT p = 0; p < c.triangles; p += 5) {
                draw(D3DPT_TRIANGLELIST, std::min(5u, c.triangles - p), list.data() + 3 * p);
            }
            std::vector<uint32_t> pieces = read();
            size_t differing = 0, drawn = 0;
            for (size_t i = 0; i < whole.size(); ++i) {
                differing += whole[i] != pieces[i];
                drawn += (whole[i] & 0xffffff) != 0;
            }
            EXPECT_EQ(differing, 0u) << "additive " << additive;
            EXPECT_GT(drawn, c.triangles > 100 ? whole.size() / 4 : 0u);
        }
    }
}

TEST_F(RasterTest, ClearFlagsTouchOnlyTheirBuffers) {
    // Colour red, depth 0.25, stencil 7 everywhere; then clear each part alone and probe.
    auto probe = [&](DWORD flags, uint32_t expectColor, bool depthCleared, bool stencilCleared) {
        ASSERT_EQ(dev->Clear(0, nullptr, 7, 0x00ff0000, 0.25f, 7), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, flags, 0x0000ff00, 1.f, 3), D3D_OK);
        EXPECT_EQ(pixel(1, 1), expectColor) << flags;
        // Depth: a quad at 0.5 passes only if the depth went back to 1.0.
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        rect(0, 0, 4, 4, 0xff0000ff, 0.5f);
        EXPECT_EQ(pixel(1, 1) == 0x0000ffu, depthCleared) << flags;
        // Stencil: a quad drawn where stencil == 3.
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->SetRenderState(D3DRS_STENCILREF, 3);
        rect(4, 0, 8, 4, 0xffffffff, 0.5f);
        EXPECT_EQ(pixel(5, 1) == 0xffffffu, stencilCleared) << flags;
        dev->SetRenderState(D3DRS_ZENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    };
    probe(D3DCLEAR_TARGET, 0x00ff00u, false, false);
    probe(D3DCLEAR_ZBUFFER, 0xff0000u, true, false);
    probe(D3DCLEAR_STENCIL, 0xff0000u, false, true);
    probe(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff0000u, true, true);
}

TEST_F(RasterTest, ClearRectanglesAndViewport) {
    clear();
    D3DRECT r = {2, 2, 5, 4};
    ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0x00ffffff, 1.f, 0), D3D_OK);
    EXPECT_EQ(pixel(2, 2), 0xffffffu);
    EXPECT_EQ(pixel(4, 3), 0xffffffu);
    EXPECT_EQ(pixel(5, 3), 0u);
    EXPECT_EQ(pixel(2, 4), 0u);

    clear();
    D3DVIEWPORT8 vp = {4, 4, 8, 8, 0.f, 1.f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    // A clear without rectangles clears the viewport only; draws are cut to it.
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00ff0000, 1.f, 0), D3D_OK);
    EXPECT_EQ(pixel(3, 3), 0u);
    EXPECT_EQ(pixel(4, 4), 0xff0000u);
    EXPECT_EQ(pixel(11, 11), 0xff0000u);
    EXPECT_EQ(pixel(12, 12), 0u);
    rect(0, 0, 16, 16, 0xff00ff00);
    EXPECT_EQ(pixel(3, 8), 0u);
    EXPECT_EQ(pixel(4, 8), 0x00ff00u);
    EXPECT_EQ(pixel(12, 8), 0u);
    D3DVIEWPORT8 bad = {10, 10, 8, 8, 0.f, 1.f};
    EXPECT_EQ(dev->SetViewport(&bad), D3DERR_INVALIDCALL);
}

// Untransformed geometry goes through the viewport mapping: clip (-1, 1) is the top-left
// pixel centre... of a 16 x 16 viewport at x = 0, y = 0; clip x maps to (x + 1) * 8.
TEST_F(RasterTest, ViewportMappingOfTransformedVertices) {
    clear();
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct V {
        float x, y, z;
        DWORD c;
    } v[6] = {{-0.5f, 0.5f, 0.5f, 0xffffffff},  {0.5f, 0.5f, 0.5f, 0xffffffff},
              {-0.5f, -0.5f, 0.5f, 0xffffffff}, {0.5f, 0.5f, 0.5f, 0xffffffff},
              {0.5f, -0.5f, 0.5f, 0xffffffff},  {-0.5f, -0.5f, 0.5f, 0xffffffff}};
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(V)), D3D_OK);
    // Screen square [4, 12) both ways.
    EXPECT_EQ(pixel(3, 8), 0u);
    EXPECT_EQ(pixel(4, 4), 0xffffffu);
    EXPECT_EQ(pixel(11, 11), 0xffffffu);
    EXPECT_EQ(pixel(12, 8), 0u);
    EXPECT_EQ(pixel(8, 12), 0u);
}

TEST_F(RasterTest, NearAndFarPlanesClip) {
    clear();
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    struct V {
        float x, y, z;
        DWORD c;
    };
    // Left half in front of the near plane (z < 0), right half beyond the far plane (z > 1):
    // z runs from -1 at x = -1 to 2 at x = 1, so only -1/3 < x < 1/3 survives.
    V v[6] = {{-1, 1, -1, 0xffffffff}, {1, 1, 2, 0xffffffff},  {-1, -1, -1, 0xffffffff},
              {1, 1, 2, 0xffffffff},   {1, -1, 2, 0xffffffff}, {-1, -1, -1, 0xffffffff}};
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(V)), D3D_OK);
    // Screen x = (x + 1) * 8: the survivors are 5.33 < sx < 10.67, pixels 6..10.
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(pixel(x, 8) != 0, x >= 6 && x <= 10) << x;
    }
    DeviceCounters c;
    ASSERT_EQ(GetDeviceCounters(dev, &c), D3D_OK);
    EXPECT_EQ(c.trianglesClipped, 2u);
}

// A draw whose vertices all lie beyond one plane is dropped before its vertices are lit; one
// vertex inside any of them, or the vertices beyond different planes, and it is drawn as ever.
TEST_F(RasterTest, DrawsWhollyBeyondOnePlaneAreDroppedAndOnlyThose) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct V {
        float x, y, z;
        DWORD c;
    };
    auto tri = [](float x, float y, float z, float size) {
        return std::vector<V>{
            {x, y, z, 0xffffffff}, {x + size, y, z, 0xffffffff}, {x, y - size, z, 0xffffffff}};
    };
    const float plane[4] = {1.f, 0.f, 0.f, 0.5f}; // world x >= -0.5
    struct Case {
        const char* name;
        std::vector<std::vector<V>> triangles;
        bool clipPlane;
        bool dropped;
        int litX, litY; // a pixel the draw lights, or -1
        bool wireframe = false;
    } cases[] = {
        {"left of the viewport",
         {tri(-3.f, 0.5f, 0.5f, 1.f), tri(-1.6f, 0.f, 0.5f, 0.4f)},
         false,
         true,
         -1,
         -1},
        {"above it", {tri(-0.5f, 2.f, 0.5f, 0.5f)}, false, true, -1, -1},
        {"in front of the near plane", {tri(-0.5f, 0.5f, -0.2f, 1.f)}, false, true, -1, -1},
        {"beyond the far plane", {tri(-0.5f, 0.5f, 1.5f, 1.f)}, false, true, -1, -1},
        {"behind the clip plane", {tri(-0.9f, 0.5f, 0.5f, 0.3f)}, true, true, -1, -1},
        // Screen x = (x + 1) * 8, y = (1 - y) * 8: the second triangle covers pixel (8, 5).
        {"one triangle in view",
         {tri(-3.f, 0.5f, 0.5f, 1.f), tri(0.f, 0.5f, 0.5f, 0.5f)},
         false,
         false,
         8,
         5},
        {"beyond different planes",
         {tri(-3.f, 0.5f, 0.5f, 1.f), tri(2.f, 0.5f, 0.5f, 1.f)},
         false,
         false,
         -1,
         -1},
        {"on and inside the clip plane", {tri(-0.5f, 0.5f, 0.5f, 1.f)}, true, false, 5, 5},
        // Column 0's centres lie on the viewport's left edge: an edge a hundredth of a pixel
        // to its left is drawn in that column.
        {"a hair left of the viewport, in wireframe",
         {{{-1.00125f, 0.5f, 0.5f, 0xffffffff},
           {-1.00125f, -0.5f, 0.5f, 0xffffffff},
           {-3.f, 0.f, 0.5f, 0xffffffff}}},
         false,
         false,
         0,
         6,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        ASSERT_EQ(dev->SetClipPlane(0, plane), D3D_OK);
        dev->SetRenderState(D3DRS_CLIPPLANEENABLE, c.clipPlane ? 1u : 0u);
        dev->SetRenderState(D3DRS_FILLMODE, c.wireframe ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
        std::vector<V> v;
        for (const auto& t : c.triangles) {
            v.insert(v.end(), t.begin(), t.end());
        }
        ASSERT_EQ(ResetDeviceCounters(dev), D3D_OK);
        ASSERT_EQ(
            dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)c.triangles.size(), v.data(), sizeof(V)),
            D3D_OK);
        DeviceCounters n;
        ASSERT_EQ(GetDeviceCounters(dev, &n), D3D_OK);
        if (c.dropped) {
            EXPECT_EQ(n.trianglesCulled, c.triangles.size());
            EXPECT_EQ(n.trianglesBinned + n.trianglesClipped, 0u);
        } else {
            EXPECT_LT(n.trianglesCulled, c.triangles.size());
        }
        auto px = read();
        size_t lit = 0;
        for (uint32_t p : px) {
            lit += (p & 0xffffff) != 0;
        }
        if (c.litX < 0) {
            EXPECT_EQ(lit, 0u);
        } else {
            EXPECT_EQ(px[(size_t)c.litY * width + c.litX] & 0xffffff, 0xffffffu);
        }
    }
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

} // namespace
} // namespace kelvarn::test
