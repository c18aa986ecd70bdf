// The tools on hostile and unlucky inputs, each run as a process of its own on a small fixture
// made here: whatever the input, the tool ends without a signal, with the exit code it
// documents, and with one line on stderr that names the input at fault.
#include "archive/ArchiveEncode.h"
#include "tests/render/RenderFixture.h"
#include "tests/scenec/GltfFixture.h"
#include "tests/support/PackedEntries.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace kelvarn::tooltest {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// What a row runs, what its error line must name, and the output it must not leave behind.
struct Call {
    std::vector<std::string> args;
    std::string names;
    fs::path output = {};
    fs::path stdoutTo = {};
};

struct HostileCase {
    const char* label;
    const char* tool; // KELVARN_PACK, KELVARN_SCENE or KELVARN_RENDER below
    std::function<Call(const Scratch&)> make;
    int exitCode;
};

Bytes Archive(const std::vector<std::pair<std::string, Bytes>>& entries, int method) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(archive::BuildArchive(PackEntries(entries, method), out, error)) << error;
    return out;
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (uint8_t& x : b)
        x = uint8_t(rng());
    return b;
}

Bytes Text(size_t n) {
    Bytes b;
    for (size_t i = 0; b.size() < n; ++i) {
        const std::string word = "word" + std::to_string(i % 97) + (i % 11 ? " " : ".\n");
        b.insert(b.end(), word.begin(), word.end());
    }
    b.resize(n);
    return b;
}

std::string Path(const fs::path& p) {
    return p.string();
}

// A glTF scene of one triangle under a chain of `depth` nodes.
std::string DeepNodes(int depth) {
    std::string nodes;
    for (int i = 0; i + 1 < depth; ++i)
        nodes += "{\"children\":[" + std::to_string(i + 1) + "]},";
    return R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[)" + nodes +
           R"({"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",)"
           R"("min":[0,0,0],"max":[1,1,0]}],"bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,)"
           R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}]})";
}

std::string DeepExtras(int depth) {
    return R"({"asset":{"version":"2.0"},"extras":)" + std::string(size_t(depth), '[') +
           std::string(size_t(depth), ']') + "}";
}

// The same scene from the glTF fixture, with one change.
fs::path Gltf(const Scratch& dir, const std::string& name,
              const std::function<void(scenec::test::GltfFixture&)>& change, bool glb = false) {
    scenec::test::GltfFixture g;
    g.AddNode({{"name", "Eye"}, {"camera", 0}, {"translation", {0, 1, 5}}});
    g.Json()["cameras"] = {
        {{"type", "perspective"}, {"perspective", {{"yfov", 1.0}, {"znear", 0.1}}}}};
    change(g);
    const fs::path file = dir / name;
    glb ? g.WriteGlb(file) : g.Write(file);
    return file;
}

// A data folder for kelvarn-render: the render fixture's room with one change.
fs::path Data(const Scratch& dir, const std::string& name,
              const std::function<void(const fs::path&)>& change) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    std::string error;
    EXPECT_TRUE(renderfixture::WriteDataFolder(folder, renderfixture::RoomScene(),
                                               renderfixture::RoomPictures(),
                                               renderfixture::RoomText(), error))
        << error;
    change(folder);
    return folder;
}

std::vector<std::pair<std::string, Bytes>> RoomPicturesWith(const std::string& name, Bytes bytes) {
    auto pictures = renderfixture::RoomPictures();
    for (auto& [n, b] : pictures)
        if (n == name)
            b = std::move(bytes);
    return pictures;
}

Bytes CutLzariArchive(const std::string& name, const Bytes& content, size_t cut) {
    Bytes archive = Archive({{name, content}}, archive::kMethodLzari);
    archive.resize(archive.size() - cut);
    return archive;
}

Bytes RoomScene() {
    Bytes bytes;
    std::string error;
    EXPECT_TRUE(scenefile::WriteSceneFile(renderfixture::RoomScene(), bytes, &error)) << error;
    return bytes;
}

