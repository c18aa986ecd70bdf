// Fuzz target: binary glTF (.glb). Most inputs are wrapped into a well-formed container, so
// that mutations reach the JSON and the binary buffer instead of being refused at the header:
//   byte 0 even:  bytes 1-2 the JSON's length n (little-endian), then n bytes of JSON, then the
//                 binary chunk's bytes (none: no binary chunk)
//   byte 0 odd:   the rest is the whole file as it is, container included
#include "fuzz/scenec/ImportAndBuild.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

void Le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void Chunk(std::vector<uint8_t>& out, const uint8_t* data, size_t size, const char* type,
           uint8_t pad) {
    const size_t padded = (size + 3) & ~size_t{3};
    Le32(out, uint32_t(padded));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + size);
    out.insert(out.end(), padded - size, pad);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file.assign(data + 1, data + size);
    } else {
        if (size < 3)
            return 0;
        const size_t jsonSize = std::min<size_t>(data[1] | size_t{data[2]} << 8, size - 3);
        const uint8_t* json = data + 3;
        const uint8_t* bin = json + jsonSize;
        const size_t binSize = size - 3 - jsonSize;
        file = {'g', 'l', 'T', 'F'};
        Le32(file, 2);
        Le32(file, 0); // the total, set below
        Chunk(file, json, jsonSize, "JSON", ' ');
        if (binSize != 0)
            Chunk(file, bin, binSize, "BIN\0", 0);
        const uint32_t total = uint32_t(file.size());
        for (int i = 0; i < 4; ++i)
            file[8 + i] = uint8_t(total >> (8 * i));
    }
    ImportAndBuild(file);
    return 0;
}
