// Fonts in a browser: the Liberation fonts the page puts in the program's folder, under fonts/.
#include "platform/d3dx/FontStb.h"

namespace kelvarn::d3dx {

HRESULT RenderFont(const LOGFONTA& request, RenderedFont& out) {
    return RenderFontStb(request, "fonts", out);
}

} // namespace kelvarn::d3dx
