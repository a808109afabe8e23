#pragma once
// Colour value shared by every layer: red in bits 0-7, green 8-15, blue 16-23,
// alpha 24-31 (255 opaque). This is also the in-memory layout of sprite pixels.
#include <cstdint>

using Color = std::uint32_t;

// Pixels of sprites, screens and frames: 32 bits.
constexpr std::int32_t BytesPerPixel = 4;

constexpr std::uint32_t redOf(Color c) { return c & 255u; }
constexpr std::uint32_t greenOf(Color c) { return (c >> 8) & 255u; }
constexpr std::uint32_t blueOf(Color c) { return (c >> 16) & 255u; }
constexpr std::uint32_t alphaOf(Color c) { return (c >> 24) & 255u; }

// Composes with wrapping 32-bit addition and without masking the inputs, so an
// out-of-range channel borrows from or carries into the channels above it.
constexpr Color composeColor(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha)
{
    return static_cast<std::uint32_t>(red) + static_cast<std::uint32_t>(green) * 256u +
           static_cast<std::uint32_t>(blue) * 65536u + static_cast<std::uint32_t>(alpha) * 16777216u;
}

constexpr Color TransparentBlack = 0x00000000u;
constexpr Color OpaqueWhite = 0xFFFFFFFFu;
