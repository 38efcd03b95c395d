// Message boxes, drawn by the program itself in a window of their own over
// the game's, and answered in a loop of their own while the game waits.
//
// SDL's box on X runs in a child process that the program waits for: no
// signal ends that wait, the child outlives a killed game with its one-copy
// lock and its window, it shows Japanese only through the X core fonts
// under a UTF-8 locale, and with no window manager it lands at twice the
// owner's offset, off the screen for a window near its far corner. Drawn
// here, a box needs no other process, writes the game's own font, closes
// when a termination signal comes, and is placed on the screen. It keeps
// SDL's look: its colours and proportions, the default button framed, the
// button under the mouse lettered in yellow, Return and Escape answering.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/report.h"
#include "platform/sdl/state.h"
#include "platform/utf8.h"

#if PLATFORM_X11
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#endif

namespace {

constexpr SDL_Color backgroundColor{56, 54, 53, 255};
constexpr SDL_Color textColor{209, 207, 205, 255};
constexpr SDL_Color buttonBorderColor{140, 135, 129, 255};
constexpr SDL_Color buttonColor{105, 102, 99, 255};
constexpr SDL_Color hoveredLabelColor{205, 202, 53, 255};

// The game's own text size, in the game's font.
constexpr int boxTextSize = 15;
constexpr int minButtonWidth = 64;
constexpr int minBoxWidth = 200, minBoxHeight = 100;
constexpr int defaultButtonFrame = 2;

constexpr int noAnswer = 0;
// Closed with no button: by its window's close button, or by a signal.
constexpr int closedUnanswered = -1;

struct BoxButton {
    const char* label;
    int answer;
    // The keys that answer with it.
    bool onReturn, onEscape;
    SDL_Rect rect{};
    int labelWidth = 0;
};

enum BoxKey { returnKey, escapeKey, boxKeyCount };

struct Box {
    SDL_Window* window = nullptr;
    Uint32 id = 0;
    TTF_Font* font = nullptr;
    int lineHeight = 0;
    std::vector<std::string> lines;
    BoxButton buttons[2];
    int buttonCount = 0;
    int width = 0, height = 0;
    int hovered = -1, pressed = -1;
    // A key answers when it is let go after a press given while the box is
    // open, so the Escape that opened it does not also close it when let
    // go. (Held on until the keyboard repeats it, it is pressed again.)
    bool keyPressed[boxKeyCount] = {};
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
}

int textWidth(TTF_Font* font, const char* text) {
    int width = 0, height = 0;
    return TTF_SizeUTF8(font, text, &width, &height) == 0 ? width : 0;
}

// SDL's proportions, counted in lines of text: a margin of one line around
// the text, the buttons below it two lines high, a line apart and centred.
void layOut(Box& box) {
    const int line = box.lineHeight;
    int widest = 0;
    for (const std::string& text : box.lines) widest = std::max(widest, textWidth(box.font, text.c_str()));
    int buttonWidth = minButtonWidth;
    for (int i = 0; i < box.buttonCount; ++i) {
        BoxButton& button = box.buttons[i];
        button.labelWidth = textWidth(box.font, button.label);
        buttonWidth = std::max(buttonWidth, button.labelWidth);
    }
    buttonWidth += line;
    const int buttonHeight = 2 * line, spacing = line;
    const int buttonsTop = (3 + int(box.lines.size()) - 1) * line;
    const int rowWidth = box.buttonCount * buttonWidth + (box.buttonCount - 1) * spacing;
    box.width = std::max({minBoxWidth, 2 * line + widest, rowWidth + 2 * spacing});
    box.height = std::max(minBoxHeight, buttonsTop + 2 * buttonHeight);
    int x = (box.width - rowWidth) / 2;
    const int y = buttonsTop + (box.height - buttonsTop - buttonHeight) / 2;
    for (int i = 0; i < box.buttonCount; ++i) {
        box.buttons[i].rect = {x, y, buttonWidth, buttonHeight};
        x += buttonWidth + spacing;
    }
}

int buttonAt(const Box& box, int x, int y) {
    const SDL_Point point{x, y};
    for (int i = 0; i < box.buttonCount; ++i) {
        if (SDL_PointInRect(&point, &box.buttons[i].rect)) return i;
    }
    return -1;
}

void fill(SDL_Surface* surface, const SDL_Rect& rect, SDL_Color color) {
    SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, color.r, color.g, color.b));
}

bool drawText(SDL_Surface* surface, TTF_Font* font, const std::string& text, int x, int y, SDL_Color color) {
    if (text.empty()) return true;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), color);
    if (!rendered) return false;
    SDL_Rect at{x, y, rendered->w, rendered->h};
    SDL_BlitSurface(rendered, nullptr, surface, &at);
    SDL_FreeSurface(rendered);
    return true;
}

