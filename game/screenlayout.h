// Where the screens put their buttons and province markers. The drawing and
// the click handlers both read these, so that a button is clicked where it
// is drawn.
#pragma once

#include "game/world.h"

// A button is a band of rows, drawn from its top row. A click counts strictly
// between the top and the bottom row, wherever its x, so the two rows shared
// by adjacent bands belong to neither.
struct ButtonBand {
    int top;
    int bottom;
};

constexpr bool inBand(ButtonBand band, int y) { return band.top < y && y < band.bottom; }

// The map screen's action menu and its confirmation, one column below the map.
constexpr ButtonBand warBand{400, 420};
constexpr ButtonBand allianceBand{420, 440};
constexpr ButtonBand yesBand{440, 460};
constexpr ButtonBand noBand{460, 480};

// The choices of the negotiation window after a won battle.
constexpr ButtonBand landDemandBand{140, 160};
constexpr ButtonBand allianceBreakDemandBand{160, 180};

// The title screen's two buttons.
constexpr ButtonBand startBand{180, 200};
constexpr ButtonBand quitBand{200, 220};

// A marker picture is drawn from the province's (x, y); a click hits it
// strictly inside the square, so its edge rows and columns hit nothing.
constexpr int markerSize = 32;

constexpr bool onMarker(const Province& province, int x, int y) {
    return province.x < x && x < province.x + markerSize && province.y < y && y < province.y + markerSize;
}
