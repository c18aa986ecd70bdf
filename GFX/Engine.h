// The graphics engine: the one Engine object and every operation on it.
//
// Each source module of GFX/ implements one concern's operations:
//   GFX_Init    device creation, shared resources, teardown
//   GFX_Setup   adapter and mode enumeration, the display options page
//   GFX_Render  frame bracket and the scene's drawing passes
//   GFX_Scene   scene file loading and teardown
//   GFX_Data    texture library and billboard squares
//   GFX_Anim    tick update: key tracks, node hierarchy, camera, particle emitters
//   GFX_Effects noise and cloud textures, the scroller text
//   GFX_Scroller the scroller's drawing
//
// The global `engine` lives in static storage and starts zero-filled; every member is 0 (or
// none) until its owner sets it. Operations return 1 and callers ignore it, except the track
// evaluations (1 when they wrote their output) and the texture generators (the final unlock's
// result). Everything runs on the main thread.
#pragma once

#include "GFX/Scene.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8math.h"
#include "platform/win32/wintypes.h"

#include <cstdint>

class ID3DXFont;
class ID3DXSprite;

// A scroller line that contains this web address is drawn in red (unless it has a colon).
constexpr char kScrollerWebAddress[] = "kelvarn.example.org";

// The scroller keeps at most this many lines of its text (1 MiB of records); the demo's 112.5 s
// show fewer than 200 of them. A longer text is cut there, with one report.
constexpr uint32_t kMaxScrollerLines = 4096;

// One line of the scroller text: NUL-terminated, at most 255 characters, line feed included.
struct ScrollerLine {
    char text[256];
};

struct Engine {
    // ---- shell -------------------------------------------------------------------------------
    uint32_t tickCount; // the demo tick (1/40 s); set by the main loop
    float sfxCpuUsage;  // sound library CPU usage in percent, sampled per frame

    // ---- display settings (applyDisplaySettings) -----------------------------------------------
    uint32_t adapterOrdinal;
    uint32_t displayWidth; // pixels: window and back buffer
    uint32_t displayHeight;
    uint32_t displayBitsPerPixel;
    uint32_t displayRefreshRate; // Hz; 0 in full screen
    uint32_t fullscreen;         // 1 full screen, 0 window
    D3DFORMAT displayFormat;
    D3DCAPS8 deviceCaps;
    uint32_t behaviorFlags;
    D3DPRESENT_PARAMETERS presentParameters;

    // ---- device and shared resources (initDevice / shutdown) -----------------------------------
    IDirect3D8* direct3d;
    IDirect3DDevice8* device;
    ID3DXFont* smallFont;    // "Arial", 10
    ID3DXFont* scrollerFont; // "Times New Roman", 20
    ID3DXSprite* sprite;

    // ---- camera: the view, between the sprite and the projection -------------------------------
    D3DXMATRIX viewMatrix; // rebuilt every tick

    D3DXMATRIX projectionMatrix; // set once by initDevice

    // ---- camera: path and the current tick's eye ----------------------------------------------
    D3DXVECTOR3 cameraEye;     // default eye, while the eye track gives no value
    D3DXVECTOR3 cameraTarget;  // default look-at point
    D3DXVECTOR3 eyePosition;   // this tick's eye
    D3DXVECTOR3 lookAtPoint;   // this tick's look-at point
    D3DXVECTOR3 viewDirection; // unit vector from eyePosition toward lookAtPoint
    uint32_t eyeKeyCount;
    uint32_t targetKeyCount;
    uint32_t eyeKeyIndex; // current segment of each camera track
    uint32_t targetKeyIndex;
    VectorKey* eyeKeys;
    VectorKey* targetKeys;

    // ---- device and shared resources, continued -------------------------------------------------
    TextureEntry lightTexture;    // "Light.Bmp", moved out of the library
    TextureEntry particleTexture; // "Particle.Bmp", moved out of the library
    IDirect3DTexture8* noiseTextures[3];
    IDirect3DTexture8* cloudTexture; // rewritten every tick

    // ---- frame ---------------------------------------------------------------------------------
    float fps; // 1 / seconds since the previous frame end

    // ---- scene ---------------------------------------------------------------------------------
    BspNode* bspRoot;
    SceneNode* sceneRoot; // Group; its children are the file's top-level nodes
    Material* materials;
    uint32_t materialCount;
    uint32_t lightCount; // lights registered so far: the next light's device index
    TextureEntry* textures;
    uint32_t textureCount;
    IDirect3DVertexBuffer8* lightQuad;    // six MeshVertex: the flare square
    IDirect3DVertexBuffer8* particleQuad; // six MeshVertex: the particle square

    // ---- effects -------------------------------------------------------------------------------
    ScrollerLine* scrollerText;
    uint32_t scrollerLineCount;

    // ---- emitters ------------------------------------------------------------------------------
    uint32_t emitterCount; // Emitter nodes met so far; 0 before the scene loads

