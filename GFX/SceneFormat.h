// The scene file layout: node type tags, material flags, record sizes and the two depth limits,
// as the one definition shared by the engine's loader (GFX_Scene.cpp), the scene-file writer of
// the tools (tools/scenefile) and the scene compiler, as archive/ArchiveFormat.h is for the
// archives. Plain constants only: the engine includes no library header.
//
// The file holds five sections in order (BSP tree, materials, node hierarchy, camera path, a
// 12-byte trailer), all little-endian, with no magic, version, sizes or padding: the layout
// follows from the counts and flags read along the way. Field by field:
//   BSP node    u32 frontBatchCount, batches, [lightmap if count != 0], u32 backBatchCount,
//               batches, [lightmap if count != 0], plane 4 floats (a, b, c, d),
//               u32 hasFront, [front node], u32 hasBack, [back node]
//   batch       u32 vertexCount, vertexCount x 10 floats (position, normal, uv0, uv1),
//               u32 materialIndex
//   lightmap    u32 size, size x size x 4 bytes (B, G, R, A per texel, row 0 first)
//   materials   u32 count, then per material: u8 flags (MaterialFlags), [name0], [name1],
//               [4-byte mirror value], [name2], 13 floats (ambient rgb, diffuse rgb,
//               specular rgb, emissive rgb, power); a name is kSceneNameSize bytes,
//               zero-terminated, zero-padded
//   node list   u32 count, then per node: u32 type (SceneNodeType), payload (Group: its node
//               list; Mesh: u32 vertexCount, vertexCount x 8 floats, u32 normalCount,
//               normalCount x 3 floats, u32 materialIndex; Light: u32 type, position 3,
//               direction 3, diffuse rgb 3, range, attenuation 3, phi, theta, falloff as floats;
//               Emitter: nothing), position 3 floats, rotation 4 floats (x, y, z, w), scale 3
//               floats, 4 unused bytes, u32 positionKeyCount, vector keys, u32
//               rotationKeyCount, rotation keys
//   vector key  u32 time, value 3, inTangent 3, outTangent 3 floats
//   rotation key u32 time, value 4 floats, 8 further floats
//   camera path eye 3 floats, target 3 floats, u32 eyeKeyCount, vector keys,
//               u32 targetKeyCount, vector keys
//   trailer     3 x u32, not read by the engine
//
// Limits: the trees nest at most kMaxBspDepth and kMaxNodeDepth levels (below); a writer must
// refuse what the loader would stop on, by the same two predicates.
#pragma once

#include <cstdint>

// ---- tags and flags ----------------------------------------------------------------------------

enum SceneNodeType : uint32_t {
    kNodeGroup = 1,
    kNodeMesh = 2,
    kNodeLight = 3,
    kNodeEmitter = 4,
};

enum MaterialFlags : uint8_t {
    kMaterialTexture0 = 0x01,
    kMaterialTexture1 = 0x02,
    kMaterialMirror = 0x04, // a mirror value follows texture 1's name
    kMaterialTexture2 = 0x08,
};

// Texture 0's name that stands for the procedural cloud texture (compared byte for byte, with
// its terminating zero).
constexpr char kCloudTextureName[] = "CloudGen.bmp";

// ---- record sizes in the file ------------------------------------------------------------------

constexpr uint32_t kSceneNameSize = 256; // a name field; at most 255 characters fit
constexpr uint32_t kBspVertexFileSize = 40;
constexpr uint32_t kMeshVertexFileSize = 32;
constexpr uint32_t kMirrorValueSize = 4;
constexpr uint32_t kVectorKeyFileSize = 4 + 9 * 4;
constexpr uint32_t kQuaternionKeyFileSize = 4 + 12 * 4;
constexpr uint32_t kTrailerSize = 3 * 4;

// The smallest record of each kind, for checking a count against the bytes left before
// anything is allocated.
constexpr uint32_t kMinBatchSize = 4 + 4;                       // no vertices
constexpr uint32_t kMinMaterialSize = 1 + 13 * 4;               // flags 0
constexpr uint32_t kMinNodeSize = 4 + 12 + 16 + 12 + 4 + 4 + 4; // an Emitter without keys
constexpr uint32_t kMinBspNodeSize = 4 + 4 + 16 + 4 + 4;        // no batches, no children
constexpr uint32_t kMinCameraPathSize = 12 + 12 + 4 + 4;        // no keys
constexpr uint32_t kMinimalSceneFileSize =
    kMinBspNodeSize + 4 + 4 + kMinCameraPathSize + kTrailerSize;

static_assert(kVectorKeyFileSize == 40 && kQuaternionKeyFileSize == 52);
static_assert(kMinNodeSize == 56, "an empty Group is this and its child count: 60 bytes");
static_assert(kMinimalSceneFileSize == 84);

// ---- depth limits ------------------------------------------------------------------------------

// Every walk over the trees recurses, so these bound the stack. Levels count from 1: the BSP
// root is level 1, and so is the top-level node list. A BSP node may stand at levels up to
// kMaxBspDepth. Node lists nest at most kMaxNodeDepth deep, and a Group opens the next list
// even when that list is empty, so a Group may stand only at levels below kMaxNodeDepth.
constexpr uint32_t kMaxBspDepth = 2048;
constexpr uint32_t kMaxNodeDepth = 256;

constexpr bool BspNodeFitsAt(uint32_t level) {
    return level <= kMaxBspDepth;
}

constexpr bool NodeListFitsAt(uint32_t level) {
    return level <= kMaxNodeDepth;
}
