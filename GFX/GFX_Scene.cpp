// Scene loading and teardown: the file's five sections read through one SceneReader, every
// device resource created the moment its data is met.
#include "GFX/Engine.h"
#include "GFX/SceneReader.h"
#include "GFX/SceneTextures.h"
#include "archive/DataArchive.h"
#include "platform/d3dx/d3dx8.h"
#include "platform/d3dx/d3dx8tex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kModule[] = "GFX/GFX_Scene.cpp";

// Shared by the helpers below and by the Engine's read methods, which therefore take no reader
// argument. It holds the position of one load, so two loads must not overlap.
SceneReader reader;
uint32_t bspDepth;  // levels of readBspNode in progress
uint32_t nodeDepth; // levels of readNodeList in progress

void Trace(int line, HRESULT hr) {
    DXTraceA(kModule, line, hr, "", TRUE);
}

// The byte count comes from the field's own type, so changing a member's type changes the file
// layout that is read. After a stop the field is set to 0, which lets callers use counts and flags
// without checking each read.
template <typename T> void ReadField(T& field) {
    reader.Read(sizeof(T), &field);
}

void ReadVector(D3DXVECTOR3& v) {
    reader.Read(4, &v.x);
    reader.Read(4, &v.y);
    reader.Read(4, &v.z);
}

void ReadQuaternion(D3DXQUATERNION& q) {
    reader.Read(4, &q.x);
    reader.Read(4, &q.y);
    reader.Read(4, &q.z);
    reader.Read(4, &q.w);
}

// Copies count floats from the file into dst; with no destination (a failed buffer) the
// fields are read and dropped.
void ReadFloatsInto(BYTE* dst, uint64_t count) {
    // The loop ends at a stop, so a bad file does not keep it running through a large count.
    // Floats behind the failed one are not written to dst.
    float scratch;
    for (uint64_t i = 0; i < count && !reader.stopped(); ++i) {
        reader.Read(4, dst ? dst + i * 4 : reinterpret_cast<BYTE*>(&scratch));
    }
}

// Elements start as zero bytes with no constructor run: null pointers and zero counts are the
// empty state that the destroy functions rely on. The memory belongs to std::free, not delete.
template <typename T> T* AllocateZeroed(uint64_t count) {
    return count == 0 ? nullptr : static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Takes the pointer by reference and clears it, so releasing the same slot twice does nothing the
// second time.
template <typename T> void Release(T*& object) {
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// A vertex buffer of count vertices of vertexSize bytes filled from the file; none for count
// 0 (the device has no empty buffers) or when the buffer could not be made.
IDirect3DVertexBuffer8* ReadVertexBuffer(IDirect3DDevice8* device, uint32_t count,
                                         uint32_t vertexSize, DWORD fvf,
                                         D3DXVECTOR3* firstPosition) {
    // The count is checked against the bytes left before it sizes a buffer. A count that does not
    // fit stops the reader, so the caller's following reads give zeros.
    if (count == 0 || !reader.fits(count, vertexSize, "vertex count")) {
        return nullptr;
    }
    IDirect3DVertexBuffer8* buffer = nullptr;
    BYTE* data = nullptr;
    if (device) {
        HRESULT hr = device->CreateVertexBuffer(count * vertexSize, D3DUSAGE_WRITEONLY, fvf,
                                                D3DPOOL_MANAGED, &buffer);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
            buffer = nullptr;
        }
    }
    // A failed creation or lock leaves data null, but the vertices are still read below. The file
    // has no section offsets, so skipping them would put the next field in the wrong place.
    if (buffer) {
        HRESULT hr = buffer->Lock(0, 0, &data, 0);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
            data = nullptr;
        }
    }
    // Vertices are copied as plain 4-byte units. With a 32-byte vertex and count 3, the branch for
    // firstPosition reads 3 floats for the position, 5 for the rest of that vertex and 2 * 8 for
    // the others, 24 in all, the same as the plain branch.
    const uint32_t floatsPerVertex = vertexSize / 4;
    // The first position is read into ordinary memory and copied to the buffer from there, because
    // a write-only buffer is not meant to be read back. readMesh keeps it as the point of the
    // mirror plane.
    if (firstPosition) {
        ReadVector(*firstPosition);
        if (data) {
            std::memcpy(data, firstPosition, 12);
        }
        ReadFloatsInto(data ? data + 12 : nullptr, floatsPerVertex - 3);
        ReadFloatsInto(data ? data + vertexSize : nullptr, uint64_t{count - 1} * floatsPerVertex);
    } else {
        ReadFloatsInto(data, uint64_t{count} * floatsPerVertex);
    }
    if (data) {
        HRESULT hr = buffer->Unlock();
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
    }
    return buffer;
}

