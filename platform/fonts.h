#pragma once
// Fonts in numbered slots, found by face name through the system's font matcher.
#include <cstdint>
#include <string_view>

constexpr std::int32_t MaxFontSlots = 4;

// Loads the face (or its nearest match) at `points` size; pixel height is
// points x vertical dpi / 72. Returns false when no usable font file exists.
bool loadFont(std::int32_t slot, const char* face, std::int32_t points, bool bold);

bool fontLoaded(std::int32_t slot);

// Width in pixels of `text` set in the font of `slot` (0 when not loaded).
std::int32_t measureTextWidth(std::int32_t slot, std::string_view text);

// Height in pixels of one line set in the font of `slot` (0 when not loaded).
std::int32_t fontLineHeight(std::int32_t slot);

// Releases every loaded font.
void releaseFonts();

// Loads a font file directly at `points` size (fonts found by loadFont end here).
bool loadFontFile(std::int32_t slot, const char* path, std::int32_t points);

// Texts rendered into glyph images since the backend was selected (tests: an
// unchanged text drawn every frame is rendered once).
std::int64_t textRenderCount();
