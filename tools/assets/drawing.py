"""Small drawing helpers shared by every picture: fonts, colours, text."""

import numpy as np
from PIL import Image, ImageDraw, ImageFont

# Debian's IPA fonts (fonts-ipafont-gothic, fonts-ipafont-mincho). Gothic is
# the face the game draws its own texts in; Mincho gives the brush-like title.
GOTHIC = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"
MINCHO = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf"
LATIN = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

WHITE = (255, 255, 255)
# Pure white is the game's transparent colour; anything meant to be seen in a
# marker uses this instead.
PAPER_WHITE = (250, 246, 234)

_fonts = {}


def font(path, size):
    key = (path, size)
    if key not in _fonts:
        _fonts[key] = ImageFont.truetype(path, size)
    return _fonts[key]


def text_size(text, fnt):
    box = fnt.getbbox(text)
    return box[2] - box[0], box[3] - box[1], box


def lerp(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def vertical_gradient(w, h, top, bottom):
    t = np.linspace(0.0, 1.0, h)[:, None, None]
    a = np.array(top, float)[None, None, :]
    b = np.array(bottom, float)[None, None, :]
    arr = np.broadcast_to(a + (b - a) * t, (h, w, 3))
    return Image.fromarray(np.round(arr).astype(np.uint8), "RGB")


def to_rgba(im):
    """Every picture is stored as 32-bit RGBA, fully opaque: the game keys
    out white itself."""
    return im.convert("RGB").convert("RGBA")


def supersampled(w, h, k, paint):
    """Paints at k times the size with `paint(draw, k)` on a transparent
    canvas and shrinks it, for smooth shapes. Returns an RGBA image."""
    big = Image.new("RGBA", (w * k, h * k), (0, 0, 0, 0))
    paint(ImageDraw.Draw(big), k)
    return big.resize((w, h), Image.LANCZOS)
