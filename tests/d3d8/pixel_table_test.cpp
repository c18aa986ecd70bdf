// The device's pixel conventions and features as one table, run on both devices: each row draws
// a small scene and names pixels with the values the platform's rules give. The software device
// must give them exactly. The OpenGL device must give them within the row's tolerance, and its
// whole frame must match the software device's within it too, but for at most `edges` pixels
// where the row says why the two may rasterise a pixel differently. OpenGL rows are skipped with
// the reason where no OpenGL driver is found (CI runs them on Mesa's llvmpipe).
#include "tests/d3d8/d3d8_test_util.h"

#include "platform/d3dx/dxtrace.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kelvarn::test {
namespace {

struct Probe {
    int x, y;
    uint32_t rgb;
};

class Scene;

struct PixelCase {
    const char* name;
    UINT width, height;
    void (*draw)(Scene&);
    std::vector<Probe> probes;
    int tolerance;        // per channel, OpenGL only (software: exact)
    int edges = 0;        // OpenGL only: frame pixels that may differ beyond the tolerance
    const char* why = ""; // where OpenGL may differ, and why
};

// The device a row draws on, with the helpers rows draw with.
class Scene {
public:
    explicit Scene(IDirect3DDevice8* d) : dev(d) {}
    ~Scene() {
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
        dev->SetTexture(2, nullptr);
        dev->SetStreamSource(0, nullptr, 0);
        for (IUnknown* r : owned_) {
            r->Release();
        }
    }

    void rs(D3DRENDERSTATETYPE state, DWORD value) { dev->SetRenderState(state, value); }
    void tss(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        dev->SetTextureStageState(stage, type, value);
    }
    void clear(DWORD color, float z = 1.f, DWORD stencil = 0, DWORD flags = 7,
               const D3DRECT* rect = nullptr) {
        dev->Clear(rect ? 1 : 0, rect, flags, color, z, stencil);
    }
    // A pretransformed rectangle [x0, x1) x [y0, y1) at depth z, texture coordinates u0..u1,
    // v0..v1 across it.
    void rect(float x0, float y0, float x1, float y1, DWORD color, float z = 0.5f, float u0 = 0,
              float v0 = 0, float u1 = 1, float v1 = 1) {
        TLVertex v[4] = {{x0, y0, z, 1, color, u0, v0},
                         {x1, y0, z, 1, color, u1, v0},
                         {x0, y1, z, 1, color, u0, v1},
                         {x1, y1, z, 1, color, u1, v1}};
        dev->SetVertexShader(kTLFvf);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
    }
    // A rectangle in clip space (identity transforms unless a row sets them), normal nz, one
    // coordinate pair 0..1.
    void quad(float x0, float y0, float x1, float y1, float z = 0.5f, float nz = -1.f) {
        Vertex1 v[4] = {{x0, y1, z, 0, 0, nz, 0, 0},
                        {x1, y1, z, 0, 0, nz, 1, 0},
                        {x0, y0, z, 0, 0, nz, 0, 1},
                        {x1, y0, z, 0, 0, nz, 1, 1}};
        dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex1));
    }
    IDirect3DTexture8* texture(UINT w, UINT h, UINT levels, D3DFORMAT format,
                               uint32_t (*texel)(UINT x, UINT y)) {
        IDirect3DTexture8* t = nullptr;
        EXPECT_EQ(dev->CreateTexture(w, h, levels, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
        owned_.push_back(t);
        fill(t, 0, texel);
        return t;
    }
    static void fill(IDirect3DTexture8* t, UINT level, uint32_t (*texel)(UINT, UINT)) {
        FillLevel(t, texel, level);
    }
    IDirect3DVertexBuffer8* buffer(const void* data, UINT size, DWORD fvf) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(dev->CreateVertexBuffer(size, 0, fvf, D3DPOOL_MANAGED, &vb), D3D_OK);
        owned_.push_back(vb);
        write(vb, data, size);
        return vb;
    }
    static void write(IDirect3DVertexBuffer8* vb, const void* data, UINT size) {
        BYTE* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, data, size);
        vb->Unlock();
    }
    void light(DWORD index, const D3DLIGHT8& l) {
        dev->SetLight(index, &l);
        dev->LightEnable(index, TRUE);
    }
    void material(D3DCOLORVALUE diffuse, D3DCOLORVALUE ambient = {}, D3DCOLORVALUE emissive = {},
                  D3DCOLORVALUE specular = {}, float power = 0.f) {
        D3DMATERIAL8 m{};
        m.Diffuse = diffuse;
        m.Ambient = ambient;
        m.Emissive = emissive;
        m.Specular = specular;
        m.Power = power;
        dev->SetMaterial(&m);
    }

    IDirect3DDevice8* dev;

private:
    std::vector<IUnknown*> owned_;
};

constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kWhite = 0xffffff;
constexpr DWORD kOpaque = 0xff000000;

uint32_t rgb(double r, double g, double b) {
    auto c = [](double v) { return (uint32_t)std::lround(std::clamp(v, 0.0, 1.0) * 255.0); };
    return c(r) << 16 | c(g) << 8 | c(b);
}

// ---- rows ----------------------------------------------------------------------------------

void drawPixelCentres(Scene& s) {
    s.clear(0);
    s.rect(4, 4, 12, 10, kOpaque | kWhite);
    s.rect(20.5f, 4, 24.5f, 10, kOpaque | kWhite); // covers the centres 21 to 24
}

void drawTransformedMapping(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_LIGHTING, FALSE);
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    s.quad(-1, 0, 0, 1); // the top left quarter: columns and rows 0 to 15
    // Edges half way between pixel centres, at x = 4.5 and 8.5: columns 5 to 8, rows 24 to 31.
    s.quad(-1 + 4.5f / 16, -1, -1 + 8.5f / 16, -0.5f);
    D3DVIEWPORT8 vp{20, 8, 8, 16, 0.f, 1.f};
    s.dev->SetViewport(&vp);
    s.quad(-1, -1, 1, 1); // the whole viewport: columns 20 to 27, rows 8 to 23
}

