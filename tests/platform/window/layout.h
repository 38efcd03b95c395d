// Where the window check draws, so that the probe knows where to look.
#pragma once

namespace windowcheck {

// Not the game's own caption: the caption also keeps a second copy from
// starting, and the game may run beside this check.
constexpr const char* caption = "七雄興亡記 窓の検査";
constexpr const char16_t* wideCaption = u"七雄興亡記 窓の検査";
// A square picture: a red frame around a white inside. White is the colour
// key, so the keyed copy shows the black background through its inside.
constexpr int pictureSize = 64;
constexpr int frameWidth = 8;
constexpr int keyedX = 100, keyedY = 100;
constexpr int opaqueX = 300, opaqueY = 100;
// A line of white Japanese text.
constexpr int textX = 100, textY = 300;
constexpr int textWidth = 300, textHeight = 20;

}  // namespace windowcheck
