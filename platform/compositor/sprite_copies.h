#pragma once
// Inside the compositor only: what it keeps of the images it shows. For a
// sprite (in its record, see ComposedCopy) what is known of the image per
// revision, and the premultiplied copy pixman draws from, made when first
// needed and refreshed when the revision moves on; for texts, the glyphs
// SDL_ttf rendered, premultiplied once.
#include <pixman.h>

#include <cstdint>
#include <vector>

#include "platform/compositor/mapped_blend.h"
#include "platform/internal/sprite_store.h"

struct ComposedGlyphs {
    std::uint64_t serial = 0;  // tells glyphs apart in the pass's tile hashes
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    pixman_image_t* image = nullptr;
};

// Frees glyphs that no call of the screen pass still needs (freeComposedGlyphs
// sees to that).
void deleteComposedGlyphs(ComposedGlyphs* glyphs);

// A straight-alpha pixel, blue low, premultiplied (rounded to nearest).
std::uint32_t premultiply(std::uint32_t straight);

// What the compositor keeps of the sprite, up to date with its image; null
// when the image has no pixels. Each refresh is counted in `refreshCount`.
ComposedCopy* refreshedCopy(Sprite& sprite, std::int64_t& refreshCount);

// The premultiplied copy of the sprite's current image, for pixman; null
// when it cannot be allocated.
pixman_image_t* premultipliedImage(Sprite& sprite);

// Frees the premultiplied copy, pixels too, until it is needed again.
void dropPremultipliedCopy(ComposedCopy& copy);

// Works out once per revision whether pixman may show the image filtered
// (ComposedCopy::filtersPremultiplied): asked only for sprites shown upright,
// which the sun, changing every other frame, is not once it turns.
void refreshFiltering(Sprite& sprite);

// Red, green and blue equal in all texels but a few; worked out once per
// image revision.
bool isMostlyGrey(Sprite& sprite);

// Works out how the image's colour channels stand to each other once per
// revision; on the frame's own thread, before its helpers read it.
void refreshColourShape(Sprite& sprite);

// The shape found for the sprite's current image, or the one any image fits.
ColourShape knownColourShape(const Sprite& sprite);
