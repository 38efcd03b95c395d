"""map.png: the world of the seven states, 640x480.

Rows 0-19 carry the date and the player's line in black, so they are light
paper. Rows 400-479 carry the log, the panels and the buttons in white, red
and yellow, so they are a dark, plain band. The map proper lies between.
"""

import numpy as np
from PIL import Image, ImageDraw

import drawing as dr
import geography as geo

PAPER = np.array([229, 217, 186], float)
WILD = np.array([218, 205, 172], float)
SEA_NEAR = np.array([160, 190, 196], float)
SEA_FAR = np.array([104, 146, 168], float)
MOUNTAIN = np.array([204, 186, 150], float)
MARSH = np.array([186, 200, 168], float)
# Four quiet earth tints for the provinces; no two neighbours share one.
TINTS = [(222, 188, 120), (168, 190, 128), (214, 150, 118), (176, 164, 196)]
BORDER = (120, 52, 40)
EDGE = (150, 120, 84)
COAST = (70, 98, 110)
YELLOW_RIVER = (184, 140, 52)
BLUE_RIVER = (62, 112, 160)
INK = (44, 30, 22)
BAND_TOP = (30, 27, 34)
BAND_BOTTOM = (20, 18, 24)
TOP_PAPER = (242, 234, 214)

LABEL_SIZE = 13


def province_colours():
    """Greedy colouring of the neighbour graph in index order."""
    pairs = geo.neighbour_pairs()
    colour = []
    for i in range(len(geo.PROVINCES)):
        used = {colour[j] for j in range(i) if (j, i) in pairs}
        colour.append(next(c for c in range(len(TINTS)) if c not in used))
    return colour


def _shift_diff(label):
    """Pixels whose right or lower neighbour has another label, as both
    pixels of each such pair."""
    m = np.zeros(label.shape, bool)
    d = label[:, 1:] != label[:, :-1]
    m[:, 1:] |= d
    m[:, :-1] |= d
    d = label[1:, :] != label[:-1, :]
    m[1:, :] |= d
    m[:-1, :] |= d
    return m


def _depth_inside(mask, steps):
    """How many erosion steps each pixel of a mask survives, up to steps."""
    depth = np.zeros(mask.shape, np.float32)
    cur = mask.copy()
    for _ in range(steps):
        cur = geo._erode1(cur)
        depth += cur
    return depth


def chaikin(pts, rounds=3):
    pts = [tuple(map(float, p)) for p in pts]
    for _ in range(rounds):
        out = [pts[0]]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            out.append((0.75 * x0 + 0.25 * x1, 0.75 * y0 + 0.25 * y1))
            out.append((0.25 * x0 + 0.75 * x1, 0.25 * y0 + 0.75 * y1))
        out.append(pts[-1])
        pts = out
    return pts


def _draw_line(draw, pts, s, width, colour):
    p = [(x * s, y * s) for x, y in pts]
    draw.line(p, fill=colour, width=int(round(width * s)), joint="curve")
    r = width * s / 2
    for x, y in (p[0], p[-1]):
        draw.ellipse([x - r, y - r, x + r, y + r], fill=colour)


def _hills(draw, mask, s, rng, spacing, colour_light, colour_dark, outline):
    """Little ridge marks scattered over a mask, as on old maps."""
    h, w = mask.shape
    step = spacing * s
    for gy in range(0, h, step):
        for gx in range(0, w, step):
            x = gx + rng.uniform(-0.35, 0.35) * step
            y = gy + rng.uniform(-0.35, 0.35) * step
            xi, yi = int(x), int(y)
            if not (0 <= xi < w and 0 <= yi < h) or not mask[yi, xi]:
                continue
            size = rng.uniform(3.2, 5.0) * s
            top = (x + rng.uniform(-0.6, 0.6) * s, y - size)
            left, right, foot = (x - size * 1.15, y), (x + size * 1.15, y), (x + size * 0.2, y)
            draw.polygon([left, top, foot], fill=colour_light)
            draw.polygon([foot, top, right], fill=colour_dark)
            draw.line([left, top, right], fill=outline, width=max(1, s))


