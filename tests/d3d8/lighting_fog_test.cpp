// Fixed-function lighting, linear table fog and the user clip plane.
#include "tests/d3d8/d3d8_test_util.h"

#include <cmath>
#include <utility>
#include <vector>

namespace kelvarn::test {
namespace {

class LightingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        commonStates();
    }
    void commonStates() {
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_AMBIENT, 0);
        D3DMATERIAL8 m{};
        m.Diffuse = {1.f, 1.f, 1.f, 1.f};
        dev->SetMaterial(&m);
    }
    // The full-screen square at z = 0.5 in clip space (identity transforms), normal -Z.
    void quad(float nz = -1.f) {
        Vertex1 v[4] = {{-1, 1, .5f, 0, 0, nz, 0, 0},
                        {1, 1, .5f, 0, 0, nz, 1, 0},
                        {-1, -1, .5f, 0, 0, nz, 0, 1},
                        {1, -1, .5f, 0, 0, nz, 1, 1}};
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex1)), D3D_OK);
    }
    D3DLIGHT8 light(D3DLIGHTTYPE type) {
        D3DLIGHT8 l{};
        l.Type = type;
        l.Diffuse = {1.f, 0.5f, 0.25f, 1.f};
        l.Position = {0, 0, -1};
        l.Direction = {0, 0, 1};
        l.Range = 100.f;
        l.Attenuation0 = 1.f;
        l.Falloff = 1.f;
        return l;
    }
    void expectColor(double scale, const char* what) {
        uint32_t p = pixel(8, 8);
        EXPECT_NEAR(red(p), 255 * std::min(1.0, scale), 1.5) << what;
        EXPECT_NEAR(green(p), 255 * std::min(1.0, 0.5 * scale), 1.5) << what;
        EXPECT_NEAR(blue(p), 255 * std::min(1.0, 0.25 * scale), 1.5) << what;
    }
};

// The square's corners are at (+-1, +-1, 0.5): 2.0616 from the light at (0, 0, -1), in
// direction 1.5 / 2.0616 along +Z. All four corners get the same light, so the square is flat.
const double kDist = std::sqrt(1 + 1 + 1.5 * 1.5);
const double kCos = 1.5 / kDist;

TEST_F(LightingTest, DirectionalLight) {
    D3DLIGHT8 l = light(D3DLIGHT_DIRECTIONAL);
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    clear();
    quad();
    expectColor(1.0, "facing");
    // 60 degrees off the normal: N.L = 0.5.
    l.Direction = {0.f, std::sin(1.0471976f), std::cos(1.0471976f)};
    dev->SetLight(0, &l);
    clear();
    quad();
    expectColor(0.5, "oblique");
    // From behind: nothing.
    l.Direction = {0, 0, -1};
    dev->SetLight(0, &l);
    clear();
    quad();
    expectColor(0.0, "behind");
}

TEST_F(LightingTest, PointLightAttenuationAndRange) {
    D3DLIGHT8 l = light(D3DLIGHT_POINT);
    l.Attenuation0 = 0.f;
    l.Attenuation1 = 1.f;
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    clear();
    quad();
    expectColor(kCos / kDist, "linear attenuation");
    l.Attenuation1 = 0.f;
    l.Attenuation2 = 0.5f;
    dev->SetLight(0, &l);
    clear();
    quad();
    expectColor(kCos / (0.5 * kDist * kDist), "quadratic attenuation");
    l.Range = 2.f; // corners are 2.06 away
    dev->SetLight(0, &l);
    clear();
    quad();
    expectColor(0.0, "out of range");
}

