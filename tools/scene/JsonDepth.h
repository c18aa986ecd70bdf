// How deeply a glTF file's JSON nests, checked before the JSON is parsed: the glTF reader turns
// extras and extensions into values by recursion, one level of the call stack per level of the
// JSON, so a file of 30,000 brackets would overflow the stack.
//
// Use: CheckJsonNesting(bytes, "scene.gltf") throws SceneError naming the file and the byte at
// which the nesting passes kMaxJsonDepth. For a .glb file (bytes start with "glTF") the JSON
// chunk is checked; a container too short or malformed to hold one is left to the reader,
// which refuses it.
//
// Limits: kMaxJsonDepth levels of arrays and objects together; a real glTF file needs about
// ten (document, nodes, node, extras, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvarn::scenec {

inline constexpr std::size_t kMaxJsonDepth = 128;

void CheckJsonNesting(const std::vector<uint8_t>& bytes, const std::string& what);

} // namespace kelvarn::scenec
