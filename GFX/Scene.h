// The in-memory scene: BSP tree of static geometry, materials, the node hierarchy with its
// meshes, lights and particle emitters, key tracks and the texture library entries.
//
// Every record is plain data, created zero-filled (calloc) and grown one record at a time
// (realloc), so records are referred to by index across appends, never by a kept address. The
// Engine owns every record from the scene load to the scene teardown; a record owns its arrays,
// payload records and device resources.
//
// What the renderer may rely on after a load, whatever the file held:
//   - a batch or mesh with vertexBuffer null is empty and drawn as nothing;
//   - a batch or mesh whose materialIndex is not below materialCount is never drawn (the load
//     reports such records once, when it ends): IsDrawable() says both;
//   - a mesh is drawn by the mirror pass only when its material has the mirror flag and the
//     mesh has a plane normal: IsMirrorMesh();
//   - every key's invSpan is finite (0 where the segment has no positive length);
//   - trees are at most kMaxBspDepth (BSP) and kMaxNodeDepth (hierarchy) levels deep.
#pragma once

#include "GFX/SceneFormat.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx/d3dx8math.h"

#include <cstdint>

// ---- BSP tree ----------------------------------------------------------------------------------

// One vertex of static geometry, identical in the file and in the vertex buffer (FVF 0x212).
struct BspVertex {
    float x, y, z;    // position
    float nx, ny, nz; // normal
    float u0, v0;     // stage 0: the material's texture
    float u1, v1;     // stage 1: the list's lightmap
};
static_assert(sizeof(BspVertex) == kBspVertexFileSize);

constexpr DWORD kBspVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

// A triangle list of one material: vertexCount / 3 whole triangles.
struct BspBatch {
    IDirect3DVertexBuffer8* vertexBuffer; // vertexCount BspVertex records; null when empty
    uint32_t vertexCount;
    uint32_t materialIndex;
};

// A point p lies on the positive side when a px + b py + c pz + d >= 0.
struct BspPlane {
    float a, b, c, d;
};

struct BspNode {
    BspBatch* frontBatches; // drawn when the eye is on the positive side
    uint32_t frontBatchCount;
    BspBatch* backBatches; // drawn when the eye is on the negative side
    uint32_t backBatchCount;
    BspPlane plane;
    IDirect3DTexture8* frontLightmap; // null when the front list is empty
    IDirect3DTexture8* backLightmap;  // null when the back list is empty
    uint32_t hasFront;                // not 0: front is set
    BspNode* front;                   // subtree on the positive side
    uint32_t hasBack;
    BspNode* back; // subtree on the negative side
};

// ---- Materials ---------------------------------------------------------------------------------

struct Material {
    uint8_t flags;
    D3DMATERIAL8 material;       // diffuse white; ambient white only for the cloud material
    IDirect3DTexture8* texture0; // owned, or a counted reference to the cloud texture
    IDirect3DTexture8* texture1; // owned; mirror pass, stage 1
    IDirect3DTexture8* texture2; // owned; mirror pass, stage 2
};

// ---- Key tracks --------------------------------------------------------------------------------

// invSpan = 1 / (next.time - time) in ticks for every key but the last; 0 when the next key is
// not later (the segment then holds the key's value until the cursor passes it).
struct VectorKey {
    uint32_t time;
    float invSpan;
    D3DXVECTOR3 value;
    D3DXVECTOR3 inTangent;  // Hermite tangent of the segment ending here
    D3DXVECTOR3 outTangent; // Hermite tangent of the segment starting here
};

struct QuaternionKey {
    uint32_t time;
    float invSpan;
    D3DXQUATERNION value;      // unit quaternion
    D3DXQUATERNION further[2]; // carried from the file, never read
};

// ---- Node hierarchy ----------------------------------------------------------------------------

// One vertex of a mesh or billboard square, identical in the file and the buffer (FVF 0x112).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(MeshVertex) == kMeshVertexFileSize);

constexpr DWORD kMeshVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

struct Mesh {
    IDirect3DVertexBuffer8* vertexBuffer; // vertexCount MeshVertex records; null when empty
    uint32_t vertexCount;
    uint32_t normalCount;
    D3DXVECTOR3* normals;   // normals[0] is the mirror plane's normal
    D3DXVECTOR3 planePoint; // vertex 0's position: a point of the mirror plane
    uint32_t materialIndex;
};

struct LightRecord {
    uint32_t index;  // device light index, in load order from 0
    D3DLIGHT8 light; // constant attenuation (1, 0, 0) whatever the file held
    float flareFade; // 1 after loading; the flare pass fades it
};

struct Particle {
    uint32_t life; // tick updates left
    D3DXVECTOR3 position;
    D3DXVECTOR3 velocity;     // units per tick update
    D3DXVECTOR3 acceleration; // units per tick update squared
};

struct Emitter {
    uint32_t startTick; // first emitting tick
    uint32_t endTick;   // last emitting tick, inclusive
    int32_t emitPerTick;
    uint32_t particleLife; // tick updates
    D3DXVECTOR3 positionBase, positionSpread;
    D3DXVECTOR3 velocityBase, velocitySpread;
    D3DXVECTOR3 accelerationBase, accelerationSpread;
    Particle* particles; // capacity records; live ones at 0 .. liveCount - 1, oldest first
    uint32_t capacity;
    uint32_t liveCount;
};

struct SceneNode {
    uint32_t type; // SceneNodeType
    Mesh* mesh;
    LightRecord* light;
    Emitter* emitter;
    D3DXVECTOR3 position;    // rest transform, used while a track gives no value
    D3DXQUATERNION rotation; // x, y, z, w
    D3DXVECTOR3 scale;
    D3DXMATRIX localMatrix; // Scaling(scale) x RotationQuaternion(rotation) x Translation(position)
    D3DXMATRIX worldMatrix; // localMatrix x the parent's worldMatrix
    uint32_t positionKeyCount, rotationKeyCount, scaleKeyCount;
    uint32_t positionKeyIndex, rotationKeyIndex, scaleKeyIndex;
    VectorKey* positionKeys;
    QuaternionKey* rotationKeys;
    VectorKey* scaleKeys; // the file has no scale track
    uint32_t childCount;
    SceneNode* children; // Group nodes only, in file order
};

// ---- Texture library ---------------------------------------------------------------------------

struct TextureEntry {
    IDirect3DTexture8* texture;
    float heightRatio; // top-level height / displayHeight
    float widthRatio;  // top-level width / displayWidth
};

// ---- What the renderer may draw ----------------------------------------------------------------

inline bool IsDrawable(const BspBatch& batch, uint32_t materialCount) {
    return batch.vertexBuffer != nullptr && batch.materialIndex < materialCount;
}

inline bool IsDrawable(const Mesh& mesh, uint32_t materialCount) {
    return mesh.vertexBuffer != nullptr && mesh.materialIndex < materialCount;
}

// A mesh the mirror pass draws (and the ordinary mesh pass leaves out).
inline bool IsMirrorMesh(const Mesh& mesh, const Material* materials, uint32_t materialCount) {
    return IsDrawable(mesh, materialCount) &&
           (materials[mesh.materialIndex].flags & kMaterialMirror) != 0 && mesh.normalCount != 0;
}