// A draw leaves out the lights that reach none of its vertices: the picture must be the one of
// the same triangles drawn one at a time (too few vertices for the test), for lights that reach
// part of the draw, that end just short of its nearest vertex, and that are far away.
TEST_F(LightingTest, LightsOutOfReachOfAWholeDrawChangeNothing) {
    open(64, 64);
    commonStates();
    std::vector<Vertex1> grid;
    const int n = 10;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            float x0 = -1 + 2.f * i / n, x1 = -1 + 2.f * (i + 1) / n;
            float y0 = -1 + 2.f * j / n, y1 = -1 + 2.f * (j + 1) / n;
            for (auto [x, y] :
                 {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}}) {
                grid.push_back({x, y, .5f, 0, 0, -1, 0, 0});
            }
        }
    }
    D3DLIGHT8 part = light(D3DLIGHT_POINT), short_ = light(D3DLIGHT_POINT),
              far = light(D3DLIGHT_SPOT);
    part.Position = {-1, -1, 0}; // reaches the grid's lower left corner only
    part.Range = 0.9f;
    short_.Position = {0, 0, -1}; // nearest vertex (0, 0, 0.5) is 1.5 away
    short_.Range = 1.4995f;
    short_.Diffuse = {0.f, 1.f, 0.f, 1.f};
    far.Position = {0, 0, -50};
    far.Range = 10.f;
    far.Phi = far.Theta = 3.f;
    far.Diffuse = {0.f, 0.f, 1.f, 1.f};
    const D3DLIGHT8* lights[] = {&part, &short_, &far};
    for (DWORD k = 0; k < 3; ++k) {
        dev->SetLight(k, lights[k]);
        dev->LightEnable(k, TRUE);
    }
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    clear();
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, (UINT)grid.size() / 3, grid.data(),
                                   sizeof(Vertex1)),
              D3D_OK);
    std::vector<uint32_t> whole = read();
    clear();
    for (size_t t = 0; t < grid.size(); t += 3) {
        dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, &grid[t], sizeof(Vertex1));
    }
    std::vector<uint32_t> single = read();
    ASSERT_EQ(whole.size(), single.size());
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        differing += whole[i] != single[i];
        lit += (whole[i] & 0xffffff) != 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 0u);               // the near light reaches part of the grid
    EXPECT_LT(lit, whole.size() / 2); // and only part
}

TEST_F(LightingTest, SpotLightConeAndFalloff) {
    D3DLIGHT8 l = light(D3DLIGHT_SPOT);
    const double cornerAngle = std::acos(kCos); // 43.3 degrees off the spot axis
    struct Case {
        double theta, phi, falloff, expected;
    } cases[] = {
        {100, 120, 1, 1.0}, // inside the inner cone
        {30, 60, 1, 0.0},   // outside the outer cone
        {60, 120, 1, (kCos - std::cos(M_PI / 3)) / (std::cos(M_PI / 6) - std::cos(M_PI / 3))},
        {60, 120, 2, std::pow((kCos - 0.5) / (std::cos(M_PI / 6) - 0.5), 2)},
    };
    (void)cornerAngle;
    dev->LightEnable(0, TRUE);
    for (const Case& c : cases) {
        l.Theta = (float)(c.theta * M_PI / 180);
        l.Phi = (float)(c.phi * M_PI / 180);
        l.Falloff = (float)c.falloff;
        dev->SetLight(0, &l);
        clear();
        quad();
        expectColor(c.expected * kCos, "spot");
    }
}

TEST_F(LightingTest, AmbientEmissiveAndWorldNormals) {
    dev->SetRenderState(D3DRS_AMBIENT, 0x00404040);
    D3DMATERIAL8 m{};
    m.Ambient = {1.f, 1.f, 1.f, 1.f};
    m.Emissive = {0.25f, 0.f, 0.f, 0.f};
    m.Diffuse = {1.f, 1.f, 1.f, 1.f};
    dev->SetMaterial(&m);
    clear();
    quad();
    uint32_t p = pixel(8, 8);
    EXPECT_NEAR(red(p), 64 + 64, 1);
    EXPECT_NEAR(green(p), 64, 1);

    // A directional light facing the square; the world matrix turns the normal round
    // (a half turn about Y maps -Z to +Z), so the square goes dark but for the ambient part.
    D3DLIGHT8 l = light(D3DLIGHT_DIRECTIONAL);
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    D3DMATRIX world = identityMatrix();
    world._11 = -1.f;
    world._33 = -1.f;
    world._43 = 1.f; // back to z = 0.5
    dev->SetTransform(D3DTS_WORLD, &world);
    clear();
    quad();
    p = pixel(8, 8);
    EXPECT_NEAR(red(p), 128, 1);
    EXPECT_NEAR(blue(p), 64, 1);
    // Lighting off: vertex colour white (no diffuse in the format).
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    clear();
    quad();
    EXPECT_EQ(pixel(8, 8), 0xffffffu);
}

