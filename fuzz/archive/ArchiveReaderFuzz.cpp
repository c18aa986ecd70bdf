// The archive reader over any file: the input is written to a scratch file and loaded by the
// name of its first directory entry (so the fuzzer reaches the decoders) and by a fixed name.
#include "archive/DataArchive.h"
#include "platform/d3dx/dxtrace.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string gPath;

void Quiet(const kelvarn::TraceRecord&, void*) {}

void RemoveScratch() {
    std::remove(gPath.c_str());
}

// Entries claim up to 4 GiB; sizes the reader would allocate are cut to 64 KiB so that each run
// stays fast, while claims it must refuse are kept.
void LimitSizes(std::vector<std::uint8_t>& bytes) {
    using namespace kelvarn::archive;
    for (std::size_t at = kHeaderSize; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        std::uint32_t size = LoadLe32(bytes.data() + at + 24);
        if (size <= kMaxArchiveEntrySize) {
            StoreLe32(bytes.data() + at + 24, size & 0xFFFF);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gPath = "/tmp/kelvarn-fuzz-archive-" + std::to_string(::getpid()) + ".dat";
    std::atexit(RemoveScratch);
    kelvarn::SetTraceRecorder(&Quiet, nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    LimitSizes(bytes);
    std::FILE* f = std::fopen(gPath.c_str(), "wb");
    if (f == nullptr) {
        return 0;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    char first[17] = {};
    for (std::size_t i = 0; i < 16 && 16 + i < size; ++i) {
        first[i] = char(data[16 + i]);
    }
    ArchiveBuffer buffer;
    for (const char* name : {static_cast<const char*>(first), "TEST2.BSP"}) {
        std::int32_t n = LoadArchiveEntry(gPath.c_str(), name, buffer);
        if (n < 0 || std::size_t(n) != buffer.size()) {
            std::abort();
        }
    }
    return 0;
}