const HostileCase kCases[] = {
    // kelvarn-scene build: nesting, indices, files that are none, outputs that cannot be made.
    {"glTF nodes nested 7,000 deep", "scene",
     [](const Scratch& d) {
         WriteText(d / "deep-nodes.gltf", DeepNodes(7000));
         return Call{{"build", Path(d / "deep-nodes.gltf"), "-o", Path(d / "x.BSP"), "--textures",
                      Path(d / "tex"), "--quiet"},
                     "deep-nodes.gltf: node '#256': the node tree is deeper than 256 levels",
                     d / "x.BSP"};
     },
     1},
    {"glTF JSON nested 30,000 deep", "scene",
     [](const Scratch& d) {
         WriteText(d / "deep-json.gltf", DeepExtras(30000));
         return Call{{"build", Path(d / "deep-json.gltf"), "-o", Path(d / "x.BSP"), "--textures",
                      Path(d / "tex"), "--quiet"},
                     "deep-json.gltf: the JSON nests deeper than 128 levels",
                     d / "x.BSP"};
     },
     1},
    {"glb whose JSON chunk nests 30,000 deep", "scene",
     [](const Scratch& d) {
         const std::string json = DeepExtras(30000);
         Bytes glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
         const uint32_t padded = uint32_t((json.size() + 3) & ~size_t{3});
         for (uint32_t v : {padded, uint32_t(0x4E4F534A)})
             for (int i = 0; i < 4; ++i)
                 glb.push_back(uint8_t(v >> (8 * i)));
         glb.insert(glb.end(), json.begin(), json.end());
         glb.resize(20 + padded, ' ');
         const uint32_t total = uint32_t(glb.size());
         for (int i = 0; i < 4; ++i)
             glb[8 + i] = uint8_t(total >> (8 * i));
         WriteBytes(d / "deep.glb", glb);
         return Call{{"build", Path(d / "deep.glb"), "-o", Path(d / "x.BSP"), "--textures",
                      Path(d / "tex"), "--quiet"},
                     "deep.glb: the JSON nests deeper than 128 levels"};
     },
     1},
    {"glb cut inside its binary chunk", "scene",
     [](const Scratch& d) {
         fs::path file = Gltf(
             d, "cut.glb",
             [](scenec::test::GltfFixture& g) {
                 g.AddNode({{"name", "Tri"},
                            {"mesh", g.AddMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, -1)}});
             },
             true);
         Bytes bytes = ReadBytes(file);
         bytes.resize(bytes.size() - 20);
         WriteBytes(file, bytes);
         return Call{{"build", Path(file), "-o", Path(d / "x.BSP"), "--textures", Path(d / "tex"),
                      "--quiet"},
                     "cut.glb: not a glTF 2.0 file"};
     },
     1},
    {"animation of a node that does not exist", "scene",
     [](const Scratch& d) {
         fs::path file = Gltf(d, "ghost.gltf", [](scenec::test::GltfFixture& g) {
             g.AddChannel(42, "translation", {0, 1}, {0, 0, 0, 1, 0, 0}, "LINEAR");
         });
         return Call{{"build", Path(file), "-o", Path(d / "x.BSP"), "--textures", Path(d / "tex"),
                      "--quiet"},
                     "ghost.gltf: animation 0: target node 42 does not exist"};
     },
     1},
    {"node whose camera does not exist", "scene",
     [](const Scratch& d) {
         fs::path file = Gltf(d, "nocam.gltf", [](scenec::test::GltfFixture& g) {
             g.Json()["cameras"] = nlohmann::json::array();
         });
         return Call{{"build", Path(file), "-o", Path(d / "x.BSP"), "--textures", Path(d / "tex"),
                      "--quiet"},
                     "nocam.gltf: node 'Eye': camera 0 does not exist"};
     },
     1},
    {"picture that is a folder", "scene",
     [](const Scratch& d) {
         fs::create_directories(d / "Folder.png");
         fs::path file = Gltf(d, "folderpic.gltf", [](scenec::test::GltfFixture& g) {
             g.AddMaterial("odd", {{"kelvarn", {{"texture1", "Folder.png"}}}});
         });
         return Call{{"build", Path(file), "-o", Path(d / "x.BSP"), "--textures", Path(d / "tex"),
                      "--quiet"},
                     "Folder.png: is a folder, not a file"};
     },
     1},
    {"external buffer that is a folder", "scene",
     [](const Scratch& d) {
         fs::create_directories(d / "buffer.bin");
         fs::path file = Gltf(d, "folderbuf.gltf", [](scenec::test::GltfFixture&) {});
         nlohmann::json j = nlohmann::json::parse(ReadText(file));
         j["buffers"] = {{{"byteLength", 36}, {"uri", "buffer.bin"}}};
         WriteText(file, j.dump());
         return Call{{"build", Path(file), "-o", Path(d / "x.BSP"), "--textures", Path(d / "tex"),
                      "--quiet"},
                     "folderbuf.gltf: not a glTF 2.0 file"};
     },
     1},
    {"build of a folder", "scene",
     [](const Scratch& d) {
         fs::create_directories(d / "scene-folder");
         return Call{{"build", Path(d / "scene-folder"), "-o", Path(d / "x.BSP"), "--textures",
                      Path(d / "tex"), "--quiet"},
                     "scene-folder: is a folder, not a file"};
     },
     1},
    {"build onto /dev/full", "scene",
     [](const Scratch& d) {
         fs::path file = Gltf(d, "small.gltf", [](scenec::test::GltfFixture&) {});
         return Call{
             {"build", Path(file), "-o", "/dev/full", "--textures", Path(d / "tex"), "--quiet"},
             "/dev/full: No space left on device"};
     },
     1},
    {"build onto a folder", "scene",
     [](const Scratch& d) {
         fs::path file = Gltf(d, "small.gltf", [](scenec::test::GltfFixture&) {});
         fs::create_directories(d / "out-folder");
         return Call{{"build", Path(file), "-o", Path(d / "out-folder"), "--textures",
                      Path(d / "tex"), "--quiet"},
                     "out-folder: is a folder, not a file"};
     },
     1},
    {"build into a folder that does not exist", "scene",
     [](const Scratch& d) {
         fs::path file = Gltf(d, "small.gltf", [](scenec::test::GltfFixture&) {});
         return Call{{"build", Path(file), "-o", Path(d / "no/such/x.BSP"), "--textures",
                      Path(d / "tex"), "--quiet"},
                     "no/such/x.BSP: No such file or directory"};
     },
     1},
    // kelvarn-scene info.
    {"info on a folder", "scene",
     [](const Scratch& d) {
         fs::create_directories(d / "bsp-folder");
         return Call{{"info", Path(d / "bsp-folder")}, "bsp-folder: is a folder, not a file"};
     },
     1},
    {"info on a device", "scene",
     [](const Scratch&) {
         return Call{{"info", "/dev/zero"}, "/dev/zero: not a regular file"};
     },
     1},
    {"info on random bytes", "scene",
     [](const Scratch& d) {
         WriteBytes(d / "random.BSP", RandomBytes(5000, 1));
         return Call{{"info", Path(d / "random.BSP")}, "random.BSP: malformed"};
     },
     1},
    {"info on a scene file cut in half", "scene",
     [](const Scratch& d) {
         Bytes scene = RoomScene();
         scene.resize(scene.size() / 2);
         WriteBytes(d / "half.BSP", scene);
         return Call{{"info", Path(d / "half.BSP")}, "half.BSP: malformed"};
     },
     1},
    {"info onto a full standard output", "scene",
     [](const Scratch& d) {
         WriteBytes(d / "room.BSP", RoomScene());
         return Call{
             {"info", Path(d / "room.BSP")}, "standard output cannot be written", {}, "/dev/full"};
     },
     1},
    // kelvarn-pack.
    {"list of random bytes", "pack",
     [](const Scratch& d) {
         WriteBytes(d / "random.dat", RandomBytes(4000, 2));
         return Call{{"list", Path(d / "random.dat")}, "random.dat: the header claims"};
     },
     1},
    {"list of an entry whose data runs past the end", "pack",
     [](const Scratch& d) {
         Bytes archive = Archive({{"a.txt", Text(3000)}}, archive::kMethodStored);
         archive.resize(archive.size() - 1);
         WriteBytes(d / "short.dat", archive);
         return Call{{"list", Path(d / "short.dat")},
                     "short.dat: entry 0 \"a.txt\": its data (offset 48, 3000 bytes) runs past"};
     },
     1},
    {"list onto a full standard output", "pack",
     [](const Scratch& d) {
         WriteBytes(d / "good.dat", Archive({{"a.txt", Text(3000)}}, archive::kMethodLzss));
         return Call{{"list", Path(d / "good.dat")},
                     "standard output: No space left on device",
                     {},
                     "/dev/full"};
     },
     1},
    {"list of a folder", "pack",
     [](const Scratch& d) {
         fs::create_directories(d / "dat-folder");
         return Call{{"list", Path(d / "dat-folder")}, "dat-folder: not a regular file"};
     },
     1},
    {"extract of a cut LZARI entry", "pack",
     [](const Scratch& d) {
         WriteBytes(d / "cut.dat", CutLzariArchive("text.txt", Text(20000), 1));
         return Call{{"extract", Path(d / "cut.dat"), "text.txt", "-o", Path(d / "text.txt")},
                     "cut.dat: entry \"text.txt\": its stream is cut short",
                     d / "text.txt"};
     },
     1},
    {"extract of an entry past the end of the file", "pack",
     [](const Scratch& d) {
         Bytes archive = Archive({{"a.txt", Text(3000)}}, archive::kMethodStored);
         archive.resize(1000);
         WriteBytes(d / "short.dat", archive);
         return Call{{"extract", Path(d / "short.dat"), "a.txt", "-o", Path(d / "a.txt")},
                     "short.dat: entry \"a.txt\" holds only 952 of its 3000 bytes",
                     d / "a.txt"};
     },
     1},
    {"extract onto /dev/full", "pack",
     [](const Scratch& d) {
         WriteBytes(d / "good.dat", Archive({{"a.txt", Text(3000)}}, archive::kMethodLzss));
         return Call{{"extract", Path(d / "good.dat"), "a.txt", "-o", "/dev/full"},
                     "/dev/full: No space left on device"};
     },
     1},
    {"extract from a folder", "pack",
     [](const Scratch& d) {
         fs::create_directories(d / "dat-folder");
         return Call{{"extract", Path(d / "dat-folder"), "a.txt", "-o", Path(d / "a.txt")},
                     "dat-folder"};
     },
     1},
    {"create onto /dev/full", "pack",
     [](const Scratch& d) {
         WriteBytes(d / "a.txt", Text(3000));
         return Call{{"create", "/dev/full", Path(d / "a.txt")},
                     "/dev/full: No space left on device"};
     },
     1},
    {"create from a folder", "pack",
     [](const Scratch& d) {
         fs::create_directories(d / "in-folder");
         return Call{{"create", Path(d / "x.dat"), Path(d / "in-folder")},
                     "in-folder: is a folder, not a file",
                     d / "x.dat"};
     },
     1},
    // kelvarn-render: data that does not load is the tool's failure, with the loader's word.
    {"data whose scene does not load", "render",
     [](const Scratch& d) {
         fs::path data = Data(d, "badscene", [](const fs::path& f) {
             WriteBytes(f / "Scene.dat",
                        Archive({{"TEST2.BSP", RandomBytes(300, 3)}}, archive::kMethodStored));
         });
         return Call{{"--data", Path(data), "--size", "64x48", "--ticks", "1:2"},
                     "badscene: scene file, offset"};
     },
     2},
    {"data whose scene entry is cut short", "render",
     [](const Scratch& d) {
         fs::path data = Data(d, "cutscene", [](const fs::path& f) {
             WriteBytes(f / "Scene.dat", CutLzariArchive("TEST2.BSP", RoomScene(), 2));
         });
         return Call{{"--data", Path(data), "--size", "64x48", "--ticks", "1:2"},
                     "entry \"TEST2.BSP\": its stream is cut short"};
     },
     2},
    {"data with a picture that does not decode", "render",
     [](const Scratch& d) {
         fs::path data = Data(d, "badpicture", [](const fs::path& f) {
             const auto pictures =
                 RoomPicturesWith("Light.Bmp", {'B', 'M', 'n', 'o', 't', ' ', 'a', ' ', 'B'});
             WriteBytes(f / "Textures.dat", Archive(pictures, archive::kMethodStored));
         });
         return Call{
             {"--data", Path(data), "--size", "64x48", "--ticks", "1:2"},
             "badpicture: Textures.dat: picture \"Light.Bmp\" cannot be made into a texture"};
     },
     2},
    {"data without the scroller text", "render",
     [](const Scratch& d) {
         fs::path data = Data(d, "notext", [](const fs::path& f) { fs::remove(f / "Text1.txt"); });
         return Call{{"--data", Path(data), "--size", "64x48", "--ticks", "1:2"},
                     "notext: Text1.txt: cannot be opened"};
     },
     2},
    {"camera path onto a full standard output", "render",
     [](const Scratch& d) {
         fs::path data = Data(d, "good", [](const fs::path&) {});
         return Call{{"--data", Path(data), "--size", "64x48", "--ticks", "1:3", "--camera"},
                     "standard output: No space left on device",
                     {},
                     "/dev/full"};
     },
     1},
    {"frames into a folder that is a file", "render",
     [](const Scratch& d) {
         fs::path data = Data(d, "good", [](const fs::path&) {});
         WriteText(d / "plainfile", "x");
         return Call{{"--data", Path(data), "--size", "64x48", "--ticks", "1:2", "--out",
                      Path(d / "plainfile/%04d.png")},
                     "plainfile"};
     },
     2},
};

