// Settings of the window, the screen and drawing that the program makes
// before (or while) the platform runs. Both device backends read them.
#pragma once

#include <cstdint>
#include <string>

// The colour whose pixels a picture leaves out when drawn with transparency.
// Pictures take the key that is set when they are loaded.
struct ColorKey {
    bool set = false;
    uint8_t red = 0, green = 0, blue = 0;
};

constexpr int defaultTextSize = 15;

struct DeviceSettings {
    std::u16string caption;
    int width = 640, height = 480, colorBits = 32, refreshRate = 60;
    int drawTarget = -2;
    ColorKey colorKey;
    int textSize = defaultTextSize;
};

DeviceSettings& deviceSettings();
// Back to the settings of a fresh process.
void resetDeviceSettings();

// A packed colour (as packColor makes it) taken apart.
void unpackColor(uint32_t color, uint8_t& red, uint8_t& green, uint8_t& blue);
