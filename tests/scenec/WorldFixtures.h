// Small world geometries for the BSP and lightmap tests, built straight as world triangles.
#pragma once

#include "tools/scene/SourceScene.h"

#include <vector>

namespace kelvarn::scenec::test {

// Appends the two triangles of the quad a, b, c, d (counter-clockwise seen from the side it
// faces) with the given material.
void AddQuad(std::vector<WorldTriangle>& out, Vec3 a, Vec3 b, Vec3 c, Vec3 d,
             uint32_t material = 0);

// The inside faces of the box lo..hi (a closed room), every face facing inwards.
void AddRoom(std::vector<WorldTriangle>& out, Vec3 lo, Vec3 hi, uint32_t material = 0);

// The outside faces of the box lo..hi (a solid block), every face facing outwards.
void AddBlock(std::vector<WorldTriangle>& out, Vec3 lo, Vec3 hi, uint32_t material = 0);

// An L-shaped room 0..20 x 0..20 with the quarter 10..20 x 10..20 cut away, height 8.
std::vector<WorldTriangle> LRoom();

double Area(const std::vector<WorldTriangle>& triangles);

} // namespace kelvarn::scenec::test
