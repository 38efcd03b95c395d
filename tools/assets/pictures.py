"""The small pictures: markers, button, speed and pause, title, the battle
report's backdrop and the negotiation window."""

import numpy as np
from PIL import Image, ImageDraw

import drawing as dr
import geography as geo

# One colour per state, 秦 趙 魏 韓 燕 斉 楚, from the Okabe-Ito set, which
# stays apart under the common kinds of colour blindness; the character on
# each marker tells them apart as well.
STATE_COLOURS = [
    (38, 38, 44),     # 秦 black
    (86, 180, 233),   # 趙 sky blue
    (230, 159, 0),    # 魏 orange
    (204, 121, 167),  # 韓 reddish purple
    (0, 114, 178),    # 燕 blue
    (240, 228, 66),   # 斉 yellow
    (213, 94, 0),     # 楚 vermilion
]
OUTLINE = (24, 18, 14)
INK = (26, 20, 16)


def _luminance(c):
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]


def marker(state):
    """A square seal with rounded corners. Its outline is hard, never blended
    into the white around it: a half-white edge pixel would be drawn by the
    game as a pale fringe, and a pure white one inside would be a hole."""
    k = 8
    fill = STATE_COLOURS[state]
    light = _luminance(fill) > 110
    glyph = INK if light else dr.PAPER_WHITE
    rim = dr.lerp(fill, (0, 0, 0), 0.35) if light else dr.lerp(fill, (255, 255, 255), 0.35)

    def shape(draw, k):
        draw.rounded_rectangle([1 * k, 1 * k, 31 * k - 1, 31 * k - 1], radius=6 * k, fill=255)

    big = Image.new("L", (32 * k, 32 * k), 0)
    shape(ImageDraw.Draw(big), k)
    inside = np.asarray(big.resize((32, 32), Image.BOX)) >= 128

    pic = Image.new("RGB", (32 * k, 32 * k), OUTLINE)
    d = ImageDraw.Draw(pic)
    d.rounded_rectangle([2 * k, 2 * k, 30 * k - 1, 30 * k - 1], radius=5 * k, fill=rim)
    d.rounded_rectangle([3 * k + k // 2, 3 * k + k // 2, 28 * k + k // 2 - 1, 28 * k + k // 2 - 1],
                        radius=4 * k, fill=fill)
    fnt = dr.font(dr.MINCHO, 21 * k)
    ch = geo.STATES[state]
    tw, th, bb = dr.text_size(ch, fnt)
    pos = (16 * k - tw / 2 - bb[0], 16 * k - th / 2 - bb[1])
    d.text(pos, ch, font=fnt, fill=glyph, stroke_width=k // 2, stroke_fill=glyph)
    small = np.asarray(pic.resize((32, 32), Image.LANCZOS)).copy()
    # the outermost ring of the shape is the outline colour itself
    edge = inside & ~geo._erode1(inside)
    small[edge] = OUTLINE
    small[~inside] = dr.WHITE
    # no pixel inside may turn pure white from the glyph's light colour
    white_inside = inside & np.all(small == 255, axis=-1)
    small[white_inside] = dr.PAPER_WHITE
    return dr.to_rgba(Image.fromarray(small, "RGB"))


BUTTON_SIZE = (112, 20)


def button():
    """Under every button text, drawn in white at size 15 from the picture's
    top-left corner; seven characters ("同盟解消を要求") fill 105 pixels."""
    w, h = BUTTON_SIZE
    im = dr.vertical_gradient(w, h, (128, 40, 32), (78, 22, 20))
    d = ImageDraw.Draw(im)
    d.line([(0, 0), (w - 1, 0)], fill=(196, 150, 84))
    d.line([(0, h - 1), (w - 1, h - 1)], fill=(52, 14, 12))
    d.line([(w - 1, 0), (w - 1, h - 1)], fill=(52, 14, 12))
    d.line([(0, 0), (0, h - 1)], fill=(150, 70, 50))
    d.line([(1, 1), (w - 2, 1)], fill=(150, 60, 46))
    return dr.to_rgba(im)


SPEED_SIZE = (96, 20)
PAUSE_SIZE = (52, 20)
LABEL_DARK = (40, 34, 42)


def speed(level):
    """At (20, 20). The left part reads 速度; the pause picture at (0, 20)
    covers exactly that part, so the four marks stay in sight when paused."""
    w, h = SPEED_SIZE
    im = Image.new("RGB", (w, h), LABEL_DARK)
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, w - 1, h - 1], outline=(120, 100, 70))
    fnt = dr.font(dr.GOTHIC, 13)
    d.text((4, 3), "速度", font=fnt, fill=(230, 220, 200))
    for i in range(4):
        x0 = 36 + i * 14
        lit = i <= level
        col = (240, 190, 70) if lit else (88, 80, 92)
        d.polygon([(x0, 4), (x0 + 10, 10), (x0, 16)], fill=col)
    return dr.to_rgba(im)


