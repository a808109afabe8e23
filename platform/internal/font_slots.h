#pragma once
// Inside the platform only: the fonts behind fonts.h and the texts set in them.
#include <SDL_ttf.h>

#include <cstdint>

// The font in a slot (fonts.cpp), null when none is loaded.
TTF_Font* fontInSlot(std::int32_t slot);

// Drops the texts set in a slot whose font changes (screen.cpp).
void forgetTextsOfFont(std::int32_t slot);