// Reads one side of a BSP node: the batch count, the batches and, if there are any, one square
// lightmap shared by all of them. The caller passes zeroed fields, since old pointers are
// overwritten without being freed.
void ReadBatches(IDirect3DDevice8* device, BspBatch*& batches, uint32_t& count,
                 IDirect3DTexture8*& lightmap) {
    ReadField(count);
    if (!reader.fits(count, kMinBatchSize, "batch count")) {
        count = 0;
        return;
    }
    batches = AllocateZeroed<BspBatch>(count);
    for (uint32_t i = 0; i < count && !reader.stopped(); ++i) {
        BspBatch& batch = batches[i];
        ReadField(batch.vertexCount);
        batch.vertexBuffer =
            ReadVertexBuffer(device, batch.vertexCount, sizeof(BspVertex), kBspVertexFvf, nullptr);
        ReadField(batch.materialIndex);
    }
    // A list without batches has no lightmap size in the file. Reading one here would swallow the
    // first bytes of whatever follows.
    if (count == 0 || reader.stopped()) {
        return;
    }
    uint32_t size = 0;
    ReadField(size);
    // The product is formed in 64 bits, so a huge size cannot wrap round to a small one and pass.
    // At 4 bytes a texel, a size of 256 needs 262144 bytes.
    if (size == 0 || !reader.fits(uint64_t{size} * size, 4, "lightmap size")) {
        return; // an empty lightmap: the list is drawn without one
    }
    if (device) {
        HRESULT hr = D3DXCreateTexture(device, size, size, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                       &lightmap);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
            lightmap = nullptr;
        }
    }
    D3DLOCKED_RECT locked{};
    bool isLocked = false;
    if (lightmap) {
        HRESULT hr = lightmap->LockRect(0, &locked, nullptr, 0);
        isLocked = SUCCEEDED(hr);
        if (!isLocked) {
            Trace(__LINE__, hr);
        }
    }
    // Scratch space for 4096 texels. A dropped row of 5000 texels takes two reads, 4096 and then
    // 904.
    BYTE row[4 * 4096];
    for (uint32_t y = 0; y < size && !reader.stopped(); ++y) {
        // Rows are packed in the file, but a locked texture's rows lie Pitch bytes apart, which
        // can be more than size * 4. Each row therefore gets its own start address and the padding
        // is left alone.
        if (isLocked) {
            reader.Read(size * 4, static_cast<BYTE*>(locked.pBits) + size_t{y} * locked.Pitch);
        } else {
            // Without a texture the texels are read and dropped, a row at a time.
            for (uint32_t x = 0; x < size; x += 4096) {
                const uint32_t n = size - x < 4096 ? size - x : 4096;
                reader.Read(n * 4, row);
            }
        }
    }
    if (isLocked) {
        HRESULT hr = lightmap->UnlockRect(0);
        if (FAILED(hr)) {
            Trace(__LINE__, hr);
        }
    }
}

// A material's texture by name; none when it cannot be made.
IDirect3DTexture8* LoadMaterialTexture(IDirect3DDevice8* device, const char* name) {
    IDirect3DTexture8* texture = nullptr;
    const HRESULT hr = LoadNamedTexture(device, name, &texture);
    if (FAILED(hr)) {
        TracePictureFailure(kModule, __LINE__, hr, name);
    }
    return texture;
}

