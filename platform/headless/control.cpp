// The control interface that tests and the replay runner drive.
#include "platform/backend.h"
#include "platform/devices/device_settings.h"
#include "platform/headless/state.h"

namespace headless {

namespace {

State theState;

// Every program that uses this backend runs on its clock, also before a
// start (a test that only resets the state, the archive reader's waits):
// in place as soon as the state exists, and kept through reset and stop.
[[maybe_unused]] const bool virtualClockInPlace = [] {
    usePlatformClock({virtualMilliseconds, virtualSleep});
    return true;
}();

}  // namespace

State& state() { return theState; }

void reset() {
    releaseDevices();
    theState = State{};
    resetHeldInput();
    resetDeviceSettings();
}

void setCursor(int x, int y) {
    theState.cursorX = x;
    theState.cursorY = y;
}

void setButtons(int bits) { setHeldButtons(heldInput(), bits); }

void tapButtons(int bits) {
    HeldInput& input = heldInput();
    int held = 0;
    for (int b = 0; b < heldButtonCount; ++b) held |= input.buttons[b].held ? 1 << b : 0;
    setHeldButtons(input, held | bits);
    setHeldButtons(input, held & ~bits);
}

void setKey(int keyCode, bool down) {
    HeldItem* key = heldKey(heldInput(), keyCode);
    if (!key || key->held == down) return;
    if (down) pressItem(*key);
    else releaseItem(*key);
}

void tapKey(int keyCode) {
    setKey(keyCode, true);
    setKey(keyCode, false);
}

void addWheel(int notches) { theState.wheel += notches; }

void closeWindow() { theState.closed = true; }

void failNextStart() { theState.failNextStart = true; }

void setPumpHook(std::function<void()> hook) { theState.pumpHook = std::move(hook); }

void setMessageBoxHook(std::function<int(const std::string&, const std::string&, unsigned)> hook) {
    theState.messageBoxHook = std::move(hook);
}

void setSoundHook(std::function<void(const std::string&)> hook) { theState.soundHook = std::move(hook); }

void setMusicHook(std::function<void(const std::string&)> hook) { theState.musicHook = std::move(hook); }

void finishMusic() {
    theState.musicPlaying = false;
    theState.musicRemaining = 0;
}

const std::vector<DrawCall>& lastFrame() { return theState.presented; }

int pumpCount() { return theState.pumpCount; }

int presentCount() { return theState.presentCount; }

uint32_t clockMilliseconds() { return theState.clock; }

void setClockMilliseconds(uint32_t milliseconds) { theState.clock = milliseconds; }

int musicVolume() { return theState.musicVolume; }

}  // namespace headless
