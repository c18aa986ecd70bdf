// Glyphs rendered by stb_truetype from the Liberation fonts in a folder: the font renderer of
// the web flavour, kept apart so that it can be compared with the desktop's on the desktop.
//
// A face name picks the metric-compatible family ("Arial" and other sans faces: Liberation Sans;
// "Times New Roman" and other serif faces: Liberation Serif; "Courier New": Liberation Mono),
// the weight and italic flag its style; a style whose file is missing falls back to the
// family's regular, then to Liberation Sans. Outlines are not hinted; advances are the outline's
// rounded to whole pixels, and glyph boxes are the pixels the outline touches, as the desktop's
// renderer places them.
#pragma once

#include "platform/d3dx/FontRaster.h"

namespace kelvarn::d3dx {

HRESULT RenderFontStb(const LOGFONTA& request, const std::string& folder, RenderedFont& out);

} // namespace kelvarn::d3dx
