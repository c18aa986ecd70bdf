// The pictures the materials name: checking that the engine's picture decoder can read them,
// their average colour for the bake, and copying them into the texture folder.
#pragma once

#include "tools/scene/SourceScene.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kelvarn::scenec {

// Reads the picture's bytes (from its file or the embedded data). Throws SceneError when the
// file is missing or the bytes are not a picture the engine decodes (PNG, JPEG, BMP, TGA, ...).
std::vector<uint8_t> LoadPictureBytes(const Picture& picture);

// Average colour of a picture in 0..1, alpha ignored. Throws SceneError when it does not decode.
Vec3 AverageColour(const std::vector<uint8_t>& bytes, const std::string& what);

// Writes every picture into dir under its name (dir is created when missing). A picture whose
// source already is that file is left alone.
void WritePictures(const std::vector<Picture>& pictures, const std::filesystem::path& dir);

} // namespace kelvarn::scenec
