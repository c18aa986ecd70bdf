// Both encoders on any input: the decoders must give the input back exactly, and a complete
// LZARI stream must never be taken for one cut short.
#include "archive/ArchiveEncode.h"
#include "archive/MemoryDecode.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvarn::archive;
    std::span<const std::uint8_t> input(data, size);
    std::vector<std::uint8_t> out(size);
    for (int method : {kMethodLzss, kMethodLzari}) {
        std::vector<std::uint8_t> stored = EncodeEntry(input, method);
        std::fill(out.begin(), out.end(), 0);
        std::uint64_t missingBits = 0;
        std::uint64_t n = method == kMethodLzss ? DecodeLzssBuffer(stored, out)
                                                : DecodeLzariBuffer(stored, out, &missingBits);
        if (n != size || missingBits != 0 || !std::equal(out.begin(), out.end(), data)) {
            std::abort();
        }
    }
    return 0;
}
