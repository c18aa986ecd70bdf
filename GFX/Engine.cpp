// The engine object and the program-wide pseudo-random generator.
#include "GFX/Engine.h"

Engine engine;

namespace {
uint32_t randomState = 1;
}

void SeedRandom(uint32_t seed) {
    randomState = seed;
}

int NextRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 32767u);
}