void drawDepth(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_ZENABLE, TRUE);
    s.rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    s.rect(0, 0, 32, 32, kOpaque | kRed, 0.5f);
    s.rect(0, 0, 8, 32, kOpaque | kGreen, 0.7f);  // behind: hidden
    s.rect(8, 0, 16, 32, kOpaque | kGreen, 0.5f); // level: LESSEQUAL passes
    s.rs(D3DRS_ZWRITEENABLE, FALSE);
    s.rect(16, 0, 32, 32, kOpaque | kBlue, 0.3f); // in front, but leaves the depth
    s.rs(D3DRS_ZWRITEENABLE, TRUE);
    s.rect(24, 0, 32, 32, kOpaque | kWhite, 0.4f); // behind the blue, in front of the red
    s.rs(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    s.rect(0, 16, 4, 32, kOpaque | kWhite, 0.9f);
    s.rs(D3DRS_ZFUNC, D3DCMP_GREATER);
    s.rect(4, 16, 8, 32, kOpaque | kBlue, 0.6f); // greater than 0.5: drawn
}

void drawDepthRange(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_LIGHTING, FALSE);
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DVIEWPORT8 vp{0, 0, 32, 32, 0.5f, 1.f};
    s.dev->SetViewport(&vp);
    s.quad(-1, -1, 1, 1, 0.f); // depth 0.5 in the buffer
    s.rs(D3DRS_ZFUNC, D3DCMP_LESS);
    s.rect(0, 0, 16, 32, kOpaque | kGreen, 0.4f); // pretransformed depth as given: in front
    s.rect(16, 0, 32, 32, kOpaque | kRed, 0.6f);  // behind
}

void drawCulling(Scene& s) {
    s.clear(0);
    // Clockwise on screen, rows down.
    auto tri = [&](float x, DWORD color) {
        TLVertex v[3] = {{x, 0, .5f, 1, color}, {x + 10, 0, .5f, 1, color}, {x, 20, .5f, 1, color}};
        s.dev->SetVertexShader(kTLFvf);
        s.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex));
    };
    s.rs(D3DRS_CULLMODE, D3DCULL_CCW);
    tri(0, kOpaque | kRed); // kept
    s.rs(D3DRS_CULLMODE, D3DCULL_CW);
    tri(11, kOpaque | kGreen); // culled
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    tri(22, kOpaque | kBlue);
}

// Each band starts with the stencil value `from`, runs the operation with reference 7, and is
// then painted white where the stencil equals `to`.
struct StencilBand {
    DWORD op;
    uint8_t from, to;
};
constexpr StencilBand kStencilBands[] = {
    {D3DSTENCILOP_KEEP, 1, 1},        {D3DSTENCILOP_ZERO, 1, 0},    {D3DSTENCILOP_REPLACE, 1, 7},
    {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_INVERT, 1, 254},
    {D3DSTENCILOP_INCR, 255, 0},      {D3DSTENCILOP_DECR, 0, 255},
};

void drawStencilOperations(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_STENCILENABLE, TRUE);
    s.rs(D3DRS_STENCILREF, 7);
    for (int i = 0; i < 8; ++i) {
        const StencilBand& b = kStencilBands[i];
        D3DRECT r{i * 4, 0, i * 4 + 4, 32};
        s.clear(0, 1.f, b.from, D3DCLEAR_STENCIL, &r);
        s.rs(D3DRS_COLORWRITEENABLE, 0);
        s.rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        s.rs(D3DRS_STENCILPASS, b.op);
        s.rect((float)i * 4, 0, (float)i * 4 + 4, 32, kOpaque);
        s.rs(D3DRS_COLORWRITEENABLE, 0xf);
        s.rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        s.rs(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        s.rs(D3DRS_STENCILREF, b.to);
        s.rect((float)i * 4, 0, (float)i * 4 + 4, 32, kOpaque | kWhite);
        s.rs(D3DRS_STENCILREF, 7);
    }
}

