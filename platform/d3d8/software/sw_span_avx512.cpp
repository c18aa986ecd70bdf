// Span shading for CPUs with AVX-512 F, BW, VL, DQ and VBMI (this file is compiled for them; it
// is only called after the CPU was checked).
#define SPAN_NS avx512
#include "platform/d3d8/software/sw_span.inc"