def _reeds(draw, mask, s, rng, spacing, colour):
    h, w = mask.shape
    step = spacing * s
    for gy in range(0, h, step):
        for gx in range(0, w, step):
            x = gx + rng.uniform(-0.3, 0.3) * step
            y = gy + rng.uniform(-0.3, 0.3) * step
            xi, yi = int(x), int(y)
            if not (0 <= xi < w and 0 <= yi < h) or not mask[yi, xi]:
                continue
            ln = rng.uniform(3, 5) * s
            draw.line([(x - ln, y), (x + ln, y)], fill=colour, width=max(1, s))
            for k in (-1, 0, 1):
                draw.line([(x + k * 1.6 * s, y), (x + k * 2.4 * s, y - 3.2 * s)],
                          fill=colour, width=max(1, s // 2 + 1) if s > 1 else 1)


def render_map(world):
    s = world.scale
    h, w = world.h, world.w
    lab = world.labels
    rng = np.random.default_rng(2024)

    grain = geo.fractal_noise(w, h, 40 * s, 4, 21) - 0.5
    fine = geo.value_noise(w, h, 2 * s, 22) - 0.5
    img = np.empty((h, w, 3), float)
    img[:] = PAPER
    img += (grain * 22 + fine * 5)[..., None]

    wild = world.land & (lab < 0) & ~world.hole_any
    img[wild] = (WILD + (grain[wild] * 26)[:, None])

    # provinces: a light wash, stronger along the edge as on old atlases
    colours = province_colours()
    depth = _depth_inside(~_shift_diff(lab) & (lab >= 0), 7 * s) / (7 * s)
    for i in range(len(geo.PROVINCES)):
        m = lab == i
        tint = np.array(TINTS[colours[i]], float)
        a = (0.30 + 0.42 * (1 - depth[m]) ** 2)[:, None]
        img[m] = img[m] * (1 - a) + tint * a

    for kind, m in world.holes:
        base = MOUNTAIN if kind == "mountain" else MARSH
        img[m] = base + (grain[m] * 18)[:, None]

    # the sea: lighter near the coast, with contour lines that follow it
    sea = world.sea & (world.ys >= geo.MAP_TOP) & (world.ys < geo.MAP_BOTTOM)
    sea_depth = _depth_inside(world.sea, 36 * s) / s
    t = np.clip(sea_depth / 36, 0, 1)[..., None]
    sea_col = SEA_NEAR * (1 - t) + SEA_FAR * t + (grain * 12)[..., None]
    ripple = np.zeros(sea_depth.shape, bool)
    for d in (4, 9, 16):
        ripple |= np.abs(sea_depth - d) < 0.5
    sea_col[ripple] = sea_col[ripple] * 0.86 + np.array([236, 244, 240]) * 0.14
    img[sea] = sea_col[sea]

    base = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(base)

    for kind, m in world.holes:
        if kind == "mountain":
            _hills(draw, m, s, rng, 9, (222, 206, 170), (168, 140, 104), (110, 84, 60))
        else:
            _reeds(draw, m, s, rng, 8, (84, 124, 104))
    # a few hills in the wild lands at the edges of the world
    edge_wild = wild & (geo.fractal_noise(w, h, 30 * s, 2, 23) > 0.52)
    _hills(draw, edge_wild, s, rng, 16, (226, 212, 180), (178, 154, 118), (132, 106, 80))

    arr = np.asarray(base).astype(float)
    # coast line
    coast = _shift_diff(world.sea.astype(np.int8)) & world.land
    arr[coast] = arr[coast] * 0.25 + np.array(COAST) * 0.75
    # border lines: between two provinces dark and firm, to no-one's land soft
    between = np.zeros(lab.shape, bool)
    for a, b, sl_a, sl_b in (
            (lab[:, 1:], lab[:, :-1], np.s_[:, 1:], np.s_[:, :-1]),
            (lab[1:, :], lab[:-1, :], np.s_[1:, :], np.s_[:-1, :])):
        d = (a != b) & (a >= 0) & (b >= 0)
        between[sl_a] |= d
        between[sl_b] |= d
    outer = _shift_diff(lab) & (lab >= 0) & ~between & world.land & ~coast
    arr[outer] = arr[outer] * 0.45 + np.array(EDGE) * 0.55
    arr[between] = arr[between] * 0.1 + np.array(BORDER) * 0.9
    base = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGB")
    draw = ImageDraw.Draw(base)

    for pts, width, col in ((geo.WEI_RIVER, 1.6, BLUE_RIVER),
                            (geo.HUAI_RIVER, 1.8, BLUE_RIVER),
                            (geo.YANGTZE, 3.2, BLUE_RIVER),
                            (geo.YELLOW_RIVER, 3.2, YELLOW_RIVER)):
        smooth = chaikin(pts)
        _draw_line(draw, smooth, s, width + 1.2, dr.lerp(col, (40, 40, 40), 0.45))
        _draw_line(draw, smooth, s, width, col)

    small = base.resize((640, 480), Image.LANCZOS)
    out = np.asarray(small).copy()
    out[:geo.MAP_TOP] = TOP_PAPER
    out[geo.MAP_TOP - 1] = (150, 128, 96)
    out[geo.MAP_BOTTOM - 1:400] = (150, 120, 70)
    band = np.asarray(dr.vertical_gradient(640, 80, BAND_TOP, BAND_BOTTOM))
    out[400:] = band
    im = Image.fromarray(out, "RGB")
    place_labels(im, world)
    place_features(im, world)
    compass(im, 606, 352)
    return dr.to_rgba(im)


def marker_boxes():
    return [(x, y, x + geo.MARKER, y + geo.MARKER) for _, x, y, _ in geo.PROVINCES]


def _overlaps(a, b, pad=0):
    return not (a[2] + pad <= b[0] or b[2] + pad <= a[0] or
                a[3] + pad <= b[1] or b[3] + pad <= a[1])


# Where the speed and pause pictures sit; no name goes under them.
INDICATOR = (0, 20, 120, 40)


def label_positions(world):
    """Each province's name beside its marker, at the first place of a fixed
    list that hits no marker, no other name and stays within the map;
    places inside the province's own shape come first."""
    fnt = dr.font(dr.GOTHIC, LABEL_SIZE)
    boxes = marker_boxes()
    placed = []
    s = world.scale

    def at_home(i, box):
        cx, cy = (box[0] + box[2]) / 2, (box[1] + box[3]) / 2
        return world.labels[int(cy * s), int(cx * s)] == i

    for i, (name, x, y, _) in enumerate(geo.PROVINCES):
        tw, th, bb = dr.text_size(name, fnt)
        cx, cy = x + 16, y + 16
        candidates = [
            (cx - tw / 2, y + 34), (x + 35, cy - th / 2), (cx - tw / 2, y - th - 3),
            (x - tw - 4, cy - th / 2), (x + 35, y + 26), (x - tw - 4, y + 26),
            (x + 35, y - th + 4), (x - tw - 4, y - th + 4),
        ]
        free = []
        for (lx, ly) in candidates:
            lx, ly = int(round(lx)), int(round(ly))
            box = (lx - 2, ly - 2, lx + tw + 2, ly + th + 2)
            if box[0] < 2 or box[2] > 638 or box[1] < geo.MAP_TOP + 2 or box[3] > geo.MAP_BOTTOM - 2:
                continue
            if any(_overlaps(box, b) for b in boxes):
                continue
            if any(_overlaps(box, b) for _, b in placed):
                continue
            if _overlaps(box, INDICATOR):
                continue
            free.append(((lx - bb[0], ly - bb[1]), box))
        if not free:
            raise RuntimeError(f"no free place for the name {name}")
        home = [f for f in free if at_home(i, f[1])]
        placed.append((home or free)[0])
    return placed


def place_labels(im, world):
    fnt = dr.font(dr.GOTHIC, LABEL_SIZE)
    draw = ImageDraw.Draw(im)
    for (name, *_), (pos, _) in zip(geo.PROVINCES, label_positions(world)):
        draw.text(pos, name, font=fnt, fill=INK, stroke_width=2,
                  stroke_fill=(246, 238, 214))
        draw.text(pos, name, font=fnt, fill=INK)


# Names of the seas and rivers: (text, top-left corner, colour, halo)
FEATURES = [
    ("渤海", (506, 66), (44, 74, 100), None),
    ("東海", (584, 236), (236, 244, 246), None),
    ("黄河", (152, 58), (120, 84, 24), (240, 230, 200)),
    ("長江", (36, 293), (36, 74, 116), (240, 230, 200)),
]


def feature_boxes():
    fnt = dr.font(dr.MINCHO, 14)
    out = []
    for text, (x, y), _, _ in FEATURES:
        tw, th, bb = dr.text_size(text, fnt)
        out.append((x, y, x + tw, y + th))
    return out


def place_features(im, world):
    fnt = dr.font(dr.MINCHO, 14)
    draw = ImageDraw.Draw(im)
    taken = marker_boxes() + [b for _, b in label_positions(world)]
    for (text, (x, y), col, halo), box in zip(FEATURES, feature_boxes()):
        if any(_overlaps(box, b) for b in taken):
            raise RuntimeError(f"the name {text} would cover a marker or a name")
        bb = fnt.getbbox(text)
        pos = (x - bb[0], y - bb[1])
        if halo:
            draw.text(pos, text, font=fnt, fill=col, stroke_width=2, stroke_fill=halo)
        draw.text(pos, text, font=fnt, fill=col)


def compass(im, cx, cy):
    """A small north needle for the sea corner, as old maps carry one."""
    k = 4
    size = 40
    def paint(d, k):
        c = size * k / 2
        r = 15 * k
        d.ellipse([c - r, c - r, c + r, c + r], outline=(226, 232, 226, 200), width=k)
        d.polygon([(c, c - 17 * k), (c - 4 * k, c), (c + 4 * k, c)], fill=(150, 40, 32, 255))
        d.polygon([(c, c + 17 * k), (c - 4 * k, c), (c + 4 * k, c)], fill=(232, 236, 230, 255))
        d.polygon([(c - 13 * k, c), (c, c - 3 * k), (c, c + 3 * k)], fill=(232, 236, 230, 220))
        d.polygon([(c + 13 * k, c), (c, c - 3 * k), (c, c + 3 * k)], fill=(232, 236, 230, 220))
    rose = dr.supersampled(size, size, k, paint)
    im.paste(rose, (cx - size // 2, cy - size // 2), rose)
    fnt = dr.font(dr.MINCHO, 12)
    d = ImageDraw.Draw(im)
    tw, th, bb = dr.text_size("北", fnt)
    d.text((cx - tw // 2 - bb[0], cy - size // 2 - th - 1 - bb[1]), "北", font=fnt, fill=(236, 240, 236))