// Also right for a list cut short by a stop: the entries not reached are still zero, and Release
// passes over their null buffers.
void DestroyBatches(BspBatch*& batches, uint32_t& count) {
    for (uint32_t i = 0; i < count; ++i) {
        Release(batches[i].vertexBuffer);
    }
    std::free(batches);
    batches = nullptr;
    count = 0;
}

// Reads a name field; a name with no terminator is cut at 255 characters.
void ReadName(char (&name)[kSceneNameSize]) {
    reader.Read(kSceneNameSize, name);
    name[kSceneNameSize - 1] = 0;
}

// Material indices beyond the table, and mirrors without a plane normal, are only known once
// the whole file is read: each kind is reported once, with the count and the first offender.
struct LoadCheck {
    uint32_t materialCount;
    const Material* materials;
    uint32_t badMaterialCount = 0;
    uint32_t firstBadMaterial = 0;
    uint32_t mirrorsWithoutNormal = 0;

    // With a table of 4 materials, the indices 2, 7, 9 give a count of 2 and a first offender of
    // 7.
    void material(uint32_t index) {
        if (index >= materialCount) {
            if (badMaterialCount++ == 0) {
                firstBadMaterial = index;
            }
        }
    }
    // Visits a node's own batches before its subtrees, front before back, so the first offender is
    // the first in file order too. The recursion is bounded by the depth limit that readBspNode
    // enforces.
    void bsp(const BspNode* node) {
        for (uint32_t i = 0; i < node->frontBatchCount; ++i) {
            material(node->frontBatches[i].materialIndex);
        }
        for (uint32_t i = 0; i < node->backBatchCount; ++i) {
            material(node->backBatches[i].materialIndex);
        }
        if (node->front) {
            bsp(node->front);
        }
        if (node->back) {
            bsp(node->back);
        }
    }
    void nodes(const SceneNode* parent) {
        for (uint32_t i = 0; i < parent->childCount; ++i) {
            const SceneNode& c = parent->children[i];
            if (c.type == kNodeGroup) {
                nodes(&c);
            } else if (c.type == kNodeMesh && c.mesh) {
                material(c.mesh->materialIndex);
                // The index test has to come first, because the flags are looked up in the table
                // with that same index.
                if (c.mesh->materialIndex < materialCount &&
                    (materials[c.mesh->materialIndex].flags & kMaterialMirror) &&
                    c.mesh->normalCount == 0) {
                    ++mirrorsWithoutNormal;
                }
            }
        }
    }
};

} // namespace

// ---- SceneReader -------------------------------------------------------------------------------

void SceneReader::copy(uint32_t size, void* destination) {
    std::memcpy(destination, data_ + offset_, size);
    offset_ += size;
}

uint32_t SceneReader::slowRead(uint32_t size, void* destination) {
    if (!stopped_ && size <= size_ - offset_ && stream_) {
        ready_ = stream_->waitFor(offset_ + size);
    }
    if (stopped_ || size > ready_ - offset_) {
        if (!stopped_) {
            char what[96];
            std::snprintf(what, sizeof what, "a field of %u bytes runs past the end (%zu bytes)",
                          size, size_);
            stop(what);
        }
        std::memset(destination, 0, size);
        return 0;
    }
    copy(size, destination);
    return size;
}

// Guards allocations: it tells whether count records of at least recordSize bytes could still be
// there. Passing does not promise that the data is complete, so the reads after it can still stop.
// recordSize must not be 0.
bool SceneReader::fits(uint64_t count, uint64_t recordSize, const char* field) {
    if (stopped_) {
        return false;
    }
    const uint64_t left = size_ - offset_;
    // Dividing the bytes left avoids a product that could overflow. With 100 bytes left and 8-byte
    // records, 100 / 8 = 12, so a count of 12 passes and 13 stops the load.
    if (count != 0 && (count > left / recordSize)) {
        char what[160];
        std::snprintf(
            what, sizeof what, "%s %llu needs at least %llu bytes per record, %llu bytes are left",
            field, static_cast<unsigned long long>(count),
            static_cast<unsigned long long>(recordSize), static_cast<unsigned long long>(left));
        stop(what);
        return false;
    }
    return true;
}

