// The minimal file, the BSP tree section and the materials section.
#include "SceneFixtures.h"

#include <cstring>

namespace {

// Builds scene descriptions in memory, turns them into bytes with the scene writer, loads those
// into a fresh engine and compares the engine's structures with the description. The description
// therefore serves as both input and expected result, and it has to outlive the load. The builders
// fill vertices and texels with patterned values, so that a shifted or swapped field shows up as a
// mismatch. Trace captures are opened before the load, because a quiet load is part of what
// several tests check. The material tests also need an image archive in the working directory,
// which their fixture provides.
sf::BatchDesc Batch(uint32_t vertexCount, uint32_t materialIndex, float tag) {
    sf::BatchDesc b;
    b.materialIndex = materialIndex;
    for (uint32_t i = 0; i < vertexCount; ++i) {
        const float f = tag + static_cast<float>(i);
        // Multiples of f keep the fields of one vertex apart. With tag 10, vertex 2 has f = 12, so
        // x is 12 and the four texture values are 24, 36, 48 and 60.
        b.vertices.push_back({{f, f + 0.1f, f + 0.2f}, {0, 0, 1}, f * 2, f * 3, f * 4, f * 5});
    }
    return b;
}

sf::LightmapDesc Lightmap(uint32_t size, uint8_t seed) {
    sf::LightmapDesc l;
    l.size = size;
    for (uint32_t i = 0; i < size * size * 4; ++i) {
        // Four bytes per texel, wrapping modulo 256. The step of 7 is odd, so no byte value
        // repeats within 256 bytes. A 4 x 4 map with seed 9 ends in 9 + 63 * 7 = 450, stored as
        // 194.
        l.texels.push_back(static_cast<uint8_t>(seed + i * 7));
    }
    return l;
}

void ExpectBatch(const BspBatch& loaded, const sf::BatchDesc& written) {
    EXPECT_EQ(loaded.vertexCount, written.vertices.size());
    EXPECT_EQ(loaded.materialIndex, written.materialIndex);
    // A failed ASSERT in this helper leaves only the helper, and the calling test carries on with
    // its next check.
    ASSERT_NE(loaded.vertexBuffer, nullptr);
    const std::vector<BspVertex> v = ReadVertices<BspVertex>(loaded.vertexBuffer);
    // ReadVertices derives its count from the buffer's byte size, so this also proves that the
    // buffer holds exactly the written vertices and no spare room.
    ASSERT_EQ(v.size(), written.vertices.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const sf::BspVertexDesc& w = written.vertices[i];
        // Exact float comparison is right here because the values are only copied, never computed
        // again.
        EXPECT_EQ(v[i].x, w.position.x);
        EXPECT_EQ(v[i].z, w.position.z);
        EXPECT_EQ(v[i].nz, w.normal.z);
        EXPECT_EQ(v[i].u0, w.u0);
        EXPECT_EQ(v[i].v1, w.v1);
    }
}

TEST(SceneFile, TheMinimalFileIs84BytesAndLoadsEmpty) {
    sf::SceneDesc scene;
    scene.camera.eye = {1, 2, 3};
    scene.camera.target = {4, 5, 6};
    std::vector<uint8_t> bytes = Write(scene);
    // The BSP root takes 32 of these bytes: two batch counts (8), the plane (16) and two child
    // flags (8). A lightmap size is present only after a non-empty batch list, so none appears
    // here.
    ASSERT_EQ(bytes.size(), 84u);
    // The first pass loads the exact file, the second one of 93 bytes whose last nine are filler.
    for (size_t extra : {0, 9}) {
        bytes.resize(84 + extra, 0xEE); // bytes after the trailer are ignored
        kelvarn::ScopedTraceCapture traces;
        SceneEngine s;
        s.load(bytes);
        EXPECT_TRUE(traces.records().empty());
        const BspNode& root = *s->bspRoot;
        EXPECT_EQ(root.frontBatchCount + root.backBatchCount, 0u);
        EXPECT_EQ(root.front, nullptr);
        EXPECT_EQ(root.back, nullptr);
        EXPECT_EQ(root.frontLightmap, nullptr);
        EXPECT_EQ(s->materialCount, 0u);
        EXPECT_EQ(s->sceneRoot->childCount, 0u);
        EXPECT_EQ(s->cameraEye, D3DXVECTOR3(1, 2, 3));
        EXPECT_EQ(s->cameraTarget, D3DXVECTOR3(4, 5, 6));
        EXPECT_EQ(s->eyeKeyCount + s->targetKeyCount, 0u);
        DWORD ambient = 0;
        s->device->GetRenderState(D3DRS_AMBIENT, &ambient);
        EXPECT_EQ(ambient, 0x00FFFFFFu); // white, with no light in the scene
    }
}

TEST(SceneFile, BspRecordsKeepTheirFieldOrder) {
    // Root: two front batches (4 vertices, not a multiple of 3, and 3) with a 2 x 2 lightmap;
    // front child with only a back list and only a back child (hasFront/hasBack value 7);
    // back child with a front list.
    sf::SceneDesc scene;
    sf::BspNodeDesc& root = scene.bsp;
    // Four vertices make no whole number of triangles, so this shows that the loader keeps the
    // count as written instead of rounding it.
    root.frontBatches = {Batch(4, 1, 10), Batch(3, 0, 20)};
    root.frontLightmap = Lightmap(2, 1);
    root.plane = {0.5f, -1, 2, 3};
    root.front = std::make_unique<sf::BspNodeDesc>();
    root.front->backBatches = {Batch(6, 2, 30)};
    root.front->backLightmap = Lightmap(4, 9);
    root.front->plane = {1, 0, 0, -4};
    // The flag is written for the child that exists, here the back one. The loaded node must keep
    // the raw 7, so code that reads hasFront or hasBack has to test for non-zero, not for 1.
    root.front->childFlag = 7;
    root.front->back = std::make_unique<sf::BspNodeDesc>();
    root.front->back->plane = {0, 1, 0, 8};
    root.back = std::make_unique<sf::BspNodeDesc>();
    root.back->frontBatches = {Batch(3, 0, 40)};
    root.back->frontLightmap = Lightmap(1, 5);
    // The batches use material indices 0 to 2. With fewer materials the load would report the bad
    // indices and the empty-trace check below would fail.
    scene.materials.resize(3);

    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(Write(scene));
    EXPECT_TRUE(traces.records().empty());
    const BspNode& r = *s->bspRoot;
    ASSERT_EQ(r.frontBatchCount, 2u);
    ExpectBatch(r.frontBatches[0], root.frontBatches[0]);
    ExpectBatch(r.frontBatches[1], root.frontBatches[1]);
    EXPECT_EQ(r.backBatchCount, 0u);
    ASSERT_NE(r.frontLightmap, nullptr);
    // ReadLevel0 drops the row padding of the locked texture, so the result can be compared byte
    // for byte with the texels as written.
    EXPECT_EQ(ReadLevel0(r.frontLightmap), root.frontLightmap.texels);
    EXPECT_EQ(r.backLightmap, nullptr);
    EXPECT_EQ(r.plane.a, 0.5f);
    EXPECT_EQ(r.plane.d, 3.0f);
    EXPECT_EQ(r.hasFront, 1u);
    // The front child's whole record lies between hasFront and hasBack. A wrong size anywhere in
    // that subtree would shift this value and everything after it.
    EXPECT_EQ(r.hasBack, 1u);

    ASSERT_NE(r.front, nullptr);
    const BspNode& f = *r.front;
    EXPECT_EQ(f.frontBatchCount, 0u);
    EXPECT_EQ(f.frontLightmap, nullptr);
    ASSERT_EQ(f.backBatchCount, 1u);
    ExpectBatch(f.backBatches[0], root.front->backBatches[0]);
    ASSERT_NE(f.backLightmap, nullptr);
    EXPECT_EQ(ReadLevel0(f.backLightmap), root.front->backLightmap.texels);
    EXPECT_EQ(f.plane.d, -4.0f);
    EXPECT_EQ(f.hasFront, 0u);
    EXPECT_EQ(f.front, nullptr);
    EXPECT_EQ(f.hasBack, 7u);
    ASSERT_NE(f.back, nullptr);
    EXPECT_EQ(f.back->plane.d, 8.0f);

    ASSERT_NE(r.back, nullptr);
    ASSERT_EQ(r.back->frontBatchCount, 1u);
    ExpectBatch(r.back->frontBatches[0], root.back->frontBatches[0]);
    EXPECT_EQ(ReadLevel0(r.back->frontLightmap), root.back->frontLightmap.texels);
}

TEST(SceneFile, EmptyBatchesAndEmptyLightmapsMakeNoResource) {
    sf::SceneDesc scene;
    // Both batches name material 0, which exists, so the vertex count alone decides which of them
    // is drawable. The empty one still keeps its place in the list.
    scene.bsp.frontBatches = {Batch(0, 0, 0), Batch(3, 0, 1)};
    scene.bsp.frontLightmap = Lightmap(0, 0);
    scene.materials.resize(1);
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(Write(scene));
    EXPECT_TRUE(traces.records().empty());
    ASSERT_EQ(s->bspRoot->frontBatchCount, 2u);
    EXPECT_EQ(s->bspRoot->frontBatches[0].vertexBuffer, nullptr);
    EXPECT_FALSE(IsDrawable(s->bspRoot->frontBatches[0], s->materialCount));
    EXPECT_TRUE(IsDrawable(s->bspRoot->frontBatches[1], s->materialCount));
    EXPECT_EQ(s->bspRoot->frontLightmap, nullptr);
}

// ---- materials -----------------------------------------------------------------------------

class Materials : public ::testing::Test {
protected:
    void SetUp() override {
        // The three colour images have widths 2, 4 and 8, so a loaded texture can be recognised by
        // its width. Both spellings of the cloud name exist as files, which lets the cloud test
        // tell a file load from the engine's own texture.
        dir.archive("Textures.dat", {{"Red.bmp", SolidBmp(2, 2, 0, 0, 255)},
                                     {"Green.bmp", SolidBmp(4, 4, 0, 255, 0)},
                                     {"Blue.bmp", SolidBmp(8, 8, 255, 0, 0)},
                                     {"cloudgen.bmp", SolidBmp(2, 2, 9, 9, 9)},
                                     {"CloudGen.bmp", SolidBmp(2, 2, 9, 9, 9)}});
    }
    static UINT Width(IDirect3DTexture8* t) {
        D3DSURFACE_DESC d{};
        t->GetLevelDesc(0, &d);
        return d.Width;
    }
    // Its constructor changes the working directory before SetUp runs, so the relative archive
    // name lands in the scratch folder. GoogleTest builds a new fixture for each test, and the
    // destructor restores the old directory.
    ScratchDir dir;
};

TEST_F(Materials, FlagsChooseTheFieldsAndTheColoursAreReplaced) {
    sf::SceneDesc scene;
    sf::MaterialDesc plain;
    plain.ambient = {0.3f, 0.3f, 0.3f};
    plain.diffuse = {0.2f, 0.2f, 0.2f};
    plain.specular = {0.1f, 0.2f, 0.3f};
    plain.emissive = {0.4f, 0.5f, 0.6f};
    plain.power = 12;
    plain.extraFlags = 0xF0; // no meaning
    sf::MaterialDesc all = plain;
    all.texture0 = "Red.bmp";
    // The spelling differs in case from the archived Green.bmp, and the load must still find it.
    all.texture1 = "green.BMP";
    all.mirror = true;
    all.mirrorValue = 0xDEADBEEF;
    all.texture2 = "Blue.bmp";
    scene.materials = {plain, all};
    const std::vector<uint8_t> bytes = Write(scene);
    // A bare material is one flag byte plus 13 floats (four RGB colours and the power), 53 bytes.
    // The second adds three 256-byte name fields and the 4-byte mirror value, 825 in all, for a
    // file of 962 bytes.
    EXPECT_EQ(bytes.size(), 84u + 53 + (53 + 3 * 256 + 4));

    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(bytes);
    EXPECT_TRUE(traces.records().empty());
    ASSERT_EQ(s->materialCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const D3DMATERIAL8& m = s->materials[i].material;
        // The file says 0.2 for diffuse and 0.3 for ambient, but the loader puts in 1 and 0.
        // Specular, emissive and power come through unchanged.
        EXPECT_EQ(m.Diffuse.r, 1.0f);
        EXPECT_EQ(m.Diffuse.b, 1.0f);
        EXPECT_EQ(m.Ambient.g, 0.0f);
        EXPECT_EQ(m.Specular.b, 0.3f);
        EXPECT_EQ(m.Emissive.r, 0.4f);
        EXPECT_EQ(m.Power, 12.0f);
        EXPECT_EQ(m.Diffuse.a + m.Ambient.a + m.Specular.a + m.Emissive.a, 0.0f);
    }
    const Material& p = s->materials[0];
    EXPECT_EQ(p.flags, 0xF0);
    EXPECT_EQ(p.texture0, nullptr);
    EXPECT_EQ(p.texture1, nullptr);
    const Material& a = s->materials[1];
    // The four optional fields set the low four bits, and the extra 0xF0 fills the rest.
    EXPECT_EQ(a.flags, 0xFF);
    ASSERT_NE(a.texture0, nullptr);
    ASSERT_NE(a.texture1, nullptr);
    ASSERT_NE(a.texture2, nullptr);
    EXPECT_EQ(Width(a.texture0), 2u); // names in the order texture 0, 1, mirror value, 2
    EXPECT_EQ(Width(a.texture1), 4u);
    EXPECT_EQ(Width(a.texture2), 8u);
}

TEST_F(Materials, OnlyAnExactCloudGenNameInSlot0IsTheCloudTexture) {
    struct Case {
        const char* name;
        std::string texture0, texture1;
        bool cloud;
    };
    const Case cases[] = {
        {"exact name in slot 0", "CloudGen.bmp", "", true},
        {"lower case is a file", "cloudgen.bmp", "", false},
        {"slot 1 is a file", "", "CloudGen.bmp", false},
    };
    for (const Case& c : cases) {
        sf::SceneDesc scene;
        sf::MaterialDesc m;
        m.texture0 = c.texture0;
        m.texture1 = c.texture1;
        scene.materials = {m};
        SceneEngine s;
        // Taken before the load, so the difference afterwards is exactly what the material holds:
        // one reference if it shares the cloud texture, none if its image came from a file.
        const ULONG before = RefCount(s->cloudTexture);
        s.load(Write(scene));
        const Material& loaded = s->materials[0];
        EXPECT_EQ(loaded.texture0 == s->cloudTexture, c.cloud) << c.name;
        // Ambient shows the special case too: the cloud material gets 1 where other materials get
        // 0.
        EXPECT_EQ(loaded.material.Ambient.r, c.cloud ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(RefCount(s->cloudTexture), before + (c.cloud ? 1 : 0)) << c.name;
        IDirect3DTexture8* file = c.texture0.empty() ? loaded.texture1 : loaded.texture0;
        if (!c.cloud) {
            EXPECT_NE(file, nullptr) << c.name;
        }
    }
}

TEST_F(Materials, TwoMaterialsNamingOneImageGetTwoTextures) {
    sf::SceneDesc scene;
    sf::MaterialDesc m;
    m.texture0 = "Red.bmp";
    scene.materials = {m, m};
    SceneEngine s;
    s.load(Write(scene));
    ASSERT_NE(s->materials[0].texture0, nullptr);
    // Textures are not shared by name, so each material owns the one in its slot.
    EXPECT_NE(s->materials[0].texture0, s->materials[1].texture0);
}

TEST_F(Materials, ANameWithoutTerminatorIsCutAndAMissingImageLeavesTheSlotEmpty) {
    sf::SceneDesc scene;
    sf::MaterialDesc m;
    // 255 characters are the most that leave room for the terminator in the 256-byte field. The
    // patch below then overwrites that terminator, at offset 292.
    m.texture0 = std::string(255, 'x');
    scene.materials = {m};
    std::vector<uint8_t> bytes = Write(scene);
    bytes[32 + 4 + 1 + 255] = 'x'; // BSP root, count, flags: the name's last byte
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s.load(bytes);
    // A missing image does not stop the load: the material is kept and only its slot stays null.
    ASSERT_EQ(s->materialCount, 1u);
    EXPECT_EQ(s->materials[0].texture0, nullptr);
    EXPECT_FALSE(traces.records().empty()); // the missing picture is reported
}

} // namespace
