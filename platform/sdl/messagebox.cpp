// Message boxes: SDL's box, with its texts shown whatever the locale, a
// report on standard error for a box that can't be shown, and the input
// held when it closes set aside.
#include <langinfo.h>
#include <locale.h>
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/report.h"
#include "platform/sdl/state.h"
#include "platform/utf8.h"

extern char** environ;

namespace {

// On X, SDL shows the box from a child process that first takes the
// locale the environment names (setlocale(LC_ALL, "")) and then draws the
// texts with Xutf8DrawString through that locale's X font set. Under a
// locale that is not UTF-8, such as LANG=C or a locale that is named but
// not generated (setlocale then fails and the C locale stays), the font set
// has no Japanese and the box shows no text and unlabelled buttons. So the
// child is handed an environment that names a UTF-8 locale when the user's
// own is not one; this process's locale and environment stay as they are.
constexpr const char* fallbackLocale = "C.UTF-8";

// The locale the child would take for its characters.
const char* userCharacterLocale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

bool isUtf8Locale(const char* name) {
    locale_t locale = newlocale(LC_CTYPE_MASK, name, locale_t(0));
    if (!locale) return false;
    bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

// The environment with LC_ALL naming a UTF-8 locale. It stays alive until
// the next box, for a thread that read environ while it pointed here.
struct BoxEnvironment {
    std::vector<std::string> entries;
    std::vector<char*> pointers;
};

char** environmentForBox(BoxEnvironment& box) {
    box.entries.clear();
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0) box.entries.emplace_back(*entry);
    }
    box.entries.push_back(std::string("LC_ALL=") + fallbackLocale);
    box.pointers.clear();
    for (std::string& entry : box.entries) box.pointers.push_back(entry.data());
    box.pointers.push_back(nullptr);
    return box.pointers.data();
}

// Why a box could not be shown. The X child's errors never reach this
// process (SDL reports only that the child failed), so while a box is up,
// SDL's errors are logged, and the first one is written into a page that
// the child shares with this process.
struct BoxError {
    char text[256];
};
BoxError* boxError = nullptr;
SDL_LogOutputFunction previousLog = nullptr;
void* previousLogData = nullptr;

void logBoxError(void*, int category, SDL_LogPriority priority, const char* message) {
    if (category != SDL_LOG_CATEGORY_ERROR) {
        if (previousLog) previousLog(previousLogData, category, priority, message);
        return;
    }
    if (boxError && boxError->text[0] == 0) {
        std::snprintf(boxError->text, sizeof boxError->text, "%s", message);
    }
}

int showBox(const SDL_MessageBoxData& box, int& button, std::string& error) {
    if (!boxError) {
        void* page = mmap(nullptr, sizeof(BoxError), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) boxError = static_cast<BoxError*>(page);
    }
    if (boxError) boxError->text[0] = 0;
    SDL_LogGetOutputFunction(&previousLog, &previousLogData);
    const SDL_LogPriority previousPriority = SDL_LogGetPriority(SDL_LOG_CATEGORY_ERROR);
    SDL_LogSetOutputFunction(logBoxError, nullptr);
    SDL_LogSetPriority(SDL_LOG_CATEGORY_ERROR, SDL_LOG_PRIORITY_DEBUG);

    static BoxEnvironment boxEnvironment;
    char** const ownEnvironment = environ;
    if (!isUtf8Locale(userCharacterLocale())) environ = environmentForBox(boxEnvironment);
    int result = SDL_ShowMessageBox(&box, &button);
    environ = ownEnvironment;

    SDL_LogSetPriority(SDL_LOG_CATEGORY_ERROR, previousPriority);
    SDL_LogSetOutputFunction(previousLog, previousLogData);
    if (result != 0) error = boxError && boxError->text[0] ? boxError->text : SDL_GetError();
    return result;
}

// Input given while the box was up, and the keys SDL let go when it opened,
// are taken in before what is held is set aside; the next frame's pump
// would otherwise see those releases and undo it.
void setHeldInputAside() {
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0) sdl::noteInputEvent(event);
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) > 0) {
        sdl::noteInputEvent(event);
    }
    sdl::settleHeldInput(true);
    maskHeldInput(heldInput());
}

}  // namespace

int MessageBoxW(void*, const char16_t* text, const char16_t* caption, unsigned flags) {
    sdl::State& s = sdl::state();
    const bool question = (flags & 0xF) == MB_YESNO;
    static const SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "はい"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "いいえ"},
    };
    static const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
    };
    unsigned icon = flags & 0xF0;
    Uint32 boxFlags = icon == 0x10 ? SDL_MESSAGEBOX_ERROR
                      : icon == 0x30 ? SDL_MESSAGEBOX_WARNING
                                     : SDL_MESSAGEBOX_INFORMATION;
    std::string text8 = utf8FromWide(text), caption8 = utf8FromWide(caption);
    SDL_MessageBoxData box{};
    box.flags = boxFlags | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = s.window;
    box.title = caption8.c_str();
    box.message = text8.c_str();
    box.numbuttons = question ? 2 : 1;
    box.buttons = question ? yesNo : ok;
    int button = -1;
    std::string error;
    const int result = showBox(box, button, error);
    if (s.started) setHeldInputAside();
    const int closed = question ? IDNO : IDOK;
    if (result != 0) {
        // The player is told on standard error what the box would have said;
        // the game goes on as if it had been closed.
        reportFailure("message box " + caption8 + " \"" + text8 + "\" could not be shown (" + error + "); taken as " +
                      (question ? "No" : "OK"));
        return closed;
    }
    return button < 0 ? closed : button;
}