std::string Tool(const std::string& name) {
    if (name == "pack")
        return KELVARN_PACK;
    if (name == "scene")
        return KELVARN_SCENE;
    return KELVARN_RENDER;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, EndsWithItsExitCodeAndOneLineNamingTheInput) {
    const HostileCase& c = GetParam();
    Scratch dir;
    const Call call = c.make(dir);
    const Ended r = RunToolIn(Tool(c.tool), call.args, dir.path(), call.stdoutTo);
    ASSERT_FALSE(r.signalled) << "signal " << r.signal << "\n" << r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("kelvarn-" + std::string(c.tool) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(call.names), std::string::npos) << "wanted: " << call.names << "\n"
                                                         << r.err;
    // Nothing that looks like a result is left behind: not the output, no temporary file.
    if (!call.output.empty()) {
        EXPECT_FALSE(fs::exists(call.output)) << call.output;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Tools, HostileInput, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.label;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// An empty entry is an empty file, whatever its method, and the run is a success.
TEST(EmptyEntry, ExtractsToAnEmptyFileWithEveryMethod) {
    Scratch dir;
    for (int method : {archive::kMethodStored, archive::kMethodLzss, archive::kMethodLzari}) {
        SCOPED_TRACE(method);
        WriteBytes(dir / "empty.dat", Archive({{"empty.bin", {}}}, method));
        fs::remove(dir / "out.bin");
        const Ended r = RunToolIn(
            KELVARN_PACK,
            {"extract", Path(dir / "empty.dat"), "empty.bin", "-o", Path(dir / "out.bin")},
            dir.path());
        ASSERT_FALSE(r.signalled) << r.err;
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_TRUE(fs::is_regular_file(dir / "out.bin"));
        EXPECT_EQ(fs::file_size(dir / "out.bin"), 0u);
    }
}

} // namespace
} // namespace kelvarn::tooltest
