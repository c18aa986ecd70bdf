// Span shading for CPUs with AVX2 (this file is compiled with -mavx2; it is only called after
// the CPU was checked).
#define SPAN_NS avx2
#include "platform/d3d8/software/sw_span.inc"
