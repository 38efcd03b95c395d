// The mouse as the game reads it: held buttons, never presses. What keeps
// one click from acting twice is the state it changed or a threshold on
// frameCount, not an edge seen here.
#pragma once

#include <cstdint>

// The cursor in client pixels as readMouse last read it; the click handlers
// read these rather than asking the platform again.
extern int32_t mouseX, mouseY;

// Stores the cursor in mouseX and mouseY and gives the buttons held now.
int readMouse();
// Whether the button's bit (1 left, 2 right, 4 middle) is set in buttons.
bool isLeftButton(int buttons);
bool isRightButton(int buttons);
bool isMiddleButton(int buttons);
