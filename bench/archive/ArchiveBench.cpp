// Encode and decode throughput of both methods over the corpus (Corpus.h), with the ratio of
// stored to unpacked bytes as a counter, and whole loads through the reader from a file.
#include "archive/ArchiveEncode.h"
#include "archive/DataArchive.h"
#include "archive/MemoryDecode.h"
#include "bench/archive/Corpus.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace kelvarn::archive::bench {
namespace {

// Encodes a part on first use and keeps the result per method and part. Map nodes do not move when
// others are inserted, so a returned reference stays good while later calls add entries.
const std::vector<std::uint8_t>& Encoded(int method, CorpusPart part) {
    static std::map<std::pair<int, CorpusPart>, std::vector<std::uint8_t>> cache;
    auto key = std::make_pair(method, part);
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, EncodeEntry(Corpus(part), method)).first;
    }
    return it->second;
}

// Called after the timed loop, when the iteration count is final. Throughput counts unpacked bytes
// for encoding and decoding alike, so the two compare directly; 1,000 bytes stored as 250 give a
// ratio of 0.25.
void Describe(benchmark::State& state, int method, CorpusPart part) {
    const auto& input = Corpus(part);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    state.counters["ratio"] = double(Encoded(method, part).size()) / double(input.size());
    state.SetLabel(CorpusName(part));
}

void BM_Encode(benchmark::State& state) {
    const int method = int(state.range(0));
    const auto part = CorpusPart(state.range(1));
    const auto& input = Corpus(part);
    for (auto _ : state) {
        auto stored = EncodeEntry(input, method);
        benchmark::DoNotOptimize(stored.data());
    }
    Describe(state, method, part);
}

void BM_Decode(benchmark::State& state) {
    const int method = int(state.range(0));
    const auto part = CorpusPart(state.range(1));
    const auto& input = Corpus(part);
    // Fetched before the loop so that a first-time encode is not timed.
    const auto& stored = Encoded(method, part);
    std::vector<std::uint8_t> out(input.size());
    for (auto _ : state) {
        std::uint64_t n =
            method == kMethodLzss ? DecodeLzssBuffer(stored, out) : DecodeLzariBuffer(stored, out);
        // Both tests are needed: output past the end of out is dropped and shows only in n, and a
        // short decode would leave the previous iteration's correct bytes in place. The comparison
        // runs inside the timed loop, so its cost is part of the result.
        if (n != input.size() || out != input) {
            state.SkipWithError("decoded bytes differ from the corpus");
            break;
        }
        benchmark::ClobberMemory();
    }
    Describe(state, method, part);
}

// The whole corpus as one entry of an archive file, loaded the way the demo loads it.
void BM_LoadArchiveEntry(benchmark::State& state) {
    const int method = int(state.range(0));
    const auto& input = Corpus(CorpusPart::All);
    PackedEntry entry;
    entry.name = "Corpus";
    entry.method = std::int16_t(method);
    entry.unpackedSize = std::uint32_t(input.size());
    // Method 0 stores the input bytes as they are, so its ratio is 1.
    entry.stored = method == 0 ? input : Encoded(method, CorpusPart::All);
    std::vector<std::uint8_t> archive;
    std::string error;
    BuildArchive({entry}, archive, error);
    // The process id keeps benchmark processes running at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kelvarn-bench-" + std::to_string(::getpid()) + ".dat"))
                                 .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(archive.data(), 1, archive.size(), f);
    std::fclose(f);
    ArchiveBuffer buffer;
    for (auto _ : state) {
        LoadArchiveEntry(path.c_str(), "Corpus", buffer);
        if (buffer != input) {
            state.SkipWithError("loaded bytes differ from the corpus");
            break;
        }
    }
    std::remove(path.c_str());
    // Set here and not through Describe, which would call Encoded for method 0 as well.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.size()));
    state.counters["ratio"] = double(entry.stored.size()) / double(input.size());
}

// Registers 2 methods times 4 parts, 8 runs per benchmark. The argument order must match the
// benchmarks, which read the method from range(0) and cast range(1) to CorpusPart.
void Parts(benchmark::internal::Benchmark* b) {
    for (int method : {1, 2}) {
        for (int part = 0; part < 4; ++part) {
            b->Args({method, part});
        }
    }
    b->ArgNames({"method", "part"})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Encode)->Apply(Parts);
BENCHMARK(BM_Decode)->Apply(Parts);
BENCHMARK(BM_LoadArchiveEntry)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("method")
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace kelvarn::archive::bench

BENCHMARK_MAIN();
