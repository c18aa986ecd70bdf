// GLSL for a shader key: a vertex shader (transform, lighting, clip distances) and a fragment
// shader (texture stages, alpha test, specular, fog) in the chosen dialect.
//
// The uniforms the code declares, all optional (a program has only those its key uses):
//   mat4 uWorldViewProj, uWorldView, uWorld; mat3 uNormalMatrix (inverse transpose of the
//   world-view matrix); vec2 uPixelOffset (1/width, 1/height of the viewport: moves pixel
//   centres onto whole coordinates, see below); vec4 uViewport (x, y, width, height in pixels,
//   for pretransformed vertices); vec4 uLights[kLightVectors * lights]; vec3 uAmbient;
//   vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive;
//   float uMaterialPower; vec4 uClipPlanes[kMaxClipPlanes]; sampler2D uTexture0..2;
//   vec4 uTextureFactor; int uAlphaRef; vec3 uFogColor; vec2 uFog (end, 1 / (end - start)).
//
// Conventions, the software device's: the frame buffer is drawn with row 0 at the top, so the
// projected y is turned round (and with it every triangle's turn: the caller culls with that
// in mind); depth runs from 0 to 1 (the clip-space z of 0 to w becomes OpenGL's -w to w); pixel
// centres sit on whole coordinates, so positions move half a pixel right and down.
#pragma once

#include "platform/d3d8/gl/gl_shader_key.h"

#include <string>

namespace kelvarn::gl {

std::string GenerateVertexShader(const ShaderKey& key, Dialect dialect);
std::string GenerateFragmentShader(const ShaderKey& key, Dialect dialect);

} // namespace kelvarn::gl