void SceneReader::stop(const char* what) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    if (stream_) {
        stream_->finish(); // what the archive says of the entry comes first
    }
    char message[256];
    std::snprintf(message, sizeof message, "scene file, offset %zu: %s; the load stops here",
                  offset_, what);
    DXTraceA(kModule, __LINE__, E_FAIL, message, TRUE);
}

// ---- the load ----------------------------------------------------------------------------------

int Engine::createSceneRoots() {
    // Both roots must exist before a scene is loaded. The scene root is a group so that the node
    // walks and destroyNode handle its children, and an all-zero BSP node is already a valid tree
    // with nothing to draw.
    sceneRoot = AllocateZeroed<SceneNode>(1);
    sceneRoot->type = kNodeGroup;
    D3DXMatrixIdentity(&sceneRoot->localMatrix);
    D3DXMatrixIdentity(&sceneRoot->worldMatrix);
    bspRoot = AllocateZeroed<BspNode>(1);
    return 1;
}

constexpr const char* kSceneArchive = "Scene.dat";

void Engine::prefetchScene(const char* sceneName) {
    kelvarn::archive::PrefetchArchiveEntry(kSceneArchive, sceneName);
}

int Engine::loadScene(const char* sceneName) {
    // Read as it is decoded; the entry's size bounds the reader: the file is never read past
    // its end.
    kelvarn::archive::ArchiveStream file(kSceneArchive, sceneName, true);
    reader.begin(file);
    readScene();
    file.finish();
    return 1;
}

int Engine::loadSceneFromMemory(const BYTE* data, size_t size) {
    reader.begin(data, size);
    readScene();
    return 1;
}

void Engine::readScene() {
    bspDepth = 0;
    nodeDepth = 0;
    if (bspRoot) {
        readBspNode(bspRoot);
    }
    readMaterials();
    if (sceneRoot) {
        readNodeList(sceneRoot);
    }
    readCameraPath();
    uint32_t trailer[3];
    for (uint32_t& v : trailer) {
        ReadField(v);
    }
    reader.finishInput();

    // After a stop the one trace has been given; what was read is left as it is (the
    // renderer's IsDrawable keeps batches with an unknown material off the screen).
    LoadCheck check{materialCount, materials};
    if (bspRoot && !reader.stopped()) {
        check.bsp(bspRoot);
    }
    if (sceneRoot && !reader.stopped()) {
        check.nodes(sceneRoot);
    }
    if (check.badMaterialCount != 0) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "scene file: %u batches or meshes name a material beyond the %u of the "
                      "table (first: %u); they are not drawn",
                      check.badMaterialCount, materialCount, check.firstBadMaterial);
        DXTraceA(kModule, __LINE__, E_FAIL, message, TRUE);
    }
    if (check.mirrorsWithoutNormal != 0) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "scene file: %u mirror meshes have no plane normal; they are not drawn as "
                      "mirrors",
                      check.mirrorsWithoutNormal);
        DXTraceA(kModule, __LINE__, E_FAIL, message, TRUE);
    }

    if (device) {
        device->SetRenderState(D3DRS_AMBIENT, 0x00FFFFFF);
    }
    reader.end();
}

// Frees what the scene owns but keeps the two root structs, emptied, so that another scene can be
// read into them. Pointers and counts are cleared along with the memory, so a second call finds
// nothing left to free.
int Engine::destroyScene() {
    tickCount = 0;
    if (sceneRoot) {
        destroyNode(sceneRoot);
    }
    if (bspRoot) {
        destroyBspNode(bspRoot);
    }
    releaseMaterials();
    std::free(scrollerText);
    scrollerText = nullptr;
    scrollerLineCount = 0;
    for (uint32_t i = 0; i < textureCount; ++i) {
        Release(textures[i].texture);
    }
    std::free(textures);
    textures = nullptr;
    textureCount = 0;
    std::free(eyeKeys);
    std::free(targetKeys);
    eyeKeys = nullptr;
    targetKeys = nullptr;
    eyeKeyCount = targetKeyCount = 0;
    eyeKeyIndex = targetKeyIndex = 0;
    return 1;
}

// ---- BSP tree ----------------------------------------------------------------------------------

