// The program's icon at the sizes the desktop's icon theme asks for.
#include "tools/gen-textures/Pictures.h"

#include <gtest/gtest.h>

using namespace kelvarn::tex;

namespace {

TEST(AppIcon, IsARoundedSquareOpaqueInsideAndClearInTheCorners) {
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        Image icon = AppIcon(size);
        ASSERT_EQ(icon.width(), size);
        ASSERT_EQ(icon.height(), size);
        for (int corner = 0; corner < 4; ++corner) {
            int x = corner & 1 ? size - 1 : 0, y = corner & 2 ? size - 1 : 0;
            EXPECT_LT(icon.at(x, y).a, 0.05f) << size << " corner " << corner;
        }
        int opaque = 0, gold = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const Rgba& p = icon.at(x, y);
                opaque += p.a == 1.f;
                // The letter is the only warm, bright colour on the night sky.
                gold += p.r > 0.55f && p.r > p.b + 0.25f;
            }
        EXPECT_GT(opaque, size * size * 9 / 10) << size;
        EXPECT_GT(gold, size * size / 40) << size << ": no letter to be seen";
    }
}

} // namespace