def pause():
    w, h = PAUSE_SIZE
    im = dr.vertical_gradient(w, h, (176, 44, 36), (128, 26, 22))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, w - 1, h - 1], outline=(250, 214, 150))
    d.rectangle([6, 5, 8, 14], fill=dr.PAPER_WHITE)
    d.rectangle([12, 5, 14, 14], fill=dr.PAPER_WHITE)
    fnt = dr.font(dr.GOTHIC, 13)
    d.text((20, 3), "停止", font=fnt, fill=dr.PAPER_WHITE)
    return dr.to_rgba(im)


TITLE_SIZE = (320, 100)
GOLD = (232, 196, 112)


def _emblem(size):
    """Our own emblem: a jade disc with seven gold studs for the seven states
    around a bronze ring."""
    k = 4
    s = size * k
    im = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    c = s / 2
    for r, col in ((0.49, (24, 54, 42)), (0.47, (70, 134, 104)), (0.40, (96, 160, 126)),
                   (0.36, (76, 140, 110))):
        d.ellipse([c - r * s, c - r * s, c + r * s, c + r * s], fill=col + (255,))
    # carved spiral grain of the jade: small commas in a ring
    for i in range(14):
        a = i / 14 * 2 * np.pi
        x, y = c + np.cos(a) * 0.30 * s, c + np.sin(a) * 0.30 * s
        rr = 0.035 * s
        d.ellipse([x - rr, y - rr, x + rr, y + rr], outline=(150, 200, 170, 255), width=k)
    for i in range(7):
        a = -np.pi / 2 + i / 7 * 2 * np.pi
        x, y = c + np.cos(a) * 0.435 * s, c + np.sin(a) * 0.435 * s
        rr = 0.045 * s
        d.ellipse([x - rr, y - rr, x + rr, y + rr], fill=GOLD + (255,), outline=(120, 80, 30, 255), width=k)
    for r, col in ((0.20, (150, 104, 40)), (0.175, GOLD), (0.12, (36, 26, 24))):
        d.ellipse([c - r * s, c - r * s, c + r * s, c + r * s], fill=col + (255,))
    return im.resize((size, size), Image.LANCZOS)


def title():
    """At (160, 80); 100 rows high so that it ends above row 180, where the
    two title buttons begin."""
    w, h = TITLE_SIZE
    im = dr.vertical_gradient(w, h, (48, 30, 26), (26, 18, 18))
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, w - 1, h - 1], outline=(90, 60, 30))
    d.rectangle([2, 2, w - 3, h - 3], outline=GOLD)
    d.rectangle([4, 4, w - 5, h - 5], outline=(120, 84, 40))
    em = _emblem(78)
    im.paste(em, (12, 11), em)
    fnt = dr.font(dr.MINCHO, 42)
    text = "七雄興亡記"
    tw, th, bb = dr.text_size(text, fnt)
    x = 100 + (w - 100 - 12 - tw) // 2
    d.text((x - bb[0] + 2, 16 - bb[1] + 2), text, font=fnt, fill=(10, 6, 6))
    d.text((x - bb[0], 16 - bb[1]), text, font=fnt, fill=GOLD,
           stroke_width=1, stroke_fill=(150, 104, 44))
    sub = "戦国七雄 天下統一の戦い"
    sf = dr.font(dr.MINCHO, 14)
    sw, sh, sb = dr.text_size(sub, sf)
    sx = 100 + (w - 100 - 12 - sw) // 2
    d.line([(sx - 4, 70), (sx + sw + 4, 70)], fill=(120, 84, 40))
    d.text((sx - sb[0], 76 - sb[1]), sub, font=sf, fill=(214, 196, 160))
    return dr.to_rgba(im)


REPORT_SIZE = (240, 240)
PANEL_TOP = (40, 34, 40)
PANEL_BOTTOM = (26, 22, 28)
HEADER = (104, 30, 26)


def _panel(w, h):
    """A dark panel with a red title band. The game's texts start at the
    panel's left edge, so that edge is only a dim line they can cover."""
    im = dr.vertical_gradient(w, h, PANEL_TOP, PANEL_BOTTOM)
    d = ImageDraw.Draw(im)
    d.rectangle([0, 0, w - 1, 19], fill=HEADER)
    d.line([(0, 19), (w - 1, 19)], fill=(176, 130, 70))
    d.rectangle([0, 0, w - 1, h - 1], outline=(176, 130, 70))
    d.line([(0, 20), (0, h - 2)], fill=(70, 58, 56))
    return im, d


