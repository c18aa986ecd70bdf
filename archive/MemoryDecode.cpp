#include "archive/MemoryDecode.h"

#include "archive/ByteStream.h"
#include "archive/Lzari.h"
#include "archive/Lzss.h"

namespace kelvarn::archive {

std::uint64_t DecodeLzssBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out) {
    MemorySource source(stored.data(), stored.size());
    BoundedSink sink(out.data(), out.size());
    Window window{};
    LzssDecode(source, sink, window);
    return sink.position();
}

std::uint64_t DecodeLzariBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out,
                                std::uint64_t* missingBits) {
    MemorySource source(stored.data(), stored.size());
    BoundedSink sink(out.data(), out.size());
    Window window{};
    LzariSymbolModel model;
    std::uint64_t lacking = LzariDecode(source, sink, window, model);
    if (missingBits != nullptr) {
        *missingBits = lacking;
    }
    return sink.position();
}

} // namespace kelvarn::archive
