// kelvarn-scene end to end: build a small scene with a picture, a mirror, a light, the emitter
// and a camera path, read it back with info (the engine's loader), and the exit codes and
// one-line messages of bad input.
#include "tests/scenec/GltfFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace kelvarn::scenec::test {
namespace {

// Runs the command-line tool as a separate process and judges it by exit code, output streams and
// files. SmallScene writes a glTF room and its picture into a temporary directory, Tool starts the
// program and collects the results in a ToolRun, and the tests look for text or parse the JSON
// that info prints. The expected counts in the first test follow directly from what SmallScene
// adds, so the two have to be changed together.
struct ToolRun {
    int code;
    std::string out, err;
};

// Runs the tool through the shell with both streams sent to out.txt and err.txt in dir. A later
// run in the same directory overwrites them, so their text is read into the result before
// returning.
ToolRun Tool(const std::string& args, const std::filesystem::path& dir) {
    std::string command = std::string(KELVARN_SCENE_TOOL) + " " + args + " >" +
                          (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    int status = std::system(command.c_str());
    auto slurp = [](const std::filesystem::path& f) {
        std::ifstream in(f);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    // The wait status holds an exit code only after a normal exit; otherwise code is -1, which no
    // test expects.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir / "out.txt"),
            slurp(dir / "err.txt")};
}

// Needs dir to exist. The order of the materials matters: stone is added first and glass second,
// and the info test looks them up as 0 and 1.
void SmallScene(const std::filesystem::path& dir) {
    WriteFile(dir / "Stone.png", TinyPng(180, 170, 160));
    GltfFixture g;
    g.Json()["images"] = {{{"uri", "Stone.png"}}};
    g.Json()["textures"] = {{{"source", 0}}};
    int stone = g.AddMaterial("stone", nullptr,
                              {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    int glass = g.AddMaterial("glass", {{"kelvarn", {{"mirror", true}}}});
    // A room 400 x 300 x 400 (Y-up), faces inwards, and a mirror on its floor.
    auto quad = [&](V3 a, V3 b, V3 c, V3 d, int m) { return g.AddQuad(a, b, c, d, m); };
    // The six walls become children of this node and so end up in the BSP, where they account for
    // 12 triangles and 6 lightmaps.
    int world = g.AddNode({{"name", "World"}, {"extras", {{"kelvarn", "world"}}}});
    float X = 400, Y = 300, Z = 400;
    // The corner order decides the facing. For the floor the edges (0, 0, Z) and (X, 0, Z) have a
    // cross product along +Y, which points into the room.
    int faces[] = {quad({0, 0, 0}, {0, 0, Z}, {X, 0, Z}, {X, 0, 0}, stone),
                   quad({0, Y, 0}, {X, Y, 0}, {X, Y, Z}, {0, Y, Z}, stone),
                   quad({0, 0, 0}, {X, 0, 0}, {X, Y, 0}, {0, Y, 0}, stone),
                   quad({0, 0, Z}, {0, Y, Z}, {X, Y, Z}, {X, 0, Z}, stone),
                   quad({0, 0, 0}, {0, Y, 0}, {0, Y, Z}, {0, 0, Z}, stone),
                   quad({X, 0, 0}, {X, 0, Z}, {X, Y, Z}, {X, Y, 0}, stone)};
    for (int f : faces)
        g.AddNode({{"mesh", f}}, world);
    // Has no World parent, so it is counted as a mesh and not among the BSP triangles. It lies one
    // unit above the floor.
    g.AddNode({{"name", "Pool"},
               {"mesh", quad({150, 1, 150}, {150, 1, 250}, {250, 1, 250}, {250, 1, 150}, glass)}});
    int lamp = g.AddLight({{"type", "point"}, {"color", {1, 0.9, 0.8}}, {"range", 1000}});
    g.AddNode({{"name", "Lamp"},
               {"translation", {200, 250, 200}},
               {"extensions", {{"KHR_lights_punctual", {{"light", lamp}}}}}});
    g.AddNode({{"name", "Sparks"}, {"extras", {{"kelvarn", "emitter"}}}});
    g.Json()["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 1}, {"znear", 1}}}}};
    int eye = g.AddNode({{"name", "Eye"}, {"camera", 0}, {"translation", {50, 150, 50}}});
    // Three key times need nine numbers, one x, y, z position per key. The target below has two
    // keys and six numbers.
    g.AddChannel(eye, "translation", {0, 2, 4}, {50, 150, 50, 350, 150, 50, 350, 150, 350},
                 "LINEAR");
    int target = g.AddNode({{"name", "Look"}, {"extras", {{"kelvarn", "target"}}}});
    g.AddChannel(target, "translation", {0, 4}, {200, 50, 200, 200, 100, 200}, "LINEAR");
    g.Write(dir / "scene.gltf");
}

TEST(Cli, BuildsAndTheEngineLoadsWhatWasBuilt) {
    TempDir dir;
    SmallScene(dir.Path());
    std::string scene = (dir.Path() / "scene.gltf").string();
    std::string bsp = (dir.Path() / "TEST2.BSP").string();
    std::string textures = (dir.Path() / "textures").string();
    // A texel size of 20 on walls up to 400 long and 8 samples keep the bake small.
    ToolRun build = Tool("build " + scene + " -o " + bsp + " --textures " + textures +
                             " --texel 20 --samples 8",
                         dir.Path());
    ASSERT_EQ(build.code, 0) << build.err;
    // The build report goes to the error stream, even when the build succeeds.
    EXPECT_NE(build.err.find("self-check passed"), std::string::npos) << build.err;
    EXPECT_NE(build.err.find("texels used"), std::string::npos);
    // The picture is copied under its own name, the same name that the material stores as texture0
    // below.
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "textures" / "Stone.png"));

    ToolRun info = Tool("info " + bsp, dir.Path());
    ASSERT_EQ(info.code, 0) << info.err;
    nlohmann::json j = nlohmann::json::parse(info.out);
    // A lower bound for the nodes, one per wall plane. The triangle count is exact, because the
    // walls of a convex room need no cuts.
    EXPECT_GE(j["bsp"]["nodes"].get<int>(), 6);
    EXPECT_EQ(j["bsp"]["triangles"].get<int>(), 12);
    EXPECT_EQ(j["bsp"]["lightmaps"].get<int>(), 6);
    ASSERT_EQ(j["materials"].size(), 2u);
    EXPECT_EQ(j["materials"][0]["texture0"], "Stone.png");
    EXPECT_EQ(j["materials"][1]["mirror"], true);
    EXPECT_EQ(j["lights"], 1);
    EXPECT_EQ(j["emitters"], 1);
    EXPECT_EQ(j["meshes"], 1);
    EXPECT_EQ(j["camera"]["eyeKeys"], 3);
    EXPECT_EQ(j["camera"]["targetKeys"], 2);
}

TEST(Cli, BadInputIsOneLineAndExitCodeOne) {
    TempDir dir;
    std::ofstream(dir.Path() / "junk.gltf") << "{ not json";
    std::string out = (dir.Path() / "o.BSP").string(), tex = (dir.Path() / "t").string();
    // In order: a file that is not JSON, a file that does not exist, a build without -o, a texel
    // size that is not a number, and an unknown command. The third and fourth also name the junk
    // file, so the checks rely on the exit code and the single line, not on the wording.
    const std::string cases[] = {
        "build " + (dir.Path() / "junk.gltf").string() + " -o " + out + " --textures " + tex,
        "build " + (dir.Path() / "none.gltf").string() + " -o " + out + " --textures " + tex,
        "build " + (dir.Path() / "junk.gltf").string() + " --textures " + tex,
        "build " + (dir.Path() / "junk.gltf").string() + " -o " + out + " --textures " + tex +
            " --texel zero",
        "frobnicate",
    };
    for (const std::string& args : cases) {
        ToolRun r = Tool(args, dir.Path());
        EXPECT_EQ(r.code, 1) << args;
        // Exactly one line break means that the message is one complete line, with no usage text
        // or second error after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    }
    // Checked after all the cases, so none of the failed builds may leave an output file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(Tool("--help", dir.Path()).code, 0);
}

TEST(Cli, InfoRejectsATruncatedFile) {
    TempDir dir;
    SmallScene(dir.Path());
    std::string bsp = (dir.Path() / "s.BSP").string();
    // A valid file has to be built first, so that the truncation below is the one thing wrong with
    // it.
    ASSERT_EQ(Tool("build " + (dir.Path() / "scene.gltf").string() + " -o " + bsp + " --textures " +
                       (dir.Path() / "t").string() + " --quiet --samples 4",
                   dir.Path())
                  .code,
              0);
    // Cuts the file to half its length, so the data ends before the loader has read all it
    // expects. The loader must answer with an error message and exit code 1, not a crash, which
    // would not give that code.
    std::filesystem::resize_file(bsp, std::filesystem::file_size(bsp) / 2);
    ToolRun r = Tool("info " + bsp, dir.Path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("malformed"), std::string::npos) << r.err;
}

} // namespace
} // namespace kelvarn::scenec::test
