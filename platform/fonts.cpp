// Fonts: the system's font matcher finds the file, SDL_ttf sets the glyphs.
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <string>

#include "platform/fonts.h"
#include "platform/internal/backend.h"
#include "platform/internal/font_slots.h"

namespace {

struct FontState {
    std::array<TTF_Font*, MaxFontSlots> slots{};
    bool libraryStarted = false;  // SDL_ttf
    bool matcherStarted = false;  // fontconfig
};

FontState fonts;

bool validSlot(std::int32_t slot) { return slot >= 0 && slot < MaxFontSlots; }

// Loads the system's font configuration and makes it current. FcInit would do
// the same but complain on stderr about a configuration file it cannot load;
// without one there are no fonts to match, and the texts stay off.
bool startMatcher()
{
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return false;
    const bool loaded = FcConfigParseAndLoad(config, nullptr, FcFalse) == FcTrue && FcConfigBuildFonts(config) == FcTrue &&
                        FcConfigSetCurrent(config) == FcTrue;
    FcConfigDestroy(config);  // the current configuration holds its own reference
    return loaded;
}

// File of the installed face that best matches `face` in the weight, or empty.
std::string matchFontFile(const char* face, bool bold)
{
    if (face == nullptr) return {};
    if (!fonts.matcherStarted) fonts.matcherStarted = startMatcher();
    if (!fonts.matcherStarted) return {};
    const std::string request = std::string(face) + (bold ? ":bold" : ":regular");
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(request.c_str()));
    if (pattern == nullptr) return {};
    std::string file;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern) == FcTrue) {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* path = nullptr;
        if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr)
            file = reinterpret_cast<const char*>(path);
        if (match != nullptr) FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

void closeSlot(std::int32_t slot)
{
    if (fonts.slots[slot] == nullptr) return;
    forgetTextsOfFont(slot);
    TTF_CloseFont(fonts.slots[slot]);
    fonts.slots[slot] = nullptr;
}

}  // namespace

bool loadFontFile(std::int32_t slot, const char* path, std::int32_t points)
{
    if (!validSlot(slot) || path == nullptr || points <= 0) return false;
    if (!platformBackend->fontsAvailable()) return false;
    if (!fonts.libraryStarted) fonts.libraryStarted = TTF_Init() == 0;
    if (!fonts.libraryStarted) return false;
    const FontDpi dpi = platformBackend->fontDpi();
    TTF_Font* font =
        TTF_OpenFontDPI(path, points, static_cast<unsigned>(dpi.horizontal), static_cast<unsigned>(dpi.vertical));
    if (font == nullptr) return false;
    closeSlot(slot);
    fonts.slots[slot] = font;
    return true;
}

bool loadFont(std::int32_t slot, const char* face, std::int32_t points, bool bold)
{
    if (!platformBackend->fontsAvailable()) return false;
    const std::string file = matchFontFile(face, bold);
    return !file.empty() && loadFontFile(slot, file.c_str(), points);
}

bool fontLoaded(std::int32_t slot) { return validSlot(slot) && fonts.slots[slot] != nullptr; }

TTF_Font* fontInSlot(std::int32_t slot) { return validSlot(slot) ? fonts.slots[slot] : nullptr; }

std::int32_t measureTextWidth(std::int32_t slot, std::string_view text)
{
    TTF_Font* font = fontInSlot(slot);
    if (font == nullptr || text.empty()) return 0;
    const std::string terminated(text);
    int width = 0;
    int height = 0;
    if (TTF_SizeUTF8(font, terminated.c_str(), &width, &height) != 0) return 0;
    return width;
}

std::int32_t fontLineHeight(std::int32_t slot)
{
    TTF_Font* font = fontInSlot(slot);
    return font == nullptr ? 0 : TTF_FontHeight(font);
}

void releaseFonts()
{
    for (std::int32_t slot = 0; slot < MaxFontSlots; ++slot) closeSlot(slot);
}

void releaseFontLibrary()
{
    releaseFonts();
    if (fonts.libraryStarted) TTF_Quit();
    // Without FcFini fontconfig keeps data that leak checkers report as lost.
    if (fonts.matcherStarted) FcFini();
    fonts = FontState{};
}
