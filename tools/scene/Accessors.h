// Bounds-checked reading of glTF accessors into doubles.
#pragma once

#include <tiny_gltf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::scenec {

// The accessor's elements as doubles, components elements each (normalised integers mapped to
// 0..1 or -1..1). Throws SceneError naming what when the accessor is missing, has another
// component count, or reaches outside its buffer. Sparse accessors are applied.
std::vector<double> ReadAccessor(const tinygltf::Model& model, int accessor, int components,
                                 const std::string& what);

// Vertex indices of an index accessor (unsigned integer components only).
std::vector<uint32_t> ReadIndices(const tinygltf::Model& model, int accessor,
                                  const std::string& what);

} // namespace kelvarn::scenec
