// The sprite operations.
#include "GFX/Engine.h"

#include "platform/d3dx/d3dx8.h"

// ---- the sprite --------------------------------------------------------------------------------

int Engine::spriteBegin() {
    if (sprite) {
        sprite->Begin();
    }
    return 1;
}

int Engine::spriteEnd() {
    if (sprite) {
        sprite->End();
    }
    return 1;
}

// Sized relative to a 640 x 480 screen, centred on (x, y) in fractions of the screen: the
// texture's ratios to the display make the translation put the scaled picture's centre there.
int Engine::drawSprite(float x, float y, float scaleX, float scaleY, const TextureEntry& entry,
                       float opacity) {
    const float width = static_cast<float>(displayWidth);
    const float height = static_cast<float>(displayHeight);
    const D3DXVECTOR2 scaling(scaleX * width * 0.0015625f, scaleY * height * 0.0020833334f);
    const D3DXVECTOR2 translation(width * (x - entry.widthRatio * 0.5f * scaling.x),
                                  height * (y - entry.heightRatio * 0.5f * scaling.y));
    // White with alpha trunc(opacity * 255), formed modulo 2^32 from the negated product.
    const float product = opacity * -255.0f;
    const int32_t alpha =
        product > -2147483648.0f && product < 2147483648.0f ? static_cast<int32_t>(product) : 0;
    const D3DCOLOR colour = 0x00FFFFFFu - static_cast<uint32_t>(alpha) * 0x01000000u;
    if (sprite) {
        sprite->Draw(entry.texture, nullptr, &scaling, nullptr, 0.0f, &translation, colour);
    }
    return 1;
}