int Engine::readBspNode(BspNode* node) {
    ReadBatches(device, node->frontBatches, node->frontBatchCount, node->frontLightmap);
    ReadBatches(device, node->backBatches, node->backBatchCount, node->backLightmap);
    ReadField(node->plane.a);
    ReadField(node->plane.b);
    ReadField(node->plane.c);
    ReadField(node->plane.d);
    ++bspDepth;
    for (int side = 0; side < 2; ++side) {
        uint32_t& has = side == 0 ? node->hasFront : node->hasBack;
        BspNode*& child = side == 0 ? node->front : node->back;
        ReadField(has);
        if (reader.stopped()) {
            has = 0;
            break;
        }
        if (has == 0) {
            continue;
        }
        if (!BspNodeFitsAt(bspDepth + 1)) {
            has = 0;
            reader.stop("the BSP tree is deeper than the engine's limit");
            break;
        }
        child = AllocateZeroed<BspNode>(1);
        readBspNode(child);
    }
    --bspDepth;
    return 1;
}

// Empties a node without freeing the node itself. The recursion empties the children first and
// then their structs are freed here, which is why the root struct outlives destroyScene.
int Engine::destroyBspNode(BspNode* node) {
    DestroyBatches(node->backBatches, node->backBatchCount);
    DestroyBatches(node->frontBatches, node->frontBatchCount);
    Release(node->frontLightmap);
    Release(node->backLightmap);
    if (node->back) {
        destroyBspNode(node->back);
    }
    if (node->front) {
        destroyBspNode(node->front);
    }
    std::free(node->back);
    std::free(node->front);
    node->back = nullptr;
    node->front = nullptr;
    return 1;
}

// ---- Materials ---------------------------------------------------------------------------------

Material* Engine::appendMaterial() {
    // realloc may move the table, so a Material pointer or reference taken before this call must
    // not be used after it. The count grows with each entry, so after a stopped load
    // releaseMaterials still covers exactly the entries that exist.
    void* grown = std::realloc(materials, (size_t{materialCount} + 1) * sizeof(Material));
    materials = static_cast<Material*>(grown);
    Material* m = &materials[materialCount++];
    std::memset(m, 0, sizeof *m);
    return m;
}

int Engine::readMaterials() {
    uint32_t count = 0;
    ReadField(count);
    if (count == 0 || !reader.fits(count, kMinMaterialSize, "material count")) {
        return 1;
    }
    for (uint32_t i = 0; i < count && !reader.stopped(); ++i) {
        const uint32_t index = materialCount;
        appendMaterial();
        bool cloud = false;
        uint8_t flags = 0;
        ReadField(flags);
        materials[index].flags = flags;
        char name[kSceneNameSize];
        IDirect3DTexture8* slots[3] = {};
        if (flags & kMaterialTexture0) {
            ReadName(name);
            if (std::memcmp(name, kCloudTextureName, sizeof kCloudTextureName) == 0) {
                cloud = true;
                slots[0] = cloudTexture;
                if (slots[0]) {
                    slots[0]->AddRef();
                }
            } else if (!reader.stopped()) {
                slots[0] = LoadMaterialTexture(device, name);
            }
        }
        if (flags & kMaterialTexture1) {
            ReadName(name);
            if (!reader.stopped()) {
                slots[1] = LoadMaterialTexture(device, name);
            }
        }
        if (flags & kMaterialMirror) {
            uint8_t mirrorValue[kMirrorValueSize];
            reader.Read(kMirrorValueSize, mirrorValue);
        }
        if (flags & kMaterialTexture2) {
            ReadName(name);
            if (!reader.stopped()) {
                slots[2] = LoadMaterialTexture(device, name);
            }
        }
        Material& m = materials[index];
        m.texture0 = slots[0];
        m.texture1 = slots[1];
        m.texture2 = slots[2];
        D3DMATERIAL8& d = m.material;
        ReadField(d.Ambient.r);
        ReadField(d.Ambient.g);
        ReadField(d.Ambient.b);
        ReadField(d.Diffuse.r);
        ReadField(d.Diffuse.g);
        ReadField(d.Diffuse.b);
        ReadField(d.Specular.r);
        ReadField(d.Specular.g);
        ReadField(d.Specular.b);
        ReadField(d.Emissive.r);
        ReadField(d.Emissive.g);
        ReadField(d.Emissive.b);
        ReadField(d.Power);
        d.Diffuse.r = d.Diffuse.g = d.Diffuse.b = 1.0f;
        d.Ambient.r = d.Ambient.g = d.Ambient.b = cloud ? 1.0f : 0.0f;
    }
    return 1;
}

