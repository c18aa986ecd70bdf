// The room that Blender's glTF exporter wrote (blender/make_room.py), compiled as a user would,
// at 100 units per metre. Blender's Z-up metres are the engine's Z-up units over 100: the
// places below are Blender's, times 100.
#pragma once

#include "tools/scene/Compile.h"
#include "tools/scene/GltfImport.h"

#include <filesystem>

namespace kelvarn::scenec::test {

inline std::filesystem::path BlenderRoomDir() {
    return KELVARN_BLENDER_ROOM;
}

constexpr double kRoomScale = 100;
const Vec3 kRoomLamp{-190, -90, 230};
const Vec3 kRoomPillar{0, 40, 0}; // the middle of its foot; 40 x 40 units, floor to ceiling
const Vec3 kRoomEye{280, -280, 200};
const Vec3 kRoomTarget{0, 80, 50};
const Vec3 kRoomCube{120, 200, 60};

// The room imported from room.gltf (or the file named) at 100 units per metre.
inline SourceScene ImportBlenderRoom(const char* file = "room.gltf") {
    ImportOptions options;
    options.scale = kRoomScale;
    return ImportGltf(BlenderRoomDir() / file, options);
}

// The room compiled with the default settings but few hemisphere rays.
inline scenefile::SceneDesc CompileBlenderRoom(SourceScene& scene) {
    CompileOptions options;
    options.samples = 16;
    return CompileScene(scene, options);
}

} // namespace kelvarn::scenec::test
