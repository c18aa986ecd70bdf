// Span shading for plain x86-64.
#define SPAN_NS base
#include "platform/d3d8/software/sw_span.inc"
