/*
 * Keeps the one held state and moves each button or key through its flags: pressItem latches a
 * press until a read has seen it, releaseItem clears the latch only once it was seen, and readItem
 * reports held or latched unless masked. beginInputFrame ends the last frame's latches, and
 * maskHeldInput hides what is held until its release. getMouseButtons, isKeyDown and
 * forgetHeldInput answer the game from this state.
 */
#include "platform/devices/held_input.h"

#include "platform/platform.h"

namespace {
HeldInput theInput;
}

HeldInput& heldInput() { return theInput; }

void resetHeldInput() { theInput = HeldInput{}; }

void pressItem(HeldItem& item) {
    // A press of a masked item is the system's repeat, or a release it never
    // reported; either way not a new press.
    if (item.masked) {
        item.held = true;
        return;
    }
    item.held = true;
    item.latched = true;
    item.seen = false;
}

void releaseItem(HeldItem& item) {
    item.held = false;
    item.masked = false;
    // An unseen press keeps its latch past the release, so a click let go before the frame's read
    // still reads as held once.
    if (item.seen) item.latched = false;
}

bool readItem(HeldItem& item) {
    if (item.masked) return false;
    item.seen = true;
    return item.held || item.latched;
}

void setHeldButtons(HeldInput& input, int bits) {
    for (int b = 0; b < heldButtonCount; ++b) {
        HeldItem& button = input.buttons[b];
        bool down = (bits >> b) & 1;
        // Only bits that changed act, so a button held across frames is not pressed again.
        if (down && !button.held) pressItem(button);
        if (!down && button.held) releaseItem(button);
    }
}

int readHeldButtons(HeldInput& input) {
    int bits = 0;
    for (int b = 0; b < heldButtonCount; ++b) {
        if (readItem(input.buttons[b])) bits |= 1 << b;
    }
    return bits;
}

HeldItem* heldKey(HeldInput& input, int keyCode) {
    return keyCode >= 0 && keyCode < heldKeyCount ? &input.keys[keyCode] : nullptr;
}

namespace {

template <typename Input, typename Visit>
void forEachItem(Input& input, Visit visit) {
    for (auto& button : input.buttons) visit(button);
    for (auto& key : input.keys) visit(key);
}

}  // namespace

void beginInputFrame(HeldInput& input) {
    forEachItem(input, [](HeldItem& item) { item.latched = false; });
}

void maskHeldInput(HeldInput& input) {
    forEachItem(input, [](HeldItem& item) {
        item.masked = item.held;
        item.latched = false;
    });
}

bool anyMasked(const HeldInput& input) {
    bool masked = false;
    forEachItem(input, [&](const HeldItem& item) { masked = masked || item.masked; });
    return masked;
}

int getMouseButtons() { return readHeldButtons(theInput); }

int isKeyDown(int keyCode) {
    HeldItem* key = heldKey(theInput, keyCode);
    return key && readItem(*key) ? 1 : 0;
}

int forgetHeldInput() {
    maskHeldInput(theInput);
    return 0;
}