void drawStencilFailMasks(Scene& s) {
    s.clear(0, 0.5f, 0);
    s.rs(D3DRS_STENCILENABLE, TRUE);
    s.rs(D3DRS_COLORWRITEENABLE, 0);
    // Rows 0-7: the stencil test fails, its operation writes the reference.
    s.rs(D3DRS_STENCILFUNC, D3DCMP_NEVER);
    s.rs(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
    s.rs(D3DRS_STENCILREF, 3);
    s.rect(0, 0, 32, 8, kOpaque);
    // Rows 8-15: the depth test fails (0.9 behind 0.5).
    s.rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    s.rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    s.rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    s.rect(0, 8, 32, 16, kOpaque, 0.9f);
    // Rows 16-23: the write mask keeps the high bits: 0xff & 0x0f.
    s.rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    s.rs(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    s.rs(D3DRS_STENCILREF, 0xff);
    s.rs(D3DRS_STENCILWRITEMASK, 0x0f);
    s.rect(0, 16, 32, 24, kOpaque, 0.1f);
    s.rs(D3DRS_STENCILWRITEMASK, 0xff);
    s.rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    s.rs(D3DRS_COLORWRITEENABLE, 0xf);
    s.rs(D3DRS_ZENABLE, FALSE);
    s.rs(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    s.rs(D3DRS_STENCILREF, 3);
    s.rect(0, 0, 16, 16, kOpaque | kWhite); // rows 0-15 hold 3
    // The read mask: 0x1f & 0x0f equals the stored 0x0f & 0x0f.
    s.rs(D3DRS_STENCILREF, 0x1f);
    s.rs(D3DRS_STENCILMASK, 0x0f);
    s.rect(0, 16, 16, 24, kOpaque | kGreen);
    s.rs(D3DRS_STENCILMASK, 0xff);
    s.rect(16, 16, 32, 24, kOpaque | kRed); // 0x1f is not 0x0f
}

// The mirror pass: mark with INCR, draw inside the mark only, clear the stencil alone.
void drawMirrorMarking(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_STENCILENABLE, TRUE);
    s.rs(D3DRS_STENCILREF, 1);
    s.rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    s.rs(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    s.rect(8, 8, 24, 24, kOpaque | kBlue);
    s.rs(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    s.rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    s.rect(0, 0, 16, 32, kOpaque | kGreen);
    s.clear(0x00ff00ff, 0.f, 0, D3DCLEAR_STENCIL); // colour and depth stay
    s.rect(16, 0, 32, 32, kOpaque | kRed);         // no mark left: nothing
}

void drawClearRects(Scene& s) {
    s.clear(0);
    D3DVIEWPORT8 vp{4, 4, 24, 24, 0.f, 1.f};
    s.dev->SetViewport(&vp);
    s.clear(0x00ff0000, 1.f, 0, D3DCLEAR_TARGET);
    D3DRECT r{0, 0, 10, 10};
    s.clear(0x0000ff00, 1.f, 0, D3DCLEAR_TARGET, &r); // cut to the viewport: 4..9
}

void drawAdditiveBlend(Scene& s) {
    s.clear(0x00643200 | 200); // 100, 50, 200
    s.rs(D3DRS_ALPHABLENDENABLE, TRUE);
    s.rs(D3DRS_SRCBLEND, D3DBLEND_SRCCOLOR);
    s.rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    s.rect(0, 0, 16, 32, kOpaque | 0x8040ff);
    s.rs(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
    s.rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    s.rect(16, 0, 32, 32, kOpaque | 0x8040ff);
}

void drawAlphaBlend(Scene& s) {
    s.clear(0x000000ff);
    s.rs(D3DRS_ALPHABLENDENABLE, TRUE);
    s.rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    s.rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    s.rect(0, 0, 8, 32, 0x80ff0000);
    s.rs(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA); // sets the destination's factor too
    s.rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    s.rect(8, 0, 16, 32, 0x80ff0000);
    // The back buffer has no alpha: it reads 1.
    s.rs(D3DRS_SRCBLEND, D3DBLEND_DESTALPHA);
    s.rs(D3DRS_DESTBLEND, D3DBLEND_INVDESTALPHA);
    s.rect(16, 0, 24, 32, 0x10ff0000);
    s.rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHASAT);
    s.rs(D3DRS_DESTBLEND, D3DBLEND_ONE);
    s.rect(24, 0, 32, 32, 0x80ff0000);
}

void drawAlphaTest(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_ALPHATESTENABLE, TRUE);
    struct Band {
        DWORD func, ref;
    } bands[] = {{D3DCMP_GREATER, 128},  {D3DCMP_GREATER, 127},      {D3DCMP_EQUAL, 128},
                 {D3DCMP_LESS, 128},     {D3DCMP_GREATEREQUAL, 128}, {D3DCMP_NEVER, 0},
                 {D3DCMP_NOTEQUAL, 128}, {D3DCMP_ALWAYS, 0}};
    for (int i = 0; i < 8; ++i) {
        s.rs(D3DRS_ALPHAFUNC, bands[i].func);
        s.rs(D3DRS_ALPHAREF, bands[i].ref);
        s.rect((float)i * 4, 0, (float)i * 4 + 4, 32, 0x80ffffff);
    }
}

// Texture T = a 128, r 128, g 64, b 32; diffuse D = a 255, r 64, g 128, b 255; factor F.
constexpr uint32_t kT = 0x80804020, kD = 0xff4080ff, kF = 0x40102030;
struct OpBand {
    DWORD op, arg1, arg2;
};
constexpr OpBand kOpBands[] = {
    {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_ADDSIGNED, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_SUBTRACT, D3DTA_DIFFUSE, D3DTA_TEXTURE},
    {D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_BLENDDIFFUSEALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR},
    {D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE},
    {D3DTOP_BLENDCURRENTALPHA, D3DTA_TEXTURE, D3DTA_TFACTOR},
    {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, D3DTA_DIFFUSE},
    {D3DTOP_SELECTARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE, D3DTA_DIFFUSE},
    {D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR},
    {D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT},
};

void drawStageOperations(Scene& s) {
    s.clear(0);
    IDirect3DTexture8* t = s.texture(4, 4, 1, D3DFMT_A8R8G8B8, [](UINT, UINT) { return kT; });
    s.dev->SetTexture(0, t);
    s.rs(D3DRS_TEXTUREFACTOR, kF);
    for (int i = 0; i < (int)std::size(kOpBands); ++i) {
        s.tss(0, D3DTSS_COLOROP, kOpBands[i].op);
        s.tss(0, D3DTSS_COLORARG1, kOpBands[i].arg1);
        s.tss(0, D3DTSS_COLORARG2, kOpBands[i].arg2);
        s.rect((float)i * 4, 0, (float)i * 4 + 4, 8, kD);
    }
}

int ch(uint32_t c, int i) {
    return (int)((c >> (16 - 8 * i)) & 0xff);
}

// The software device's 8-bit arithmetic, as the platform's fixed-function stages do it: a
// product is rounded to 8 bits at once, sums saturate.
int mul8(int a, int b) {
    return (int)std::lround(a * b / 255.0);
}

std::vector<Probe> stageOperationProbes() {
    std::vector<Probe> probes;
    const int ta = 128, fa = 0x40, da = 255;
    for (int i = 0; i < (int)std::size(kOpBands); ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            int t = ch(kT, c), d = ch(kD, c), f = ch(kF, c);
            auto blend = [](int a, int b, int w) {
                return std::min(255, mul8(a, w) + mul8(b, 255 - w));
            };
            int v;
            switch (i) {
            case 0:
                v = mul8(t, d);
                break;
            case 1:
                v = std::min(255, 2 * mul8(t, d));
                break;
            case 2:
                v = std::min(255, 4 * mul8(t, d));
                break;
            case 3:
                v = std::min(255, t + d);
                break;
            case 4: {
                // Every 8-bit sum less a half lies on a half: it rounds as the float sum does.
                float x = std::clamp(t / 255.f + d / 255.f - 0.5f, 0.f, 1.f);
                v = (int)(x * 255.f + 0.5f);
                break;
            }
            case 5:
                v = std::max(0, d - t);
                break;
            case 6:
                v = blend(t, d, ta);
                break;
            case 7:
                v = blend(t, f, da);
                break;
            case 8:
                v = blend(t, d, fa);
                break;
            case 9:
                v = blend(t, f, da);
                break; // the current alpha is the diffuse one
            case 10:
                v = 255 - t;
                break;
            case 11:
                v = ta;
                break;
            case 12:
                v = f;
                break;
            default:
                v = mul8(t, d);
                break;
            }
            out |= (uint32_t)v << (16 - 8 * c);
        }
        probes.push_back({i * 4 + 1, 4, out});
    }
    return probes;
}

// The mirror's surface: alpha = texture alpha x factor alpha, blended over the reflection.
void drawAlphaOperationBlend(Scene& s) {
    s.clear(0x000000ff);
    IDirect3DTexture8* t =
        s.texture(4, 4, 1, D3DFMT_A8R8G8B8, [](UINT, UINT) { return 0x80ff0000u; });
    s.dev->SetTexture(0, t);
    s.tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s.tss(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    s.tss(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    s.tss(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    s.rs(D3DRS_TEXTUREFACTOR, 0x96ffffff);
    s.rs(D3DRS_ALPHABLENDENABLE, TRUE);
    s.rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    s.rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    s.rect(0, 0, 32, 32, kOpaque | kWhite);
}

// Point sampling picks the texel a coordinate falls in; a coordinate exactly on a texel's edge
// may fall either way in another device's arithmetic, so rows move theirs off the edges.
constexpr float kOff = 1.f / 64;

// Stage 0 selects its texture, stage 1 has none (it passes its input on), stage 2 modulates by
// its own texture through coordinate set 1, which the vertex lacks (set 0 is read). An
// X8R8G8B8 texture's alpha reads 255 (the alpha test lets it through).
void drawStageChain(Scene& s) {
    s.clear(0);
    IDirect3DTexture8* a = s.texture(2, 2, 1, D3DFMT_A8R8G8B8,
                                     [](UINT x, UINT) { return x ? 0xffff8040u : 0xff80ff80u; });
    IDirect3DTexture8* b = s.texture(2, 2, 1, D3DFMT_X8R8G8B8,
                                     [](UINT, UINT y) { return y ? 0x00808080u : 0x00ffffffu; });
    s.dev->SetTexture(0, a);
    s.dev->SetTexture(2, b);
    s.tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s.tss(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    s.tss(1, D3DTSS_COLOROP, D3DTOP_ADD);
    s.tss(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    s.tss(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    s.tss(2, D3DTSS_TEXCOORDINDEX, 1);
    s.rs(D3DRS_ALPHATESTENABLE, TRUE);
    s.rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    s.rs(D3DRS_ALPHAREF, 254);
    s.rect(0, 0, 32, 32, kOpaque, 0.5f, kOff, kOff, 1 + kOff, 1 + kOff);
}

// A 2 x 2 texture repeated twice each way with point sampling: a checker of 8-pixel cells; a
// 2 x 1 black and white texture filtered linearly, wrapping at the left edge.
void drawFiltering(Scene& s) {
    s.clear(0);
    IDirect3DTexture8* checker = s.texture(2, 2, 1, D3DFMT_A8R8G8B8, [](UINT x, UINT y) {
        const uint32_t c[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
        return c[y * 2 + x];
    });
    IDirect3DTexture8* ramp =
        s.texture(2, 1, 1, D3DFMT_A8R8G8B8, [](UINT x, UINT) { return x ? 0xffffffffu : kOpaque; });
    s.tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s.dev->SetTexture(0, checker);
    s.rect(0, 0, 32, 16, kOpaque, 0.5f, 2 * kOff, 2 * kOff, 2 + 2 * kOff, 1 + 2 * kOff);
    s.tss(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    s.tss(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    s.dev->SetTexture(0, ramp);
    s.rect(0, 16, 32, 32, kOpaque);
}

// An 8 x 8 texture drawn on 4 x 4 pixels samples level 1 (a level of 2 texels per pixel), on
// 2 x 2 level 2. Level 0 is a red and blue checker: the device's box filter makes level 1 its
// mean; levels 2 and 3 are written by hand, green and blue. Without a mip filter, level 0.
void drawMipLevels(Scene& s) {
    s.clear(0);
    IDirect3DTexture8* t = s.texture(8, 8, 4, D3DFMT_A8R8G8B8, [](UINT x, UINT y) {
        return (x + y) % 2 ? 0xff0000ffu : 0xffff0000u;
    });
    Scene::fill(t, 2, [](UINT, UINT) { return 0xff00ff00u; });
    Scene::fill(t, 3, [](UINT, UINT) { return 0xff0000ffu; });
    s.dev->SetTexture(0, t);
    s.tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s.tss(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    s.rect(0, 0, 4, 4, kOpaque);
    s.rect(8, 0, 10, 2, kOpaque);
    s.tss(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    s.tss(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    s.rect(16, 0, 20, 4, kOpaque); // lod 1 exactly: level 1 alone
    s.tss(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    s.tss(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    s.rect(24, 0, 28, 4, kOpaque, 0.5f, 4 * kOff, 4 * kOff, 1 + 4 * kOff,
           1 + 4 * kOff); // level 0, texels 0, 2, 4, 6 of each row
    // MAXMIPLEVEL names the largest level sampled: level 2, magnified.
    s.tss(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    s.tss(0, D3DTSS_MAXMIPLEVEL, 2);
    s.rect(0, 16, 16, 32, kOpaque);
}

// Four bands of the same lit square, each with the light in front of its own centre so that its
// four corners are lit alike: directional; point, linear attenuation; spot, between its cones;
// no light, ambient and emissive.
constexpr double kCornerDist = 1.8200274723201295; // sqrt(0.25^2 + 1 + 1.5^2)
constexpr double kCornerCos = 1.5 / kCornerDist;

D3DLIGHT8 bandLight(D3DLIGHTTYPE type, float x) {
    D3DLIGHT8 l{};
    l.Type = type;
    l.Diffuse = {1.f, 0.5f, 0.25f, 1.f};
    l.Position = {x, 0, -1};
    l.Direction = {0, 0, 1};
    l.Range = 100.f;
    l.Attenuation0 = 1.f;
    l.Falloff = 1.f;
    l.Theta = (float)(M_PI / 3);   // inner cone: 30 degrees off the axis
    l.Phi = (float)(2 * M_PI / 3); // outer cone: 60 degrees
    return l;
}

void drawLighting(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    s.rs(D3DRS_AMBIENT, 0);
    s.material({1, 1, 1, 1});
    auto band = [&](int k) {
        float x0 = -1 + 0.5f * k;
        s.quad(x0, -1, x0 + 0.5f, 1);
    };
    s.light(0, bandLight(D3DLIGHT_DIRECTIONAL, 0));
    band(0);
    D3DLIGHT8 point = bandLight(D3DLIGHT_POINT, -0.25f);
    point.Attenuation0 = 0.f;
    point.Attenuation1 = 1.f;
    s.light(0, point);
    band(1);
    s.light(0, bandLight(D3DLIGHT_SPOT, 0.25f));
    band(2);
    s.dev->LightEnable(0, FALSE);
    s.rs(D3DRS_AMBIENT, 0x00404040);
    s.material({1, 1, 1, 1}, {1, 1, 1, 1}, {0.25f, 0, 0, 0});
    band(3);
}

std::vector<Probe> lightingProbes() {
    auto lit = [](double f) { return rgb(f, 0.5 * f, 0.25 * f); };
    double spot = (kCornerCos - 0.5) / (std::cos(M_PI / 6) - 0.5);
    return {{4, 16, lit(1.0)},
            {12, 16, lit(kCornerCos / kCornerDist)},
            {20, 16, lit(spot * kCornerCos)},
            {28, 16, rgb(0.25 + 64 / 255.0, 64 / 255.0, 64 / 255.0)}};
}

// Specular only when enabled, added after the stages: a directional light straight at the
// square, power 0 (full highlight), over a black diffuse material.
void drawSpecular(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DLIGHT8 l = bandLight(D3DLIGHT_DIRECTIONAL, 0);
    l.Diffuse = {0, 0, 0, 0};
    l.Specular = {1.f, 0.5f, 0.25f, 1.f};
    s.light(0, l);
    s.material({0, 0, 0, 1}, {}, {}, {1, 1, 1, 1}, 0.f);
    s.quad(-1, -1, 0, 1);
    s.rs(D3DRS_SPECULARENABLE, TRUE);
    s.quad(0, -1, 1, 1);
}

// Linear fog from 10 to 20 towards blue on the eye-space depth, through a right-handed
// perspective projection (w is the distance in front of the eye): red squares at 5, 12.5, 15
// and 25 keep 1, 0.75, 0.5 and 0 of their colour.
void drawFog(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_LIGHTING, FALSE);
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    s.rs(D3DRS_ZENABLE, FALSE);
    s.rs(D3DRS_FOGENABLE, TRUE);
    s.rs(D3DRS_FOGCOLOR, 0x000000ff);
    s.rs(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    s.rs(D3DRS_FOGSTART, bits(10.f));
    s.rs(D3DRS_FOGEND, bits(20.f));
    D3DMATRIX proj{};
    proj._11 = proj._22 = 1.f;
    proj._33 = -1.f;
    proj._34 = -1.f;
    proj._43 = -1.f;
    s.dev->SetTransform(D3DTS_PROJECTION, &proj);
    struct V {
        float x, y, z;
        DWORD c;
    };
    const float depths[4] = {5, 12.5f, 15, 25};
    s.dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    for (int k = 0; k < 4; ++k) {
        float d = depths[k], x0 = (-1 + 0.5f * k) * d, x1 = x0 + 0.5f * d;
        V v[4] = {{x0, d, -d, kOpaque | kRed},
                  {x1, d, -d, kOpaque | kRed},
                  {x0, -d, -d, kOpaque | kRed},
                  {x1, -d, -d, kOpaque | kRed}};
        s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V));
    }
}

// Plane 0 keeps world x >= 0.25 (screen column 20); the square moved left by the world matrix
// still starts there.
void drawClipPlane(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_LIGHTING, FALSE);
    s.rs(D3DRS_CULLMODE, D3DCULL_NONE);
    const float plane[4] = {1.f, 0.f, 0.f, -0.25f};
    s.dev->SetClipPlane(0, plane);
    s.rs(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    D3DMATRIX world = identityMatrix();
    world._41 = -0.5f;
    s.dev->SetTransform(D3DTS_WORLD, &world);
    s.quad(-0.5f, -1, 1.5f, 0); // the lower half, screen columns 0 to 31 before the plane
    s.rs(D3DRS_CLIPPLANEENABLE, 0);
    s.quad(-0.5f, 0, 0.5f, 1); // the upper half, columns 0 to 15, not clipped
}

// Flat shading takes the first vertex's colour; Gouraud's middle is the mean of the corners.
void drawShading(Scene& s) {
    s.clear(0);
    TLVertex v[3] = {{0, 0, .5f, 1, kOpaque | kRed},
                     {32, 0, .5f, 1, kOpaque | kGreen},
                     {0, 32, .5f, 1, kOpaque | kBlue}};
    s.rs(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    s.dev->SetVertexShader(kTLFvf);
    s.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex));
    s.rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    TLVertex w[3] = {{32, 0, .5f, 1, kOpaque | kRed},
                     {32, 32, .5f, 1, kOpaque | kGreen},
                     {0, 32, .5f, 1, kOpaque | kBlue}};
    s.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, w, sizeof(TLVertex));
}

void drawWireframe(Scene& s) {
    s.clear(0);
    s.rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    s.rect(4, 4, 28, 28, kOpaque | kWhite);
}

// A vertex buffer of three quads drawn from its second, a strip and a fan from memory.
void drawBuffersStripsFans(Scene& s) {
    s.clear(0);
    std::vector<TLVertex> quads;
    for (int q = 0; q < 3; ++q) {
        float x0 = (float)q * 8, x1 = x0 + 8;
        DWORD c = q == 1 ? kOpaque | kGreen : kOpaque | kRed;
        quads.insert(quads.end(), {{x0, 0, .5f, 1, c},
                                   {x1, 0, .5f, 1, c},
                                   {x0, 8, .5f, 1, c},
                                   {x1, 0, .5f, 1, c},
                                   {x1, 8, .5f, 1, c},
                                   {x0, 8, .5f, 1, c}});
    }
    IDirect3DVertexBuffer8* vb =
        s.buffer(quads.data(), (UINT)(quads.size() * sizeof(TLVertex)), kTLFvf);
    s.dev->SetVertexShader(kTLFvf);
    s.dev->SetStreamSource(0, vb, sizeof(TLVertex));
    s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2);
    TLVertex fan[4] = {{0, 16, .5f, 1, kOpaque | kBlue},
                       {16, 16, .5f, 1, kOpaque | kBlue},
                       {16, 32, .5f, 1, kOpaque | kBlue},
                       {0, 32, .5f, 1, kOpaque | kBlue}};
    s.dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TLVertex));
    TLVertex strip[4] = {{16, 16, .5f, 1, kOpaque | kWhite},
                         {32, 16, .5f, 1, kOpaque | kWhite},
                         {16, 32, .5f, 1, kOpaque | kWhite},
                         {32, 32, .5f, 1, kOpaque | kWhite}};
    s.dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, sizeof(TLVertex));
}

// A texture and a vertex buffer written again between the draws of one frame: each draw shows
// what it was issued with, as the clouds, rewritten every tick, must.
void drawRewrites(Scene& s) {
    s.clear(0);
    IDirect3DTexture8* t =
        s.texture(4, 4, 0, D3DFMT_A8R8G8B8, [](UINT, UINT) { return 0xffff0000u; });
    s.dev->SetTexture(0, t);
    s.tss(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    s.rect(0, 0, 8, 16, kOpaque);
    Scene::fill(t, 0, [](UINT, UINT) { return 0xff00ff00u; });
    s.rect(8, 0, 16, 16, kOpaque);
    Scene::fill(t, 0, [](UINT, UINT) { return 0xff0000ffu; });
    s.rect(16, 0, 24, 16, kOpaque);
    Scene::fill(t, 0, [](UINT, UINT) { return 0xffffffffu; });
    s.rect(24, 0, 32, 16, kOpaque);
    s.dev->SetTexture(0, nullptr);
    TLVertex v[3] = {{0, 16, .5f, 1, kOpaque | kRed},
                     {16, 16, .5f, 1, kOpaque | kRed},
                     {0, 32, .5f, 1, kOpaque | kRed}};
    IDirect3DVertexBuffer8* vb = s.buffer(v, sizeof v, kTLFvf);
    s.dev->SetVertexShader(kTLFvf);
    s.dev->SetStreamSource(0, vb, sizeof(TLVertex));
    s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    for (TLVertex& x : v) {
        x.x += 16;
        x.color = kOpaque | kGreen;
    }
    Scene::write(vb, v, sizeof v);
    s.dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
}

void drawColorWriteMask(Scene& s) {
    s.clear(0x00808080);
    s.rs(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE);
    s.rect(0, 0, 32, 32, kOpaque | 0xff00ff);
}

// Pretransformed depth is clamped to 0..1 and never clipped: a square at 1.5 is drawn and
// leaves depth 1, which LESS then refuses and LESSEQUAL passes.
void drawPretransformedDepth(Scene& s) {
    s.clear(0, 1.f);
    s.rs(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    s.rect(0, 0, 32, 32, kOpaque | kRed, 1.5f);
    s.rs(D3DRS_ZFUNC, D3DCMP_LESS);
    s.rect(0, 0, 16, 32, kOpaque | kGreen, 1.f);
    s.rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    s.rect(16, 0, 32, 32, kOpaque | kBlue, 1.f);
}

const std::vector<PixelCase>& cases() {
    static const std::vector<PixelCase> table = {
        {"PixelCentresAndTheTopLeftRule",
         32,
         32,
         drawPixelCentres,
         {{4, 4, kWhite},
          {11, 9, kWhite},
          {12, 4, 0},
          {3, 4, 0},
          {4, 10, 0},
          {4, 3, 0},
          {20, 4, 0},
          {21, 4, kWhite},
          {24, 9, kWhite},
          {25, 4, 0}},
         0},
        {"TransformedVerticesMapToTheViewport",
         32,
         32,
         drawTransformedMapping,
         {{0, 0, kWhite},
          {15, 15, kWhite},
          {16, 0, 0},
          {0, 16, 0},
          {4, 28, 0},
          {5, 28, kWhite},
          {8, 24, kWhite},
          {9, 28, 0},
          {19, 8, 0},
          {20, 8, kWhite},
          {27, 23, kWhite},
          {28, 8, 0},
          {20, 7, 0},
          {20, 24, 0}},
         0},
        {"DepthTestWriteAndFunctions",
         32,
         32,
         drawDepth,
         {{4, 4, kRed},
          {12, 4, kGreen},
          {20, 4, kBlue},
          {28, 4, kWhite},
          {2, 20, kWhite},
          {6, 20, kBlue}},
         0},
        {"ViewportDepthRange", 32, 32, drawDepthRange, {{8, 8, kGreen}, {24, 8, kWhite}}, 0},
        {"CullModesAndTheClockwiseTurn",
         32,
         32,
         drawCulling,
         {{2, 2, kRed}, {13, 2, 0}, {24, 2, kBlue}},
         0},
        {"StencilOperations",
         32,
         32,
         drawStencilOperations,
         {{1, 4, kWhite},
          {5, 4, kWhite},
          {9, 4, kWhite},
          {13, 4, kWhite},
          {17, 4, kWhite},
          {21, 4, kWhite},
          {25, 4, kWhite},
          {29, 4, kWhite}},
         0},
        {"StencilFailDepthFailAndMasks",
         32,
         32,
         drawStencilFailMasks,
         {{4, 4, kWhite}, {4, 12, kWhite}, {20, 4, 0}, {4, 20, kGreen}, {20, 20, 0}},
         0},
        {"MirrorMarkingAndTheStencilOnlyClear",
         32,
         32,
         drawMirrorMarking,
         {{4, 4, 0}, {10, 10, kGreen}, {20, 20, kBlue}, {28, 28, 0}},
         0},
        {"ClearRectanglesAreCutToTheViewport",
         32,
         32,
         drawClearRects,
         {{2, 2, 0}, {4, 4, kGreen}, {9, 9, kGreen}, {10, 10, kRed}, {27, 27, kRed}, {28, 28, 0}},
         0},
        {"AdditiveAndModulatingBlends",
         32,
         32,
         drawAdditiveBlend,
         {{4, 4, rgb((100 + 128 * 128 / 255.0) / 255, (50 + 64 * 64 / 255.0) / 255, 1)},
          {20, 4, rgb(100 * 128 / 65025.0, 50 * 64 / 65025.0, 200 / 255.0)}},
         1,
         0,
         "blending rounds in the driver's own way"},
        {"AlphaBlendsAndTheMissingDestinationAlpha",
         32,
         32,
         drawAlphaBlend,
         {{4, 4, rgb(128 / 255.0, 0, 127 / 255.0)},
          {12, 4, rgb(128 / 255.0, 0, 127 / 255.0)},
          {20, 4, kRed},
          {28, 4, kBlue}},
         1,
         0,
         "blending rounds in the driver's own way"},
        {"AlphaTestFunctions",
         32,
         32,
         drawAlphaTest,
         {{1, 4, 0},
          {5, 4, kWhite},
          {9, 4, kWhite},
          {13, 4, 0},
          {17, 4, kWhite},
          {21, 4, 0},
          {25, 4, 0},
          {29, 4, kWhite}},
         0},
        {"StageOperationsAndArguments", 56, 8, drawStageOperations, stageOperationProbes(), 2, 0,
         "stages combine in floating point, where the software device rounds to 8 bits "
         "after each step (MODULATE4X quadruples a rounded product)"},
        {"AlphaOperationWithTheTextureFactorBlends",
         32,
         32,
         drawAlphaOperationBlend,
         {{16, 16,
           rgb(0.5 * 150 / 255.0 * 255 / 255.0 + 0.0, 0, 1 - (128 / 255.0) * (150 / 255.0))}},
         1,
         0,
         "stages and blending round in floating point"},
        {"StageChainSkipsATexturelessStage",
         32,
         32,
         drawStageChain,
         {{4, 4, 0x80ff80}, {20, 4, 0xff8040}, {4, 20, 0x408040}, {20, 20, 0x804020}},
         1,
         0,
         "stages combine in floating point"},
        {"PointAndBilinearFilteringWithWrap",
         32,
         32,
         drawFiltering,
         {{4, 4, kRed},
          {12, 4, kGreen},
          {20, 4, kRed},
          {28, 4, kGreen},
          {4, 12, kBlue},
          {12, 12, kWhite},
          {0, 20, 0x808080},
          {8, 20, 0},
          {16, 20, 0x808080},
          {24, 20, kWhite}},
         1,
         0,
         "bilinear weights are the driver's (8 bits in llvmpipe)"},
        {"MipLevelsFromTheDevicesBoxFilter",
         32,
         32,
         drawMipLevels,
         {{1, 1, 0x800080},
          {8, 0, kGreen},
          {17, 1, 0x800080},
          {24, 0, kRed},
          {25, 0, kRed},
          {4, 20, kGreen}},
         1,
         0,
         "the level of detail is the driver's sum"},
        {"DirectionalPointSpotAmbientAndEmissiveLights", 32, 32, drawLighting, lightingProbes(), 2,
         0, "lighting is worked out in the driver's floating point"},
        {"SpecularOnlyWhenEnabled",
         32,
         32,
         drawSpecular,
         {{8, 16, 0}, {24, 16, rgb(1, 0.5, 0.25)}},
         2,
         0,
         "lighting is worked out in the driver's floating point"},
        {"LinearFogOnEyeDepth",
         32,
         32,
         drawFog,
         {{4, 16, kRed}, {12, 16, rgb(0.75, 0, 0.25)}, {20, 16, rgb(0.5, 0, 0.5)}, {28, 16, kBlue}},
         2,
         0,
         "the fog factor is interpolated in floating point"},
        {"UserClipPlaneZeroInWorldSpace",
         32,
         32,
         drawClipPlane,
         {{19, 20, 0},
          {21, 20, kWhite},
          {31, 20, kWhite},
          {0, 8, kWhite},
          {15, 8, kWhite},
          {16, 8, 0}},
         0,
         16,
         "the plane crosses column 20 on its pixel centres: the clipped edge may fall on either "
         "side of them"},
        {"FlatTakesTheFirstVertexGouraudInterpolates",
         32,
         32,
         drawShading,
         {{4, 4, kRed}, {20, 4, kRed}, {28, 28, rgb(0.125, 0.75, 0.125)}},
         2,
         0,
         "colours are interpolated in floating point"},
        {"WireframeLeavesTheInside",
         32,
         32,
         drawWireframe,
         {{10, 10, 0}, {22, 22, 0}},
         0,
         200,
         "lines are rasterised by the driver's own rule"},
        {"VertexBuffersStripsAndFans",
         32,
         32,
         drawBuffersStripsFans,
         {{2, 2, 0},
          {12, 4, kGreen},
          {20, 4, 0},
          {4, 20, kBlue},
          {12, 28, kBlue},
          {20, 20, kWhite},
          {28, 28, kWhite}},
         0},
        {"RewritesBetweenDrawsOfAFrame",
         32,
         32,
         drawRewrites,
         {{4, 4, kRed},
          {12, 4, kGreen},
          {20, 4, kBlue},
          {28, 4, kWhite},
          {2, 18, kRed},
          {18, 18, kGreen}},
         0},
        {"ColourWriteMask", 32, 32, drawColorWriteMask, {{16, 16, 0xff80ff}}, 0},
        {"PretransformedDepthIsClampedNotClipped",
         32,
         32,
         drawPretransformedDepth,
         {{8, 8, kRed}, {24, 8, kBlue}},
         0},
    };
    return table;
}

// ---- running a row -------------------------------------------------------------------------

std::vector<uint32_t> render(const PixelCase& c, DeviceKind kind, std::string* skip) {
    IDirect3DDevice8* dev = nullptr;
    HRESULT hr;
    {
        ScopedTraceCapture quiet; // the reason of a device that cannot be made
        hr = CreateOffscreenDevice(c.width, c.height, 1, &dev, kind);
    }
    if (FAILED(hr)) {
        std::string reason;
        OpenGlAvailable(&reason);
        *skip = "no usable OpenGL driver: " + reason;
        return {};
    }
    {
        Scene scene(dev);
        c.draw(scene);
    }
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint32_t> px;
    EXPECT_EQ(ReadBackBuffer(dev, px, nullptr, nullptr), D3D_OK);
    dev->Release();
    for (uint32_t& p : px) {
        p &= 0xffffff;
    }
    return px;
}

int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int s : {0, 8, 16}) {
        most = std::max(most, std::abs((int)((a >> s) & 0xff) - (int)((b >> s) & 0xff)));
    }
    return most;
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", v);
    return text;
}

void checkProbes(const PixelCase& c, const std::vector<uint32_t>& px, int tolerance,
                 const char* device) {
    for (const Probe& p : c.probes) {
        uint32_t got = px[(size_t)p.y * c.width + p.x];
        EXPECT_LE(channelDifference(got, p.rgb), tolerance)
            << device << " pixel (" << p.x << ", " << p.y << "): " << hex(got) << ", expected "
            << hex(p.rgb);
    }
}

class PixelTable : public ::testing::TestWithParam<size_t> {};

TEST_P(PixelTable, SoftwareDeviceGivesTheValuesExactly) {
    const PixelCase& c = cases()[GetParam()];
    std::string skip;
    std::vector<uint32_t> px = render(c, DeviceKind::Software, &skip);
    ASSERT_FALSE(px.empty());
    checkProbes(c, px, 0, "software");
}

TEST_P(PixelTable, OpenGlDeviceGivesThemWithinTheRowsTolerance) {
    const PixelCase& c = cases()[GetParam()];
    std::string skip;
    ScopedTraceCapture traces;
    std::vector<uint32_t> gl = render(c, DeviceKind::OpenGL, &skip);
    if (gl.empty()) {
        GTEST_SKIP() << skip;
    }
    checkProbes(c, gl, c.tolerance, "OpenGL");
    std::vector<uint32_t> sw = render(c, DeviceKind::Software, &skip);
    int beyond = 0, worst = 0;
    size_t first = 0;
    for (size_t i = 0; i < gl.size(); ++i) {
        int d = channelDifference(gl[i], sw[i]);
        if (d > c.tolerance && beyond++ == 0) {
            first = i;
        }
        worst = std::max(worst, d);
    }
    EXPECT_LE(beyond, c.edges) << "pixels beyond the tolerance of " << c.tolerance << " (worst "
                               << worst << "), the first at (" << first % c.width << ", "
                               << first / c.width << "): OpenGL " << hex(gl[first]) << ", software "
                               << hex(sw[first]);
    for (const TraceRecord& r : traces.records()) {
        ADD_FAILURE() << "trace: " << r.file << ":" << r.line << " " << r.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PixelTable, ::testing::Range<size_t>(0, cases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(cases()[info.param].name);
                         });

} // namespace
} // namespace kelvarn::test
