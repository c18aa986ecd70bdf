/*
 * Both functions run a streaming decoder over a source and a sink built on the caller's spans. The
 * decoder works on copies and assigns them back at its end, so the sink's position is read only
 * afterwards.
 */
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

std::uint64_t DecodeLzariBuffer(std::span<const std::uint8_t> stored, std::span<std::uint8_t> out) {
    MemorySource source(stored.data(), stored.size());
    BoundedSink sink(out.data(), out.size());
    Window window{};
    // Needs no initial values: LzariRun resets it before the first code is decoded.
    LzariSymbolModel model;
    LzariDecode(source, sink, window, model);
    return sink.position();
}

} // namespace kelvarn::archive