int Engine::releaseMaterials() {
    for (uint32_t i = 0; i < materialCount; ++i) {
        Release(materials[i].texture0);
        Release(materials[i].texture1);
        Release(materials[i].texture2);
    }
    std::free(materials);
    materials = nullptr;
    materialCount = 0;
    return 1;
}

// ---- Node hierarchy ----------------------------------------------------------------------------

SceneNode* Engine::appendChildNode(SceneNode* parent, uint32_t type) {
    // realloc may move the siblings, so pointers to this parent's earlier children go stale. Their
    // payloads and child arrays are separate allocations and keep their addresses, so the nodes
    // can be moved as plain bytes.
    void* grown =
        std::realloc(parent->children, (size_t{parent->childCount} + 1) * sizeof(SceneNode));
    parent->children = static_cast<SceneNode*>(grown);
    SceneNode* node = &parent->children[parent->childCount++];
    std::memset(static_cast<void*>(node), 0, sizeof *node);
    node->type = type;
    if (type == kNodeMesh) {
        node->mesh = AllocateZeroed<Mesh>(1);
    } else if (type == kNodeLight) {
        node->light = AllocateZeroed<LightRecord>(1);
        // A flare starts at full strength, so a light that is off screen at first still fades out:
        // drawLightFlare uses 0.95 on its first frame, then 0.9025, and so on.
        node->light->flareFade = 1.0f;
    } else if (type == kNodeEmitter) {
        node->emitter = AllocateZeroed<Emitter>(1);
    }
    return node;
}

int Engine::readNodeList(SceneNode* parent) {
    uint32_t count = 0;
    ReadField(count);
    if (count == 0 || !reader.fits(count, kMinNodeSize, "node count")) {
        return 1;
    }
    ++nodeDepth;
    for (uint32_t i = 0; i < count && !reader.stopped(); ++i) {
        uint32_t type = 0;
        ReadField(type);
        if (reader.stopped()) {
            break;
        }
        if (type < kNodeGroup || type > kNodeEmitter) {
            char what[64];
            std::snprintf(what, sizeof what, "node type %u is not a node type", type);
            reader.stop(what);
            break;
        }
        if (type == kNodeGroup && !NodeListFitsAt(nodeDepth + 1)) {
            reader.stop("the node hierarchy is deeper than the engine's limit");
            break;
        }
        const uint32_t index = parent->childCount;
        appendChildNode(parent, type);
        SceneNode* node = &parent->children[index];
        switch (type) {
        case kNodeGroup:
            readNodeList(node);
            break;
        case kNodeMesh:
            readMesh(node);
            break;
        case kNodeLight:
            readLight(node);
            break;
        case kNodeEmitter:
            setUpEmitter(node);
            break;
        }
        ReadVector(node->position);
        ReadQuaternion(node->rotation);
        ReadVector(node->scale);
        D3DXMATRIX rotation, translation;
        D3DXMatrixScaling(&node->localMatrix, node->scale.x, node->scale.y, node->scale.z);
        D3DXMatrixRotationQuaternion(&rotation, &node->rotation);
        D3DXMatrixMultiply(&node->localMatrix, &node->localMatrix, &rotation);
        D3DXMatrixTranslation(&translation, node->position.x, node->position.y, node->position.z);
        D3DXMatrixMultiply(&node->localMatrix, &node->localMatrix, &translation);
        node->worldMatrix = node->localMatrix;
        uint32_t unused;
        ReadField(unused);
        readVectorTrack(node->positionKeyCount, node->positionKeys);
        readRotationTrack(node->rotationKeyCount, node->rotationKeys);
    }
    --nodeDepth;
    return 1;
}

