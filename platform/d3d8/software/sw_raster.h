// The rasterizer's view of a frame: immutable state snapshots, set-up triangles and clears,
// binned into screen tiles. Snapshots are written by the calling thread as it records draws
// (sw_derive.cpp), triangles and command lists by the thread that runs a job's setup and
// binning (sw_triangle.cpp, sw_bin.cpp); the tile workers read them once published
// (sw_tile.cpp), and nothing is changed after it is published.
#pragma once

#include <cstdint>
#include <memory>

namespace kelvarn::sw {

constexpr int kTileSize = 64;    // pixels; a tile is rendered by one thread at a time
constexpr int kSubpixelBits = 4; // vertex positions snap to 1/16 pixel
constexpr int kSubpixel = 1 << kSubpixelBits;
constexpr int kMaxStages = 3; // texture stages the rasterizer combines
constexpr int kMaxTexLevels = 14;

// Attributes interpolated over a triangle, each stored divided by w (perspective-correct).
enum Varying : int {
    kVarR,
    kVarG,
    kVarB,
    kVarA,
    kVarSR,
    kVarSG,
    kVarSB,
    kVarU0,
    kVarV0,
    kVarU1,
    kVarV1,
    kVarU2,
    kVarV2,
    kVaryingCount
};

// A level as the routines that read texel pairs take it: every value they need ready in memory,
// so that each is a load rather than a conversion or a broadcast from a register.
struct PairLevel {
    const uint64_t* pairs;
    float width256, height256; // the level's size in 256ths of a texel
    int32_t xMask, yMask;      // width - 1, height - 1 (powers of two)
    uint64_t rowShift;         // log2 width; a row holds width + 1 pairs
};

// The pixel pipeline's vocabulary, which derive() (sw_derive.cpp) makes from the platform's
// codes. A code the device does not know becomes the value its comment names.

enum class CompareFunc : uint8_t { // unknown: Always
    Never = 1,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always,
};

enum class StencilOp : uint8_t { // unknown: Keep
    Keep = 1,
    Zero,
    Replace,
    IncrementClamp,
    DecrementClamp,
    Invert,
    IncrementWrap,
    DecrementWrap,
};

// The factors of colour = src * srcFactor + dst * dstFactor; unknown: One. The platform's
// factors that set both sides are resolved into a pair of these.
enum class BlendFactor : uint8_t {
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DstAlpha,
    InvDstAlpha,
    DstColor,
    InvDstColor,
    SrcAlphaSaturate,
};

// What a texture stage does with its two arguments. Unsupported stands for the operations the
// stages cannot do (ValidateDevice reports them); they are drawn as Modulate.
enum class StageOp : uint8_t {
    Unsupported = 0,
    Disable = 1, // an alpha operation that is off: the current alpha passes on
    SelectArg1,
    SelectArg2,
    Modulate,
    Modulate2x,
    Modulate4x,
    Add,
    AddSigned,
    Subtract = 10,
    BlendDiffuseAlpha = 12, // x1 * a + x2 * (1 - a), a the vertex colour's alpha
    BlendTextureAlpha,      // ... the texture's alpha
    BlendFactorAlpha,       // ... the texture factor's alpha
    BlendCurrentAlpha = 16, // ... the current colour's alpha
};

// A stage argument: a source in the low four bits, and modifiers.
using StageArg = uint8_t;
constexpr StageArg kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgFactor = 3,
                   kArgSpecular = 4, kArgZero = 5; // unknown sources read zero
constexpr StageArg kArgSourceMask = 0x0f;
constexpr StageArg kArgComplement = 0x10;     // 1 - x
constexpr StageArg kArgAlphaReplicate = 0x20; // the alpha in every channel

enum class MipFilter : uint8_t { None, Nearest, Linear };

struct StageSnapshot {
    StageOp colorOp, alphaOp;
    StageArg colorArg1, colorArg2, alphaArg1, alphaArg2;
    bool magLinear, minLinear; // bilinear filtering when magnified, minified (else point)
    MipFilter mipFilter;
    bool textured;
    bool alphaSameAsColor; // the alpha operation and arguments equal the colour ones
    bool opaque;           // X8R8G8B8: alpha reads as 255
    bool pow2;             // both sides powers of two: wrapping is a mask
    int levelCount;
    const uint32_t* base; // level 0; every level lies in the same block
    // The texture's LevelTable, field by field.
    const int32_t* offset;
    const uint32_t* const* levels;
    const PairLevel* pairLevels;
    const int* width;
    const int* height;
};

// A texture's levels as the routines read them, from its first level on: made once a batch
// for every texture the batch samples, and shared by the snapshots that sample it. Past the
// last level the entries are zero, but for offset, which repeats the last level's.
struct LevelTable {
    int32_t offset[kMaxTexLevels + 2]; // start of each level in texels from base (padded)
    const uint32_t* levels[kMaxTexLevels];
    // Each level's texel pairs when the states that read the table have a row routine (see
    // RowFunction) and the texture is a power of two; else zero.
    PairLevel pairLevels[kMaxTexLevels];
    int width[kMaxTexLevels];
    int height[kMaxTexLevels];
};

struct RasterState;
struct TileContext;
struct TriangleSetup;

// Shades one row of up to 8 pixels of a triangle; mask bit i stands for pixel x + i.
using SpanFunction = void (*)(const TriangleSetup& tri, TileContext& ctx, int x, int y,
                              uint32_t mask);

// The rows of one triangle inside one tile: row y0 + i covers the pixels xl[i]..xr[i], none when
// xl[i] > xr[i].
// With overwritten, bit x - x0 of overwritten[i] marks a pixel of row y0 + i that a later
// command overwrites before anything reads it (see findOverwritten): a span with no other pixel
// need not be shaded.
struct RowRun {
    int y0 = 0, count = 0;
    int16_t xl[kTileSize], xr[kTileSize];
    const uint64_t* overwritten = nullptr;
    int x0 = 0;
};

// Shades a triangle's rows in one tile. A state may have one in place of calling its span routine
// span by span: seeing every span of the triangle at once, it can keep several in flight. A state
// with one has its power-of-two textures' texel pairs (see PairLevel).
using RowFunction = void (*)(const TriangleSetup& tri, TileContext& ctx, const RowRun& rows);

struct RasterState {
    bool zEnable, zWrite;
    CompareFunc zFunc;
    bool stencilEnable;
    CompareFunc stencilFunc;
    StencilOp stencilFail, stencilZFail, stencilPass;
    uint8_t stencilRef, stencilMask, stencilWriteMask;
    // Stencil facts for the tiles that know their stencil values are all 0: whether the state
    // may change a stencil value, and whether its test fails on 0 with nothing written then.
    bool stencilWrites, stencilRejectsZero;
    bool alphaTest;
    CompareFunc alphaFunc;
    uint8_t alphaRef;
    bool blend;
    BlendFactor srcBlend, dstBlend;
    bool fog;
    bool specular; // add the interpolated specular colour after the stages
    float fogStart, fogEnd;
    bool fogRamp;   // fogEnd != fogStart; otherwise fog is a step at fogEnd
    float fogScale; // 1 / (fogEnd - fogStart)
    float fogColor[3];
    float tfactor[4];
    uint32_t tfactorPacked, fogPacked; // as A8R8G8B8
    bool usesDiffuse;                  // some stage reads the vertex colour
    uint32_t colorWriteMask;           // bits of the packed pixel that may change
    int stageCount;                    // stages before the first disabled colour operation
    StageSnapshot stages[kMaxStages];
    SpanFunction span;
    RowFunction row; // nullptr: span by span
};

// A triangle ready for the tiles: fixed-point edges for coverage, float planes for attributes.
struct TriangleSetup {
    const RasterState* state;
    // Edge functions E(x, y) = a * x + b * y + c in 1/16-pixel units at pixel centres; a pixel is
    // inside when every E >= 0. c already carries the fill-rule bias.
    int64_t a[3], b[3], c[3];
    int minX, minY, maxX, maxY; // covered pixel range, inclusive, inside the viewport
    bool wireframe;
    uint8_t wireEdges;  // bit e: wireframe draws the edge from vertex e to vertex e + 1
    float vx[3], vy[3]; // screen positions, for wireframe edges
    // Planes: value(x, y) = base + dx * (x - x0) + dy * (y - y0).
    float x0, y0;
    float zBase, zDx, zDy;
    float wBase, wDx, wDy; // 1 / w
    float vBase[kVaryingCount], vDx[kVaryingCount], vDy[kVaryingCount];
    // Flat shading: colours are constant (already in vBase, with zero slopes, not divided by w).
    bool flat;
};

// What a clear writes, as bits of ClearCommand::flags.
constexpr uint32_t kClearColor = 1, kClearDepth = 2, kClearStencil = 4;

struct ClearCommand {
    int x0, y0, x1, y1; // pixels, exclusive end
    uint32_t flags;     // kClear* bits
    uint32_t color;
    uint32_t depth; // 24 bits
    uint8_t stencil;
};

struct Command {
    enum Kind : uint32_t { kTriangle, kClear } kind;
    const void* data;
};

// A job's commands in one tile, in submission order: chunks taken from the arena of the thread
// that binned them, linked, so that binning never grows a container and a frame like the last
// one allocates nothing. A list's first chunk is small, for a job touches most of its tiles with
// a command or two; each next one is twice the size, up to kMaxCapacity. Every chunk but the
// last is full.
struct CommandChunk {
    static constexpr uint32_t kFirstCapacity = 4, kMaxCapacity = 64;
    CommandChunk* next;
    uint32_t capacity;
    // The commands follow the chunk's header.
    Command* commands() { return reinterpret_cast<Command*>(this + 1); }
    const Command* commands() const { return reinterpret_cast<const Command*>(this + 1); }
};
static_assert(sizeof(CommandChunk) % alignof(Command) == 0);

// One per render thread, each on its own cache line. Times in StageTicks (sw_clock.h).
struct alignas(64) RenderCounters {
    uint64_t tiles = 0, fullTiles = 0, pixels = 0;
    uint64_t visits = 0;     // tile work taken from the queues
    uint64_t awayVisits = 0; // of them, on a thread other than the tile's home
    uint64_t tileTicks = 0;  // spent on it
    uint64_t frontTicks = 0; // spent on the stages before the tiles
};

// A render thread's memory for the overwrite analysis of the tile it renders, made once: a tile's
// piece is looked at kCommands commands at a time, and the commands that find no room for their
// rows are drawn whole.
struct alignas(64) OverwriteScratch {
    static constexpr uint32_t kNone = ~0u;
    static constexpr uint32_t kCommands = 1024, kRows = 16384;
    std::unique_ptr<const Command* []> commands { new const Command*[kCommands] };
    std::unique_ptr<uint32_t[]> first{new uint32_t[kCommands]}; // its rows in rows, or kNone
    std::unique_ptr<uint64_t[]> rows{new uint64_t[kRows]};
    std::unique_ptr<uint32_t[]> before{new uint32_t[kCommands]}; // see findOverwritten
    uint32_t count = 0;                                          // commands
};

// What a worker has at hand while it renders one tile.
struct TileContext {
    uint32_t* color;        // back buffer, row pitch `pitch` pixels
    uint32_t* depthStencil; // depth << 8 | stencil
    int pitch;
    int tileX0, tileY0, tileX1, tileY1; // exclusive end
    RenderCounters* counters;
    uint8_t* stencilZero; // the tile's flag: every stencil value in it is 0 (kept across flushes)
    uint64_t pixels;      // shaded in this tile so far, added to counters at the end
    OverwriteScratch* scratch;
};

// The rules by which a tile knows that its stencil values are all 0: its worker applies them as
// it renders and the calling thread as it bins, command by command, so both know the same.
// A clear of the tile's stencil to another value forgets it; a clear of the whole tile to 0
// learns it.
inline void noteStencilClear(uint8_t& zero, const ClearCommand& c, int x0, int y0, int x1, int y1) {
    if (!(c.flags & kClearStencil)) {
        return;
    }
    if (c.stencil != 0) {
        zero = 0;
    } else if (c.x0 <= x0 && c.x1 >= x1 && c.y0 <= y0 && c.y1 >= y1) {
        zero = 1;
    }
}

// A stencil test that fails on 0 and writes nothing then leaves such a tile as it is and draws
// nothing in it (true); any other draw that may write stencil values forgets it.
inline bool noteStencilDraw(uint8_t& zero, const RasterState& s) {
    bool rejected = zero && s.stencilRejectsZero;
    if (!rejected && s.stencilWrites) {
        zero = 0;
    }
    return rejected;
}

// The span routine the rasterizer picks for a state, from the instruction set in use (the best
// this CPU has unless SetSpanInstructions chose another), and the state's row routine if it has
// one.
SpanFunction selectSpanFunction(const RasterState& state);
RowFunction selectRowFunction(const RasterState& state);

struct Segment;

// Where a tile's rendering has got to in its segments (sw_frontend.h); a tile is rendered in
// pieces as its commands are published during a batch.
struct TileCursor {
    const Segment* segment = nullptr; // null before the first command
    const CommandChunk* chunk = nullptr;
    uint32_t index = 0;     // next command in chunk
    uint32_t inSegment = 0; // commands of segment rendered
    uint32_t done = 0;      // commands rendered in this batch
};

// For the triangles among commands (one tile's, in order), the pixels that a later triangle or
// clear overwrites, colour and depth, before any command reads them: the rows of triangle i's
// box in the tile start at rows[first[i]], bit x - tileX0 for pixel x; first[i] is kNone when
// none of its pixels is overwritten or the triangle has effects a later command does not undo.
void findOverwritten(const TileContext& ctx, OverwriteScratch& s);

// Renders a tile's commands in order from the cursor up to command upTo (counted from the
// batch's first), segment after segment, starting at first.
void renderTile(TileContext& ctx, TileCursor& at, const Segment* first, uint32_t upTo);

} // namespace kelvarn::sw
