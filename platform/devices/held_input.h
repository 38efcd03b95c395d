// Buttons and keys as a person's hands give them, turned into the held
// state the game reads. Both device backends feed the one held state (the
// window from its events, the headless backend from the driver's settings);
// the game's reads (getMouseButtons, isKeyDown, forgetHeldInput) are
// answered from it here.
//
// The game reads input as held, once a frame. Two things a hand does would
// be lost to that alone:
// - a press released before the frame read it (a quick click, a touchpad's
//   tap) counts as held for the frame that follows it;
// - a button or key still held when a modal box or report closes is the
//   one that closed it, or opened it: it counts as released until it is let
//   go and pressed again.
#pragma once

constexpr int heldButtonCount = 3;  // bits 1 left, 2 right, 4 middle
constexpr int heldKeyCount = 256;   // the game's key codes

struct HeldItem {
    bool held = false;
    // Pressed in this frame; cleared when the frame ends, or at a release
    // once a read has seen the press.
    bool latched = false;
    bool seen = false;
    // Held across a close: reads report it released until its release.
    bool masked = false;
};

struct HeldInput {
    HeldItem buttons[heldButtonCount];
    HeldItem keys[heldKeyCount];
};

// The held state of the running backend.
HeldInput& heldInput();
// Nothing held, as in a fresh process.
void resetHeldInput();

void pressItem(HeldItem& item);
void releaseItem(HeldItem& item);
// The item as the game reads it.
bool readItem(HeldItem& item);

// Presses and releases the buttons whose bits changed.
void setHeldButtons(HeldInput& input, int bits);
// The button bits as the game reads them.
int readHeldButtons(HeldInput& input);
// Null for a code outside 0-255.
HeldItem* heldKey(HeldInput& input, int keyCode);

// A new frame: presses latched in the last one are over.
void beginInputFrame(HeldInput& input);
// A modal box or report has closed: whatever is held counts as released
// until it is let go.
void maskHeldInput(HeldInput& input);
// Whether any item waits for its release behind a mask.
bool anyMasked(const HeldInput& input);