// The first vertex's position and the first normal are kept in main memory because drawMirror
// builds its plane from them. A mesh without vertices gets no buffer and leaves the plane point at
// 0.
int Engine::readMesh(SceneNode* node) {
    Mesh& mesh = *node->mesh;
    ReadField(mesh.vertexCount);
    mesh.vertexBuffer = ReadVertexBuffer(device, mesh.vertexCount, sizeof(MeshVertex),
                                         kMeshVertexFvf, &mesh.planePoint);
    ReadField(mesh.normalCount);
    if (!reader.fits(mesh.normalCount, 12, "normal count")) {
        mesh.normalCount = 0;
        return 1;
    }
    mesh.normals = AllocateZeroed<D3DXVECTOR3>(mesh.normalCount);
    for (uint32_t i = 0; i < mesh.normalCount; ++i) {
        ReadVector(mesh.normals[i]);
    }
    ReadField(mesh.materialIndex);
    return 1;
}

int Engine::readLight(SceneNode* node) {
    LightRecord& record = *node->light;
    D3DLIGHT8& light = record.light;
    uint32_t type = 0;
    ReadField(type);
    ReadField(light.Position.x);
    ReadField(light.Position.y);
    ReadField(light.Position.z);
    ReadField(light.Direction.x);
    ReadField(light.Direction.y);
    ReadField(light.Direction.z);
    ReadField(light.Diffuse.r);
    ReadField(light.Diffuse.g);
    ReadField(light.Diffuse.b);
    ReadField(light.Range);
    ReadField(light.Attenuation0);
    ReadField(light.Attenuation1);
    ReadField(light.Attenuation2);
    ReadField(light.Phi);
    ReadField(light.Theta);
    ReadField(light.Falloff);
    // The attenuation from the file is read and replaced: 1 / (1 + 0 * d + 0 * d * d) = 1, so
    // brightness does not fall with distance inside the light's range.
    light.Attenuation0 = 1.0f;
    light.Attenuation1 = 0.0f;
    light.Attenuation2 = 0.0f;
    record.index = lightCount++;
    if (reader.stopped()) {
        return 1;
    }
    // The light is not given to the device, but the record stays on the node, so drawLightFlare
    // still draws a flare at its position.
    if (type < D3DLIGHT_POINT || type > D3DLIGHT_DIRECTIONAL) {
        // The index is still taken, so the lights after it keep their file-order indices.
        char message[96];
        std::snprintf(message, sizeof message,
                      "scene file: light %u has type %u, not a light type; it stays off",
                      record.index, type);
        DXTraceA(kModule, __LINE__, E_FAIL, message, TRUE);
        return 1;
    }
    light.Type = static_cast<D3DLIGHTTYPE>(type);
    if (device) {
        device->SetLight(record.index, &light);
        device->LightEnable(record.index, TRUE);
    }
    return 1;
}

// Takes nothing from the file; the settings are fixed here and go to the first emitter counted.
// Later ones stay zeroed, with no particle array and a live count of 0, so drawParticles draws
// nothing for them.
int Engine::setUpEmitter(SceneNode* node) {
    Emitter& e = *node->emitter;
    if (emitterCount == 0) {
        e.startTick = 0;
        e.endTick = 2600;
        e.emitPerTick = 1;
        e.particleLife = 100;
        e.capacity = 100;
        e.liveCount = 0;
        e.velocitySpread = D3DXVECTOR3(2.0f, 1.0f, 2.0f);
        e.particles = AllocateZeroed<Particle>(e.capacity);
    }
    ++emitterCount;
    return 1;
}

