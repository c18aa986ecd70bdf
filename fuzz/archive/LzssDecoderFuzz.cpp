// The method-1 decoder over any stream; the first two bytes choose the output size, so streams
// that run past the buffer and streams that fall short of it are both reached.
#include "archive/MemoryDecode.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    std::vector<std::uint8_t> out(std::size_t(data[0] | data[1] << 8) & 0x3FFF);
    std::uint64_t n = kelvarn::archive::DecodeLzssBuffer({data + 2, size - 2}, out);
    // A stream of n bytes holds at most 8 tokens of 18 bytes per 17 bytes.
    if (n > (size - 2) * 144 / 17 + 18) {
        std::abort();
    }
    return 0;
}