    // ==== operations ============================================================================

    // ---- shell: the splash picture -------------------------------------------------------------
    int spriteBegin();
    int spriteEnd();
    int drawSprite(float x, float y, float scaleX, float scaleY, const TextureEntry& entry,
                   float opacity);

    // ---- display settings (GFX_Setup) ----------------------------------------------------------
    HWND setupDisplayPage(HINSTANCE instance, HWND parent);
    int applyDisplaySettings();

    // ---- device and shared resources (GFX_Init) ------------------------------------------------
    int initDevice(HWND window);
    int shutdown();

    // ---- frame and drawing (GFX_Render) --------------------------------------------------------
    int beginFrame();
    int finishScene();
    int endFrame();
    int renderScene();
    int drawBspNode(BspNode* node);
    int drawBspBatch(BspBatch* batch);
    int drawMeshNodes(SceneNode* parent);
    int drawMirrorNodes(SceneNode* parent);
    int drawFlareNodes(SceneNode* parent);
    int drawEmitterNodes(SceneNode* parent);
    int drawMesh(SceneNode* node);
    int drawMirror(SceneNode* node);
    int drawLightFlare(SceneNode* node);
    int drawParticles(SceneNode* node);

    // ---- scene loading and teardown (GFX_Scene) ------------------------------------------------
    int createSceneRoots();
    int loadScene(const char* sceneName);
    // The load from a scene file already in memory; loadScene reads the file from "Scene.dat"
    // as it is decoded. The data is only read during the call.
    int loadSceneFromMemory(const BYTE* data, size_t size);
    void readScene(); // both loads, from the reader's start
    // Starts decoding the scene's entry on a thread of its own, for a later loadScene.
    static void prefetchScene(const char* sceneName);
    int destroyScene();
    int readBspNode(BspNode* node);
    int destroyBspNode(BspNode* node);
    int readMaterials();
    Material* appendMaterial();
    int releaseMaterials();
    int readNodeList(SceneNode* parent);
    SceneNode* appendChildNode(SceneNode* parent, uint32_t type);
    int readMesh(SceneNode* node);
    int readLight(SceneNode* node);
    int setUpEmitter(SceneNode* node);
    int destroyNode(SceneNode* node);
    int readVectorTrack(uint32_t& count, VectorKey*& keys);
    int readRotationTrack(uint32_t& count, QuaternionKey*& keys);
    int readCameraPath();

    // ---- texture library and billboard squares (GFX_Data) --------------------------------------
    int addTexture(const char* name);
    // Starts decoding a picture on a thread of its own, for a later addTexture.
    static void prefetchTexture(const char* name);
    TextureEntry* appendTextureEntry();
    int createBillboardQuads();

    // ---- animation (GFX_Anim) ------------------------------------------------------------------
    int updateTick();
    int animateChildren(SceneNode* parent);
    int evaluateVectorTrack(const VectorKey* keys, uint32_t& keyIndex, uint32_t keyCount,
                            D3DXVECTOR3& out);
    int evaluateRotationTrack(const QuaternionKey* keys, uint32_t& keyIndex, uint32_t keyCount,
                              D3DXQUATERNION& out);
    int updateCamera();
    int updateEmitter(SceneNode* node);

    // ---- effects (GFX_Effects) -----------------------------------------------------------------
    // layer: 256 rows of 256 A8R8G8B8 texels, rows pitch bytes apart.
    HRESULT generateNoiseTexture(IDirect3DTexture8* texture, int16_t cellSize, float amplitude,
                                 float persistence, int16_t octaves, uint32_t seed);
    int fillNoiseLayer(BYTE* layer, INT pitch, int16_t step, float amplitude);
    HRESULT updateCloudTexture(IDirect3DTexture8* target, IDirect3DTexture8* const sources[3],
                               float x, uint16_t i);
    int loadScrollerText(const char* fileName);
    int drawScroller(int offset);
};

// The one engine of the program; zero-filled static storage.
extern Engine engine;

// The display options page's dialog procedure (GFX_Setup).
BOOL CALLBACK DisplayPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// ---- the program-wide pseudo-random generator
// ---------------------------------------------------- One 32-bit state, 1 at program start: state
// = state * 214013 + 2531011 (mod 2^32), returning (state >> 16) & 32767. The noise textures reseed
// it; the particles continue its sequence.
void SeedRandom(uint32_t seed);
int NextRandom();

// ---- noise helpers (GFX_Effects)
// ----------------------------------------------------------------- Fills the step x step cell at
// (x, y) from its four lattice corners, wrapping at 256.
void InterpolateNoiseCell(BYTE* layer, INT pitch, int x, int y, int step);
// Cosine interpolation from a to b, t in 1/256 steps.
double CosineInterpolate(float a, float b, uint32_t t);
// The cloud-cover curve: entry n = trunc(255 - 0.97^n * 255), n = 0 .. 254.
const BYTE* CloudCoverCurve();