// Frees what a node owns but not the node, which is an element of its parent's child array and
// goes when that array is freed. The type chooses the payload; the key tracks below are common to
// all types.
int Engine::destroyNode(SceneNode* node) {
    switch (node->type) {
    case kNodeGroup:
        for (uint32_t i = 0; i < node->childCount; ++i) {
            destroyNode(&node->children[i]);
        }
        std::free(node->children);
        node->children = nullptr;
        node->childCount = 0;
        break;
    case kNodeMesh:
        if (node->mesh) {
            Release(node->mesh->vertexBuffer);
            std::free(node->mesh->normals);
        }
        std::free(node->mesh);
        node->mesh = nullptr;
        break;
    case kNodeLight:
        std::free(node->light);
        node->light = nullptr;
        break;
    case kNodeEmitter:
        if (node->emitter) {
            std::free(node->emitter->particles);
        }
        std::free(node->emitter);
        node->emitter = nullptr;
        break;
    }
    std::free(node->positionKeys);
    std::free(node->rotationKeys);
    std::free(node->scaleKeys);
    node->positionKeys = nullptr;
    node->rotationKeys = nullptr;
    node->scaleKeys = nullptr;
    node->positionKeyCount = node->rotationKeyCount = node->scaleKeyCount = 0;
    node->positionKeyIndex = node->rotationKeyIndex = node->scaleKeyIndex = 0;
    return 1;
}

// ---- Key tracks and the camera path ------------------------------------------------------------

namespace {

// 1 / (later - earlier) in ticks; 0 when the later key is not later, so a zero-length or
// wrapped segment never puts an infinity or NaN into a matrix.
float InverseSpan(uint32_t earlier, uint32_t later) {
    // Ticks 100 to 150 give 1 / 50 = 0.02. The comparison comes before the subtraction because the
    // values are unsigned: 150 to 100 would wrap to over four billion.
    return later > earlier ? 1.0f / static_cast<float>(later - earlier) : 0.0f;
}

// A key count, then that many keys of keyFileSize bytes: each key's time, then the rest of it
// by readKey. A count beyond what is left of the file reads as no keys, and a cut-off key is left
// out. Each key but the last gets the inverse of its span to the next.
template <typename Key, typename ReadKey>
void ReadKeyTrack(uint32_t& count, Key*& keys, uint64_t keyFileSize, ReadKey readKey) {
    ReadField(count);
    if (!reader.fits(count, keyFileSize, "key count")) {
        count = 0;
        return;
    }
    keys = AllocateZeroed<Key>(count);
    uint32_t complete = 0;
    for (uint32_t i = 0; i < count && !reader.stopped(); ++i) {
        Key& k = keys[i];
        ReadField(k.time);
        readKey(k);
        if (reader.stopped()) {
            break;
        }
        // A span is known once the next key has been read, so it is filled in one key late. Times
        // 0, 50, 150 give 0.02 and 0.01, and the last key keeps the 0 it was allocated with.
        if (i >= 1) {
            keys[i - 1].invSpan = InverseSpan(keys[i - 1].time, k.time);
        }
        complete = i + 1;
    }
    // After a cut-off the array is longer than the count. The complete keys stay usable, and
    // freeing needs only the pointer.
    count = complete;
}

} // namespace

// A key is its time and nine floats in the file. The inverse span is not stored there but worked
// out by ReadKeyTrack, so the size in memory must not be used in place of kVectorKeyFileSize.
int Engine::readVectorTrack(uint32_t& count, VectorKey*& keys) {
    ReadKeyTrack(count, keys, kVectorKeyFileSize, [](VectorKey& k) {
        ReadVector(k.value);
        ReadVector(k.inTangent);
        ReadVector(k.outTangent);
    });
    return 1;
}

// A key is its time and three quaternions, twelve floats, each quaternion in x, y, z, w order.
int Engine::readRotationTrack(uint32_t& count, QuaternionKey*& keys) {
    ReadKeyTrack(count, keys, kQuaternionKeyFileSize, [](QuaternionKey& k) {
        ReadQuaternion(k.value);
        ReadQuaternion(k.further[0]);
        ReadQuaternion(k.further[1]);
    });
    return 1;
}

// The eye and target points come first, then a separate track for each. The two tracks have their
// own counts and times, so their keys need not match up.
int Engine::readCameraPath() {
    ReadVector(cameraEye);
    ReadVector(cameraTarget);
    readVectorTrack(eyeKeyCount, eyeKeys);
    readVectorTrack(targetKeyCount, targetKeys);
    return 1;
}
