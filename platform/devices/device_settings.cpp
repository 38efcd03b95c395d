/*
 * Holds the process's one DeviceSettings record, which setWindowCaption, setScreenMode,
 * setDrawTarget, setColorKey and setTextSize write and the backends read through deviceSettings;
 * resetDeviceSettings puts the defaults back. The setters answer 0, or -1 for a size of zero or
 * less, which leaves the record as it was.
 */
#include "platform/devices/device_settings.h"

#include "platform/platform.h"

namespace {
DeviceSettings settings;
}

DeviceSettings& deviceSettings() { return settings; }

void resetDeviceSettings() { settings = DeviceSettings{}; }

int setWindowCaption(const char16_t* caption) {
    settings.caption = caption ? caption : u"";
    return 0;
}

// A window is the only mode there is.
int ChangeWindowMode(int) { return 0; }

int setScreenMode(int width, int height, int colorBits, int refreshRate) {
    if (width <= 0 || height <= 0) return -1;
    settings.width = width;
    settings.height = height;
    settings.colorBits = colorBits;
    settings.refreshRate = refreshRate;
    return 0;
}

// The back buffer is the only target there is.
int setDrawTarget(int target) {
    settings.drawTarget = target;
    return 0;
}

int setColorKey(int red, int green, int blue) {
    settings.colorKey = {true, uint8_t(red), uint8_t(green), uint8_t(blue)};
    return 0;
}

int setTextSize(int size) {
    if (size <= 0) return -1;
    settings.textSize = size;
    return 0;
}

uint32_t packColor(int red, int green, int blue) {
    // Each channel keeps only its low 8 bits, red highest: (255, 128, 300) packs to 0xFF802C.
    return uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
}

void unpackColor(uint32_t color, uint8_t& red, uint8_t& green, uint8_t& blue) {
    red = uint8_t(color >> 16);
    green = uint8_t(color >> 8);
    blue = uint8_t(color);
}
