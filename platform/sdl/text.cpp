// Text in a Japanese font, with a cache of rendered texts: the game redraws
// the same few dozen texts every frame.
#include <fontconfig/fontconfig.h>

#include <strings.h>

#include "platform/devices/device_settings.h"
#include "platform/platform.h"
#include "platform/report.h"
#include "platform/sdl/state.h"
#include "platform/utf8.h"

namespace sdl {

namespace {

struct FontFile {
    std::string path;
    int index = 0;
};

struct SizedFont {
    int size = 0;
    TTF_Font* font = nullptr;
};

struct CachedText {
    SDL_Texture* texture = nullptr;
    std::string text;
    int size = 0;
    uint32_t color = 0;
    int width = 0, height = 0;
    uint64_t lastUse = 0;
};

// Sizes in use: 15 and 13; a few more cost nothing.
constexpr int maxFonts = 8;
// Well above the texts of one screen, so a steady screen renders nothing;
// the least recently drawn text goes first when the cache is full.
constexpr int textCacheSize = 512;

struct TextState {
    bool ttfStarted = false;
    FontFile file;
    SizedFont fonts[maxFonts];
    CachedText cache[textCacheSize];
    uint64_t uses = 0;
};
TextState text;

bool hasFamily(FcPattern* pattern, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (strcasecmp(reinterpret_cast<const char*>(name), family) == 0) return true;
    }
    return false;
}

// A kanji of the caption and a kana: a font that lacks them would draw the
// game's texts as empty boxes.
constexpr FcChar32 japaneseSamples[] = {0x4E03 /* 七 */, 0x96C4 /* 雄 */, 0x306E /* の */};

bool hasJapaneseGlyphs(FcPattern* font) {
    FcCharSet* characters = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) != FcResultMatch) return false;
    for (FcChar32 sample : japaneseSamples) {
        if (!FcCharSetHasChar(characters, sample)) return false;
    }
    return true;
}

// family null: whatever fontconfig finds for Japanese. fontconfig always
// offers some font, the nearest it has: only the family asked for counts,
// and only a font with Japanese glyphs.
bool matchFont(const char* family, FontFile& found) {
    FcPattern* pattern = family ? FcNameParse(reinterpret_cast<const FcChar8*>(family))
                                : FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
    if (!pattern) return false;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    bool ok = false;
    FcChar8* file = nullptr;
    if (match && (!family || hasFamily(match, family)) && hasJapaneseGlyphs(match) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        found.path = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &found.index) != FcResultMatch) found.index = 0;
        ok = true;
    }
    if (match) FcPatternDestroy(match);
    return ok;
}

FontFile findJapaneseFont() {
    FontFile font;
    if (!FcInit()) return font;
    for (const char* family : {"IPAGothic", "VL Gothic", "Noto Sans CJK JP"}) {
        if (matchFont(family, font)) return font;
    }
    matchFont(nullptr, font);
    return font;
}

const CachedText* renderedText(const std::string& utf8, int size, uint32_t color) {
    CachedText* oldest = &text.cache[0];
    for (CachedText& entry : text.cache) {
        if (entry.texture && entry.size == size && entry.color == color && entry.text == utf8) {
            entry.lastUse = ++text.uses;
            return &entry;
        }
        if (!entry.texture || (oldest->texture && entry.lastUse < oldest->lastUse)) oldest = &entry;
    }
    TTF_Font* font = fontOfSize(size);
    if (!font) return nullptr;
    SDL_Color sdlColor{0, 0, 0, 255};
    unpackColor(color, sdlColor.r, sdlColor.g, sdlColor.b);
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, utf8.c_str(), sdlColor);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(state().renderer, surface);
    int width = surface->w, height = surface->h;
    SDL_FreeSurface(surface);
    if (!texture) return nullptr;
    if (oldest->texture) {
        forgetTexture(oldest->texture);
        SDL_DestroyTexture(oldest->texture);
    }
    *oldest = CachedText{texture, utf8, size, color, width, height, ++text.uses};
    return oldest;
}

}  // namespace

TTF_Font* fontOfSize(int size) {
    for (const SizedFont& sized : text.fonts) {
        if (sized.font && sized.size == size) return sized.font;
    }
    if (text.file.path.empty()) return nullptr;
    for (SizedFont& sized : text.fonts) {
        if (sized.font) continue;
        sized.font = TTF_OpenFontIndex(text.file.path.c_str(), size, text.file.index);
        sized.size = size;
        return sized.font;
    }
    return nullptr;
}

bool startText() {
    text.ttfStarted = TTF_Init() == 0;
    if (!text.ttfStarted) {
        reportFailure(std::string("text can't be drawn: ") + TTF_GetError());
        return false;
    }
    text.file = findJapaneseFont();
    // The font is opened now, at the size texts start with, so that a file
    // that FreeType can't read, or whose glyphs are not what fontconfig
    // says, is found before the window opens.
    TTF_Font* font = fontOfSize(deviceSettings().textSize);
    bool drawsJapanese = font != nullptr;
    for (FcChar32 sample : japaneseSamples) {
        drawsJapanese = drawsJapanese && TTF_GlyphIsProvided32(font, sample);
    }
    if (!drawsJapanese) {
        reportFailure("no font with Japanese glyphs (install fonts-ipafont-gothic)");
        return false;
    }
    return true;
}

void stopText() {
    for (CachedText& entry : text.cache) {
        if (entry.texture) SDL_DestroyTexture(entry.texture);
    }
    for (SizedFont& sized : text.fonts) {
        if (sized.font) TTF_CloseFont(sized.font);
    }
    if (text.ttfStarted) TTF_Quit();
    text = TextState{};
}

}  // namespace sdl

int renderTextArgs(int x, int y, uint32_t color, const char16_t* format,
                   std::initializer_list<FormatArg> args) {
    if (!format || !sdl::state().renderer || !sdl::text.ttfStarted) return -1;
    char16_t wide[1024];
    formatWide(wide, std::size(wide), format, args);
    std::string utf8 = utf8FromWide(wide);
    if (utf8.empty()) return 0;
    const sdl::CachedText* rendered = sdl::renderedText(utf8, deviceSettings().textSize, color);
    if (!rendered) return -1;
    return sdl::copyToFrame(rendered->texture, {x, y, rendered->width, rendered->height}, SDL_BLENDMODE_BLEND);
}
