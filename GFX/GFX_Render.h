// What device start-up, the frame bracket and the drawing passes share, and the two pieces the
// shell and the tools reach beside the Engine's operations: the splash picture and the frame
// statistics text.
#pragma once

#include "GFX/Engine.h"

// The grey of the fog and of every frame's clear.
constexpr D3DCOLOR kFogGrey = 0x00909090;

// The cull mode set at start-up. Nothing changes it for good; the reflected drawing of a mirror
// turns it round (a reflection reverses every triangle's winding) and puts this value back.
constexpr DWORD kWorldCullMode = D3DCULL_CW;
constexpr DWORD kMirroredCullMode = D3DCULL_CCW;

// The statistics line composed by the last endFrame (empty before the first): frame, frame rate,
// display mode and the sound library's load. Nothing shows it.
const char* FrameStatisticsText();

// Shows a texture-library entry centred on the screen at full opacity and presents it at once,
// so the picture stands on the screen while start-up waits. It uses the frame bracket, the
// sprite and the device's Present, but not the frame end: the demo clock is left untouched, so
// its first command is still the Start that follows the wait. Returns 1.
int ShowSplash(Engine& engine, const TextureEntry& entry);
