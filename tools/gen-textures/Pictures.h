// The demo's pictures, one generator each. Every material picture tiles; the glow, the spark
// and the title card fade to black (or fill the frame) and need not.
#pragma once

#include "tools/gen-textures/Image.h"

#include <vector>

namespace kelvarn::tex {

Image FloorStone(int size);    // polished sandstone slabs, 2 x 2 per tile
Image WallStone(int size);     // ashlar blocks in running bond
Image Marble(int size);        // white marble with grey veins
Image Bronze(int size);        // brushed gilt bronze
Image Basalt(int size);        // dark speckled stone for the altar and the dais
Image Crystal(int size);       // glowing faceted crystal
Image MirrorSurface(int size); // silver glaze with alpha: how much of the surface covers the image
Image MirrorTint(int size);    // a faint cool sheen laid over the mirror
Image Glow(int size);          // soft radial glow of a light
Image Spark(int size);         // a small hot spark
Image TitleCard(int width, int height);
Image AppIcon(int size); // the title card's night, arches and gold K on a rounded square

// Wood grain as palette indices into WoodPalette(): dark rings at low indices.
std::vector<uint8_t> WoodIndices(int size);
Palette WoodPalette();

} // namespace kelvarn::tex