// False, with SDL's reason, when the box can't be drawn.
bool draw(const Box& box) {
    SDL_Surface* surface = SDL_GetWindowSurface(box.window);
    if (!surface) return false;
    const int line = box.lineHeight;
    fill(surface, {0, 0, box.width, box.height}, backgroundColor);
    bool drawn = true;
    for (size_t i = 0; i < box.lines.size(); ++i) {
        drawn = drawText(surface, box.font, box.lines[i], line, line * int(1 + i), textColor) && drawn;
    }
    for (int i = 0; i < box.buttonCount; ++i) {
        const BoxButton& button = box.buttons[i];
        const SDL_Rect& r = button.rect;
        const int frame = button.onReturn ? defaultButtonFrame : 0;
        fill(surface, {r.x - frame, r.y - frame, r.w + 1 + 2 * frame, r.h + 1 + 2 * frame}, buttonColor);
        for (const SDL_Rect& edge : {SDL_Rect{r.x, r.y, r.w + 1, 1}, SDL_Rect{r.x, r.y + r.h, r.w + 1, 1},
                                     SDL_Rect{r.x, r.y, 1, r.h + 1}, SDL_Rect{r.x + r.w, r.y, 1, r.h + 1}}) {
            fill(surface, edge, buttonBorderColor);
        }
        drawn = drawText(surface, box.font, button.label, r.x + (r.w - button.labelWidth) / 2, r.y + (r.h - line) / 2,
                         i == box.hovered ? hoveredLabelColor : textColor) &&
                drawn;
    }
    if (!drawn) SDL_SetError("%s", TTF_GetError());
    return drawn && SDL_UpdateWindowSurface(box.window) == 0;
}

// Over the game's window, where SDL centres its box, and then moved wholly
// onto the screen that holds the window, its frame included: the player
// must reach the buttons wherever the window stands. A window manager adds
// the same frame to the box as to the game's window.
SDL_Point placeOverGame(SDL_Window* game, int width, int height) {
    int x = 0, y = 0, gameWidth = 0, gameHeight = 0;
    SDL_GetWindowPosition(game, &x, &y);
    SDL_GetWindowSize(game, &gameWidth, &gameHeight);
    SDL_Point at{x + (gameWidth - width) / 2, y + (gameHeight - height) / 3};
    SDL_Rect screen{};
    const int display = std::max(0, SDL_GetWindowDisplayIndex(game));
    if (SDL_GetDisplayUsableBounds(display, &screen) != 0) return at;
    int top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowBordersSize(game, &top, &left, &bottom, &right);
    at.x = std::max(screen.x + left, std::min(at.x, screen.x + screen.w - right - width));
    at.y = std::max(screen.y + top, std::min(at.y, screen.y + screen.h - bottom - height));
    return at;
}

#if PLATFORM_X11
bool x11Window(SDL_Window* window, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
}

// A window manager keeps a dialog above the window it is transient for
// (SDL_SetWindowModalFor) and lists it nowhere of its own, as SDL marked
// its box; SDL marks its windows as normal ones.
void markAsDialog(SDL_Window* window) {
    SDL_SysWMinfo info;
    if (!x11Window(window, info)) return;
    Display* display = info.info.x11.display;
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, info.info.x11.window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
}

// With no window manager the keyboard stays with no window once the box
// that held it is gone, and the game stands still until it comes back.
// Only a window that can be seen takes it: X ends the program over one
// that can't (SDL's own call asks only whether the window is mapped, and a
// window manager's hidden frame leaves it mapped).
void giveKeyboardBack(SDL_Window* window) {
    SDL_SysWMinfo info;
    XWindowAttributes attributes{};
    if (!x11Window(window, info) ||
        !XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) ||
        attributes.map_state != IsViewable)
        return;
    XSetInputFocus(info.info.x11.display, info.info.x11.window, RevertToParent, CurrentTime);
    XFlush(info.info.x11.display);
}
#else
void markAsDialog(SDL_Window*) {}
void giveKeyboardBack(SDL_Window*) {}
#endif

