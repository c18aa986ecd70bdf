// The method-2 decoder over any stream; the first two bytes choose the output size, so streams
// that run past the buffer and streams that fall short of it are both reached.
#include "archive/MemoryDecode.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    std::vector<std::uint8_t> out(std::size_t(data[0] | data[1] << 8) & 0x3FFF);
    kelvarn::archive::DecodeLzariBuffer({data + 2, size - 2}, out);
    return 0;
}
