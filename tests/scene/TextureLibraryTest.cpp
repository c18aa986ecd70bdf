// The texture library and the two billboard squares.
#include "SceneFixtures.h"
#include "tests/support/TracedSource.h"

namespace {

// Drives the engine's texture list and its billboard vertex buffers through a SceneEngine. The
// first two tests pack bitmaps into a scratch Textures.dat, add them by name and read
// textureCount, the entries and the captured traces. The last one reads two vertex buffers back
// and compares them with one corner table scaled to each square's size.
TEST(TextureLibrary, EntriesCarryTheirSizeAgainstTheDisplay) {
    ScratchDir dir;
    dir.archive("Textures.dat", {{"Eiche.bmp", SolidBmp(256, 256, 1, 2, 3)},
                                 {"Wide.bmp", SolidBmp(64, 16, 1, 2, 3)}});
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    EXPECT_EQ(s->addTexture("eiche.BMP"), 1); // letter case does not matter
    EXPECT_EQ(s->addTexture("Wide.bmp"), 1);
    EXPECT_TRUE(traces.records().empty());
    ASSERT_EQ(s->textureCount, 2u);
    EXPECT_NE(s->textures[0].texture, nullptr);
    // The ratios are taken against 640 x 480: 256 / 640 = 0.4 here, and 64 / 640 = 0.1 for the
    // wide picture.
    EXPECT_FLOAT_EQ(s->textures[0].widthRatio, 0.4f);
    EXPECT_FLOAT_EQ(s->textures[0].heightRatio, 256.0f / 480.0f);
    EXPECT_FLOAT_EQ(s->textures[1].widthRatio, 0.1f);
    EXPECT_FLOAT_EQ(s->textures[1].heightRatio, 16.0f / 480.0f);
}

TEST(TextureLibrary, APictureThatCannotBeMadeGivesAnEmptyEntry) {
    ScratchDir dir;
    dir.archive("Textures.dat", {{"Bad.bmp", {'B', 'M', 0, 0}}});
    kelvarn::ScopedTraceCapture traces;
    SceneEngine s;
    s->addTexture("Bad.bmp");
    s->addTexture("Missing.bmp");
    ASSERT_EQ(s->textureCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(s->textures[i].texture, nullptr);
        EXPECT_EQ(s->textures[i].widthRatio, 0.0f);
        EXPECT_EQ(s->textures[i].heightRatio, 0.0f);
    }
    // Each failure is told with the picture's name.
    auto told = [&](const std::string& text) {
        for (const kelvarn::TraceRecord& r : traces.records())
            if (r.message.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(told("picture \"Bad.bmp\" cannot be made into a texture"));
    EXPECT_TRUE(told("no entry \"Missing.bmp\""));
}

// A texture that cannot be made is traced with the module and line of the call that failed:
// the material reader's in GFX_Scene for every slot, the texture library's in GFX_Data.
TEST(TextureTraces, NameTheModuleAndLineOfTheFailedLoad) {
    struct Case {
        const char* name;
        std::string sf::MaterialDesc::*slot; // none: the texture library
        const char* module;
    };
    const Case cases[] = {
        {"material texture 0", &sf::MaterialDesc::texture0, "GFX/GFX_Scene.cpp"},
        {"material texture 1", &sf::MaterialDesc::texture1, "GFX/GFX_Scene.cpp"},
        {"material texture 2", &sf::MaterialDesc::texture2, "GFX/GFX_Scene.cpp"},
        {"texture library", nullptr, "GFX/GFX_Data.cpp"},
    };
    ScratchDir dir;
    dir.archive("Textures.dat", {{"Bad.bmp", {'B', 'M', 0, 0}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kelvarn::ScopedTraceCapture traces;
        SceneEngine s;
        if (c.slot) {
            sf::SceneDesc scene;
            scene.materials.resize(1);
            scene.materials[0].*c.slot = "Bad.bmp";
            s.load(Write(scene));
        } else {
            s->addTexture("Bad.bmp");
        }
        ASSERT_EQ(traces.records().size(), 1u);
        const kelvarn::TraceRecord& t = traces.records()[0];
        EXPECT_EQ(t.file, c.module);
        EXPECT_NE(t.message.find("picture \"Bad.bmp\""), std::string::npos) << t.message;
        // The trace stands right after the call whose result it reports.
        const std::string source = kelvarn::test::TracedSource(t, 4);
        EXPECT_TRUE(source.find("LoadNamedTexture(") != std::string::npos ||
                    source.find("D3DXCreateTextureFromFileInMemoryEx(") != std::string::npos)
            << t.file << ":" << t.line << "\n"
            << source;
    }
}

TEST(BillboardQuads, TwoSquaresOfSixVertices) {
    SceneEngine s;
    s->createBillboardQuads();
    const std::vector<MeshVertex> light = ReadVertices<MeshVertex>(s->lightQuad);
    const std::vector<MeshVertex> particle = ReadVertices<MeshVertex>(s->particleQuad);
    ASSERT_EQ(light.size(), 6u);
    ASSERT_EQ(particle.size(), 6u);
    // Columns are the signs of x and y, then u and v. The two triangles share the diagonal from
    // (1, -1) to (-1, 1). Scaled by 50 the light square spans -50 to 50.
    const float corners[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1},
                                 {-1, 1, 0, 1},  {1, -1, 1, 0}, {1, 1, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(light[i].x, 50 * corners[i][0]);
        EXPECT_EQ(light[i].y, 50 * corners[i][1]);
        EXPECT_EQ(light[i].z, 0.0f);
        EXPECT_EQ(particle[i].x, 20 * corners[i][0]);
        EXPECT_EQ(particle[i].y, 20 * corners[i][1]);
        EXPECT_EQ(particle[i].z, 20.0f);
        for (const MeshVertex* v : {&light[i], &particle[i]}) {
            EXPECT_EQ(v->nz, -1.0f);
            EXPECT_EQ(v->nx + v->ny, 0.0f);
            EXPECT_EQ(v->u, corners[i][2]);
            EXPECT_EQ(v->v, corners[i][3]);
        }
    }
    s->lightQuad->Release();
    s->particleQuad->Release();
}

} // namespace