// False, with the reason, when the box can't be shown.
bool openBox(Box& box, const std::string& caption, std::string& error) {
    SDL_Window* game = sdl::state().window;
    box.font = sdl::fontOfSize(boxTextSize);
    if (!game || !box.font) {
        error = game ? "no font" : "the window is not open";
        return false;
    }
    box.lineHeight = TTF_FontHeight(box.font);
    layOut(box);
    const SDL_Point at = placeOverGame(game, box.width, box.height);
    SDL_ClearError();
    box.window = SDL_CreateWindow(caption.c_str(), at.x, at.y, box.width, box.height, SDL_WINDOW_HIDDEN);
    // The surface first: where SDL shows a window's surface through a
    // renderer, it makes the window anew for it, and what was set on the
    // window before would be lost.
    if (!box.window || !SDL_GetWindowSurface(box.window)) {
        // SDL does not always say why.
        error = *SDL_GetError() ? SDL_GetError() : "its window could not be made";
        return false;
    }
    box.id = SDL_GetWindowID(box.window);
    SDL_SetWindowModalFor(box.window, game);
    markAsDialog(box.window);
    SDL_ShowWindow(box.window);
    SDL_RaiseWindow(box.window);
    if (!draw(box)) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

int keyOf(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return returnKey;
    case SDL_SCANCODE_ESCAPE: return escapeKey;
    default: return -1;
    }
}

int answerOfKey(const Box& box, int key) {
    for (int i = 0; i < box.buttonCount; ++i) {
        const BoxButton& button = box.buttons[i];
        if (key == returnKey ? button.onReturn : button.onEscape) return button.answer;
    }
    return noAnswer;
}

// The box's answer to one event, or noAnswer. Events of the game's window
// go on to it: it is closed, exposed and focused as ever, and the input
// given to it is set aside when the box closes. The wheel is not kept.
int takeEvent(Box& box, const SDL_Event& event) {
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (event.window.windowID != box.id) break;
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) return closedUnanswered;
        if (event.window.event == SDL_WINDOWEVENT_LEAVE && box.hovered >= 0) {
            box.hovered = -1;
            draw(box);
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) draw(box);
        return noAnswer;
    case SDL_MOUSEMOTION:
        if (event.motion.windowID == box.id) {
            const int hovered = buttonAt(box, event.motion.x, event.motion.y);
            if (hovered != box.hovered) {
                box.hovered = hovered;
                draw(box);
            }
        }
        return noAnswer;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.windowID != box.id) {
            // The box is modal: a click on the game's window brings it back
            // over that window, where a window manager raised the window.
            if (event.type == SDL_MOUSEBUTTONDOWN) SDL_RaiseWindow(box.window);
            break;
        }
        if (event.button.button == SDL_BUTTON_LEFT) {
            const int at = buttonAt(box, event.button.x, event.button.y);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                box.pressed = at;
            } else {
                if (at >= 0 && at == box.pressed) return box.buttons[at].answer;
                box.pressed = -1;
            }
        }
        return noAnswer;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Whichever window has the keyboard: a window manager may leave it
        // with the game's window when the box opens.
        if (const int key = keyOf(event.key.keysym.scancode); key >= 0) {
            if (event.type == SDL_KEYDOWN) {
                if (!event.key.repeat) box.keyPressed[key] = true;
            } else if (box.keyPressed[key]) {
                return answerOfKey(box, key);
            }
            return noAnswer;
        }
        break;
    case SDL_MOUSEWHEEL:
        return noAnswer;
    default:
        break;
    }
    sdl::handleEvent(event);
    return noAnswer;
}

int runBox(Box& box) {
    for (;;) {
        if (terminationSignal() != 0) return closedUnanswered;
        SDL_Event event;
        if (!sdl::waitForEvent(event)) continue;
        if (const int answer = takeEvent(box, event); answer != noAnswer) return answer;
    }
}

// Input given to the game's window while the box was up, and what is held
// as it closes, are taken in before what is held is set aside; the next
// frame's pump would otherwise see those releases and undo it.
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
    const bool question = (flags & 0xF) == MB_YESNO;
    const int closed = question ? IDNO : IDOK;
    // The program is ending: the player is asked nothing more.
    if (terminationSignal() != 0) return closed;

    const std::string text8 = utf8FromWide(text), caption8 = utf8FromWide(caption);
    Box box;
    box.lines = splitLines(text8);
    if (question) {
        box.buttons[0] = {"はい", IDYES, true, false};
        box.buttons[1] = {"いいえ", IDNO, false, true};
        box.buttonCount = 2;
    } else {
        box.buttons[0] = {"OK", IDOK, true, true};
        box.buttonCount = 1;
    }
    std::string error;
    const bool shown = openBox(box, caption8, error);
    const int answer = shown ? runBox(box) : closedUnanswered;
    if (box.window) SDL_DestroyWindow(box.window);
    if (shown) {
        giveKeyboardBack(sdl::state().window);
    } else {
        // The player is told on standard error what the box would have said;
        // the game goes on as if it had been closed.
        reportFailure("message box " + caption8 + " \"" + text8 + "\" could not be shown (" + error + "); taken as " +
                      (question ? "No" : "OK"));
    }
    if (sdl::state().started) setHeldInputAside();
    return answer == closedUnanswered ? closed : answer;
}
