// Writes a few well-formed scene files, made by the scene-file writer, as the loader fuzzer's
// starting corpus: kelvarn-scene-seeds DIR.
#include "tools/scenefile/SceneWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace sf = kelvarn::scenefile;

namespace {

// Builds two scenes in memory, one left at its defaults and one filled with batches, lightmaps,
// materials, nested nodes and camera keys, then saves both into the given folder. Save serializes
// to a byte vector before opening the file, so a scene the writer rejects prints its error and
// leaves any existing file untouched.
bool Save(const std::string& dir, const char* name, const sf::SceneDesc& scene) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!sf::WriteSceneFile(scene, bytes, &error)) {
        std::fprintf(stderr, "kelvarn-scene-seeds: %s: %s\n", name, error.c_str());
        return false;
    }
    std::ofstream(dir + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kelvarn-scene-seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    sf::SceneDesc minimal;

    sf::SceneDesc rich;
    sf::BatchDesc batch;
    batch.vertices.resize(3);
    rich.bsp.frontBatches = {batch};
    rich.bsp.frontLightmap = {1, {1, 2, 3, 4}};
    rich.bsp.back = std::make_unique<sf::BspNodeDesc>();
    rich.bsp.back->backBatches = {batch};
    rich.bsp.back->backLightmap = {1, {5, 6, 7, 8}};
    sf::MaterialDesc cloud;
    cloud.texture0 = "CloudGen.bmp";
    cloud.mirror = true;
    rich.materials = {cloud, sf::MaterialDesc{}};
    sf::NodeDesc mesh;
    mesh.type = kNodeMesh;
    mesh.mesh.vertices.resize(3);
    mesh.mesh.normals = {{0, 0, 1}};
    mesh.positionKeys = {{0, {}, {}, {}}, {40, {1, 2, 3}, {}, {}}};
    mesh.rotationKeys.resize(2);
    mesh.rotationKeys[1].time = 20;
    sf::NodeDesc light;
    light.type = kNodeLight;
    sf::NodeDesc emitter;
    emitter.type = kNodeEmitter;
    sf::NodeDesc group;
    group.children = {mesh, light, emitter};
    rich.nodes = {group, emitter};
    rich.camera.eyeKeys = {{0, {}, {}, {}}, {100, {5, 5, 5}, {}, {}}};
    rich.camera.targetKeys = {{50, {1, 0, 0}, {}, {}}};

    return Save(dir, "minimal.bsp", minimal) && Save(dir, "rich.bsp", rich) ? 0 : 1;
}
