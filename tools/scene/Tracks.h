// Conversion of glTF animation samplers into the engine's key tracks.
//
// Times: ticks = seconds x 40, rounded to the nearest tick; the rounded times must increase
// strictly. Translations become Hermite keys whose tangents the engine uses as stored, for the
// whole segment (the segment parameter runs from 0 to 1, so a tangent is a displacement, not a
// velocity):
//   LINEAR       both tangents of a segment are its chord (next - value): the Hermite curve is
//                then the straight segment, travelled at constant speed;
//   CUBICSPLINE  glTF's tangents (units per second) times the segment's length in seconds, as
//                glTF scales them, so the curve between two keys is glTF's curve;
//   STEP         each value is held until one tick before the next key (zero tangents).
// Tangents no segment uses (the first key's in, the last key's out) are zero.
// Rotations are slerped by the engine: LINEAR keys are kept, CUBICSPLINE keys keep their values
// (the tangents are dropped), STEP is held as for translations.
#pragma once

#include "tools/scene/SourceScene.h"

#include <string>
#include <vector>

namespace kelvarn::scenec {

enum class Interpolation { Linear, Step, CubicSpline };

// Rounds seconds to ticks; throws SceneError (naming what) for negative or too large times.
uint32_t SecondsToTicks(double seconds, const std::string& what);

// values holds one vector per key, or three (in-tangent, value, out-tangent) for CUBICSPLINE.
// what names the node in messages.
std::vector<VectorKey> ConvertTranslationTrack(const std::vector<double>& seconds,
                                               const std::vector<Vec3>& values,
                                               Interpolation interpolation,
                                               const std::string& what);
std::vector<RotationKey> ConvertRotationTrack(const std::vector<double>& seconds,
                                              const std::vector<Quat>& values,
                                              Interpolation interpolation, const std::string& what);

// Moves a translation track into the frame of transform: values as points, tangents as vectors.
void TransformTrack(std::vector<VectorKey>& keys, const Affine& transform);

} // namespace kelvarn::scenec