// Specular light alone (no diffuse material): a square with normal +Z and the viewer at
// infinity along +Z (no local viewer, so every vertex sees the same highlight), under a
// directional light from (0, 0.6, 0.8). The half vector is (0, 0.6, 1.8) normalised, at cos
// 0.9487 from the normal; the highlight is that to the material's power.
TEST_F(LightingTest, SpecularHighlight) {
    dev->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    D3DLIGHT8 l = light(D3DLIGHT_DIRECTIONAL);
    l.Direction = {0.f, -0.6f, -0.8f};
    l.Diffuse = {1.f, 1.f, 1.f, 1.f};
    l.Specular = {1.f, 0.5f, 0.25f, 1.f};
    dev->SetLight(0, &l);
    dev->LightEnable(0, TRUE);
    dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    const double nh = 1.8 / std::sqrt(0.6 * 0.6 + 1.8 * 1.8);
    for (float power : {0.f, 1.f, 10.f}) {
        D3DMATERIAL8 m{};
        m.Specular = {1.f, 1.f, 1.f, 1.f};
        m.Power = power;
        dev->SetMaterial(&m);
        clear();
        quad(1.f);
        expectColor(power > 0 ? std::pow(nh, power) : 1.0, "specular");
    }
    // Lit from behind the square: no highlight, though the half vector makes a cosine of 0.316
    // with the normal.
    D3DMATERIAL8 m{};
    m.Specular = {1.f, 1.f, 1.f, 1.f};
    m.Power = 1.f;
    dev->SetMaterial(&m);
    l.Direction = {0.f, -0.6f, 0.8f};
    dev->SetLight(0, &l);
    clear();
    quad(1.f);
    expectColor(0.0, "from behind");
}

// The vertices' specular colour is added only while SPECULARENABLE is on, and a change between
// two draws of a frame applies to the second.
TEST_F(LightingTest, SpecularEnableChangedBetweenDrawsOfAFrame) {
    struct V {
        float x, y, z, rhw;
        DWORD diffuse, specular;
    };
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    ASSERT_EQ(dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR), D3D_OK);
    auto band = [&](float x0, float x1) { // dark red, with blue specular
        const DWORD d = 0xff400000, sp = 0x000000c0;
        V v[4] = {{x0, 0, .5f, 1, d, sp},
                  {x1, 0, .5f, 1, d, sp},
                  {x0, 16, .5f, 1, d, sp},
                  {x1, 16, .5f, 1, d, sp}};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    };
    for (BOOL first : {FALSE, TRUE}) {
        clear();
        dev->SetRenderState(D3DRS_SPECULARENABLE, first);
        band(0, 8);
        dev->SetRenderState(D3DRS_SPECULARENABLE, !first);
        band(8, 16);
        EXPECT_EQ(pixel(3, 8), first ? 0x4000c0u : 0x400000u) << "first band, on " << first;
        EXPECT_EQ(pixel(12, 8), first ? 0x400000u : 0x4000c0u) << "second band, on " << !first;
    }
}

TEST_F(LightingTest, LightIndicesAreChecked) {
    D3DLIGHT8 l = light(D3DLIGHT_POINT);
    EXPECT_EQ(dev->SetLight(0, &l), D3D_OK);
    EXPECT_EQ(dev->SetLight(100000, &l), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->LightEnable(100000, TRUE), D3DERR_INVALIDCALL);
    D3DLIGHT8 out{};
    EXPECT_EQ(dev->GetLight(5, &out), D3DERR_INVALIDCALL); // never set
    EXPECT_EQ(dev->GetLight(0, &out), D3D_OK);
    EXPECT_EQ(out.Type, D3DLIGHT_POINT);
    l.Type = (D3DLIGHTTYPE)7;
    EXPECT_EQ(dev->SetLight(1, &l), D3DERR_INVALIDCALL);
    // Enabling a light never set gives a white directional light along +Z.
    EXPECT_EQ(dev->LightEnable(9, TRUE), D3D_OK);
    ASSERT_EQ(dev->GetLight(9, &out), D3D_OK);
    EXPECT_EQ(out.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(out.Direction.z, 1.f);
}

using FogTest = DeviceTest;

// Linear fog from 10 to 20 towards blue; a red square at eye depth d has a fraction
// (20 - d) / 10 of its own colour, clamped to 0..1.
TEST_F(FogTest, LinearTableFogOnEyeDepth) {
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0x000000ff);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGSTART, bits(10.f));
    dev->SetRenderState(D3DRS_FOGEND, bits(20.f));
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct Case {
        float depth;
        double f;
    } cases[] = {{5, 1}, {10, 1}, {12.5f, 0.75}, {15, 0.5}, {20, 0}, {40, 0}};
    for (const Case& c : cases) {
        clear();
        TLVertex v[4] = {{0, 0, .5f, 1 / c.depth, 0xffff0000},
                         {16, 0, .5f, 1 / c.depth, 0xffff0000},
                         {0, 16, .5f, 1 / c.depth, 0xffff0000},
                         {16, 16, .5f, 1 / c.depth, 0xffff0000}};
        dev->SetVertexShader(kTLFvf);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
        uint32_t p = pixel(8, 8);
        EXPECT_NEAR(red(p), 255 * c.f, 1) << c.depth;
        EXPECT_NEAR(blue(p), 255 * (1 - c.f), 1) << c.depth;
    }
    // Through a right-handed perspective projection: w is the distance in front of the eye.
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DMATRIX proj{};
    proj._11 = proj._22 = 1.f;
    proj._33 = -1.f;
    proj._34 = -1.f;
    proj._43 = -1.f;
    dev->SetTransform(D3DTS_PROJECTION, &proj);
    struct V {
        float x, y, z;
        DWORD c;
    } v[4] = {{-20, 20, -15, 0xffff0000},
              {20, 20, -15, 0xffff0000},
              {-20, -20, -15, 0xffff0000},
              {20, -20, -15, 0xffff0000}};
    clear();
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    EXPECT_NEAR(red(pixel(8, 8)), 128, 1);
    EXPECT_NEAR(blue(pixel(8, 8)), 128, 1);
}

