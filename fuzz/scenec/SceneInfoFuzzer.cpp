// Fuzz target: any file given to `kelvarn-scene info`: the engine's loader on the offscreen
// device, then the tool's own reading of the material section and its JSON. Every input ends
// in the JSON or in a one-line error, never in a crash, an abort or an out-of-bounds read.
#include "tools/scene/Commands.h"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The JSON and the error lines would drown the fuzzer's own output; a sanitizer's report
    // is written straight to the file descriptor and still shows.
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path = "/tmp/kelvarn-info-fuzz-" + std::to_string(getpid()) + ".bsp";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    char* argv[] = {path.data(), nullptr};
    kelvarn::scenec::RunInfo(1, argv);
    std::cout.clear();
    std::cerr.clear();
    return 0;
}
