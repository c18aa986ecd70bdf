// The benchmark's 10 MB corpus, made on the spot and the same on every run: prose-like text,
// 24-bit pictures like the demo's textures, and scene-like binary data (vertex records with
// floats, index lists, lightmap texels).
#pragma once

#include <cstdint>
#include <vector>

namespace kelvarn::archive::bench {

enum class CorpusPart { Text, Pictures, Scene, All };

const std::vector<std::uint8_t>& Corpus(CorpusPart part);
const char* CorpusName(CorpusPart part);

} // namespace kelvarn::archive::bench