def _crossed_blades(im, x, y):
    """Two swords crossed, for the report's title band."""
    w, h = 56, 18
    def paint(d, k):
        for flip in (False, True):
            def P(px, py):
                return ((w - px if flip else px) * k, py * k)
            # blade from the lower hilt to the upper tip
            d.polygon([P(9, 15.2), P(47, 1.6), P(49, 1.0), P(48.4, 3.0), P(10.6, 16.6)],
                      fill=(222, 224, 226, 255))
            d.line([P(12, 13.8), P(46, 2.4)], fill=(150, 156, 164, 255), width=k)
            d.line([P(8, 11.6), P(13.4, 17.6)], fill=(214, 170, 80, 255), width=2 * k)
            d.line([P(3, 17.4), P(10, 14.8)], fill=(120, 60, 40, 255), width=2 * k)
    pic = dr.supersampled(w, h, 4, paint)
    im.paste(pic, (x, y), pic)


def report():
    """At (200, 100). The game writes the battle's name at (280, 100), the
    attacker's column at x 200, the defender's at x 340, allies at rows
    200-240, survivors at 280-300 and the outcome at (270, 320): the picture
    only frames those places and names the empty rows between them."""
    w, h = REPORT_SIZE
    im, d = _panel(w, h)
    dim = (128, 112, 100)
    sf = dr.font(dr.GOTHIC, 12)
    _crossed_blades(im, 12, 1)
    d = ImageDraw.Draw(im)
    for y0, y1 in ((22, 78), (100, 158), (180, 216)):
        d.line([(136, y0), (136, y1)], fill=(84, 70, 66))
    seal = dr.font(dr.MINCHO, 15)
    for x, ch in ((108, "攻"), (210, "守")):
        d.rectangle([x, 24, x + 19, 43], outline=(170, 60, 44))
        d.text((x + 2, 26), ch, font=seal, fill=(190, 76, 56))
    for y, text in ((81, "同盟国"), (161, "戦いの後")):
        tw, th, bb = dr.text_size(text, sf)
        cx = (w - tw) // 2
        d.line([(8, y + 7), (cx - 6, y + 7)], fill=(70, 60, 58))
        d.line([(cx + tw + 6, y + 7), (w - 9, y + 7)], fill=(70, 60, 58))
        d.text((cx - bb[0], y + 1 - bb[1] + 1), text, font=sf, fill=dim)
    d.rectangle([6, 218, w - 7, 237], outline=(120, 96, 50))
    return dr.to_rgba(im)


DIALOGUE_SIZE = (124, 86)


def dialogue():
    """At (500, 100): "交渉" at (540, 100) and one or two buttons at
    (500, 140) and (500, 160) are drawn on it by the game."""
    w, h = DIALOGUE_SIZE
    im, d = _panel(w, h)
    sf = dr.font(dr.GOTHIC, 12)
    d.text((6, 23), "敗者への要求を選ぶ", font=sf, fill=(200, 186, 160))
    return dr.to_rgba(im)


def all_pictures(world):
    import mapart
    pics = {"map.png": mapart.render_map(world)}
    for i in range(7):
        pics[f"marker{i}.png"] = marker(i)
    pics["botan.png"] = button()
    for i in range(4):
        pics[f"count{i}.png"] = speed(i)
    pics["pause.png"] = pause()
    pics["title.png"] = title()
    pics["message.png"] = report()
    pics["dialogue.png"] = dialogue()
    return pics


def contact_sheet(pics):
    """Every picture at its own size on one sheet, each with its file name."""
    sheet = Image.new("RGB", (1060, 620), (96, 96, 104))
    d = ImageDraw.Draw(sheet)
    lf = dr.font(dr.LATIN, 12)

    def put(name, x, y, caption=True):
        pic = pics[name]
        d.rectangle([x - 1, y - 1, x + pic.width, y + pic.height], outline=(20, 20, 20))
        sheet.paste(pic.convert("RGB"), (x, y))
        if caption:
            d.text((x, y + pic.height + 3), f"{name} {pic.width}x{pic.height}", font=lf,
                   fill=(240, 240, 240))

    put("map.png", 10, 10)
    put("title.png", 670, 10)
    put("message.png", 670, 140)
    put("dialogue.png", 925, 140)
    for i in range(7):
        put(f"marker{i}.png", 670 + i * 54, 410, caption=False)
    d.text((670, 445), "marker0.png ... marker6.png 32x32 (white is left out)", font=lf,
           fill=(240, 240, 240))
    put("botan.png", 670, 470)
    put("pause.png", 800, 470)
    for i in range(4):
        put(f"count{i}.png", 670 + (i % 2) * 120, 520 + (i // 2) * 42)
    return sheet