// Plane 0 keeps the points where a x + b y + c z + d >= 0 in world space.
// Beyond the fog's end, or so near it that the fog's share rounds to all, a pixel is the fog
// colour itself in every span routine: a black square at eye depths 20 and 40, fog from 10 to
// 20 in grey.
TEST_F(FogTest, PixelsWhollyInTheFogAreTheFogColour) {
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0x00909090);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    dev->SetRenderState(D3DRS_FOGSTART, bits(10.f));
    dev->SetRenderState(D3DRS_FOGEND, bits(20.f));
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DTexture8* black = solidTexture(4, 4, 0xff000000);
    IDirect3DTexture8* white = solidTexture(4, 4, 0xffffffff);
    struct Case {
        const char* routine;
        IDirect3DTexture8 *stage0, *stage1;
        DWORD op0, filter;
    } cases[] = {{"packed", nullptr, nullptr, D3DTOP_MODULATE, D3DTEXF_POINT},
                 {"packed rows", black, nullptr, D3DTOP_MODULATE, D3DTEXF_LINEAR},
                 {"float", black, nullptr, D3DTOP_ADDSIGNED, D3DTEXF_POINT},
                 {"world", black, white, D3DTOP_SELECTARG1, D3DTEXF_POINT},
                 {"world rows", black, white, D3DTOP_SELECTARG1, D3DTEXF_LINEAR}};
    for (const Case& c : cases) {
        dev->SetTexture(0, c.stage0);
        dev->SetTexture(1, c.stage1);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, c.op0);
        for (DWORD s : {0u, 1u}) {
            dev->SetTextureStageState(s, D3DTSS_MINFILTER, c.filter);
            dev->SetTextureStageState(s, D3DTSS_MAGFILTER, c.filter);
        }
        for (float depth : {20.f, 40.f}) {
            clear();
            const DWORD k = 0xff000000;
            TLVertex v[4] = {{0, 0, .5f, 1 / depth, k},
                             {16, 0, .5f, 1 / depth, k},
                             {0, 16, .5f, 1 / depth, k},
                             {16, 16, .5f, 1 / depth, k}};
            dev->SetVertexShader(kTLFvf);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
            EXPECT_EQ(pixel(8, 8), 0x909090u) << c.routine << " at " << depth;
        }
    }
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    black->Release();
    white->Release();
}

TEST_F(FogTest, UserClipPlaneInWorldSpace) {
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct V {
        float x, y, z;
        DWORD c;
    } v[4] = {{-1, 1, .5f, 0xffffffff},
              {1, 1, .5f, 0xffffffff},
              {-1, -1, .5f, 0xffffffff},
              {1, -1, .5f, 0xffffffff}};
    const float plane[4] = {1.f, 0.f, 0.f, -0.25f}; // world x >= 0.25
    ASSERT_EQ(dev->SetClipPlane(0, plane), D3D_OK);
    EXPECT_EQ(dev->SetClipPlane(6, plane), D3DERR_INVALIDCALL);
    dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct Case {
        DWORD enable;
        float worldShift;
        int firstLit; // first lit column of a row
    } cases[] = {
        {0, 0.f, 0},
        {1, 0.f, 10}, // screen x = (x + 1) * 8 = 10 at world x = 0.25
        // The square moved left by 0.5 still starts at world 0.25 (object 0.75); a plane taken
        // in object space would start it at screen 6.
        {1, -0.5f, 10},
    };
    for (const Case& c : cases) {
        dev->SetRenderState(D3DRS_CLIPPLANEENABLE, c.enable);
        D3DMATRIX world = identityMatrix();
        world._41 = c.worldShift;
        dev->SetTransform(D3DTS_WORLD, &world);
        clear();
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
        int first = -1;
        for (int x = 0; x < 16 && first < 0; ++x) {
            if (pixel(x, 8)) {
                first = x;
            }
        }
        EXPECT_EQ(first, c.firstLit) << c.enable << " " << c.worldShift;
    }
}

} // namespace
} // namespace kelvarn::test
