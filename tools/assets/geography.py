"""The world as the map shows it: provinces, coast, rivers, mountains.

Everything is in screen pixels of the 640x480 window. The game fixes the
province names, the marker corners and the neighbour lists; the rest (coast,
rivers, the shapes of the provinces) is drawn here around them.

Province shapes come from a nearest-seed partition of the land. Where four
provinces ring a point without the two diagonal pairs being neighbours, no
partition can keep those pairs apart, so such points hold a neutral "hole":
a mountain range or a marsh that belongs to no province. `province_labels`
then carves a gap wherever two provinces that are not neighbours would still
touch, and `check_borders` proves that the result agrees with the lists.
"""

import numpy as np

MARKER = 32

# name, marker top-left corner, neighbour list (stored order)
PROVINCES = [
    ("オルドス", 163, 163, [1, 3]),
    ("咸陽", 157, 238, [0, 2, 4, 9]),
    ("巴蜀", 110, 325, [1, 4]),
    ("西河", 240, 149, [0, 7]),
    ("上庸", 226, 334, [1, 2, 10]),
    ("代", 307, 61, [6, 11]),
    ("邯鄲", 309, 128, [5, 7, 8, 12]),
    ("安邑", 275, 195, [3, 6, 8]),
    ("大梁", 350, 192, [6, 7, 9, 13]),
    ("新鄭", 317, 248, [1, 8, 10, 15]),
    ("郢", 340, 345, [4, 9, 15]),
    ("薊", 400, 50, [5, 12]),
    ("臨淄", 425, 135, [6, 11, 13, 14]),
    ("商邱", 400, 221, [8, 12, 14, 15]),
    ("膠東", 513, 135, [12, 15]),
    ("寿春", 470, 320, [9, 10, 13, 14]),
]

STATES = ["秦", "趙", "魏", "韓", "燕", "斉", "楚"]
# each province's owner at the start of a game
START_OWNERS = [0, 0, 0, 2, 6, 1, 1, 2, 2, 3, 6, 4, 5, 5, 5, 6]

# The map proper lies between the light top band and the dark bottom band.
MAP_TOP = 20
MAP_BOTTOM = 398


def neighbour_pairs():
    """Bordering pairs in either direction: the lists name one pair
    (商邱 to 膠東) from one side only, but on a map a border has two sides."""
    pairs = set()
    for i, (_, _, _, ns) in enumerate(PROVINCES):
        for j in ns:
            pairs.add((min(i, j), max(i, j)))
    return pairs


def centre(i):
    _, x, y, _ = PROVINCES[i]
    return (x + MARKER / 2, y + MARKER / 2)


# Extra seeds that pull a province's shape where the marker alone would not:
# 咸陽 reaches east to 新鄭 below the mountains, 新鄭 west to meet it, etc.
EXTRA_SEEDS = {
    0: [(150, 120), (200, 140), (125, 185)],
    1: [(120, 245), (215, 262), (250, 268), (195, 290)],
    2: [(80, 330), (110, 375), (150, 360)],
    3: [(250, 120), (265, 178)],
    4: [(205, 330), (270, 345), (240, 378)],
    5: [(280, 85), (330, 45), (360, 80)],
    6: [(290, 155), (350, 150), (330, 110), (365, 132)],
    7: [(305, 220), (270, 180)],
    8: [(385, 210), (345, 218)],
    9: [(295, 265), (330, 290), (365, 262), (372, 312), (398, 318)],
    10: [(310, 380), (380, 385), (395, 350)],
    11: [(440, 70), (380, 60), (455, 48)],
    12: [(420, 170), (470, 140), (415, 125), (440, 115)],
    13: [(445, 225), (430, 265), (385, 250), (460, 250)],
    14: [(560, 150), (500, 160), (490, 130)],
    15: [(450, 300), (510, 320), (520, 290), (450, 350), (420, 310)],
}

# How far a province reaches from its nearest seed before the land is left
# to no one (steppe, hills, the far south).
REACH = 72

# Neutral holes: chains of discs (x, y, radius). Kind decides the drawing.
HOLES = [
    # 華山: the mountains at the Yellow River's bend, ringed by
    # オルドス, 西河, 安邑, 大梁, 新鄭 and 咸陽.
    ("mountain", [(205, 218, 11), (225, 226, 13), (250, 234, 12), (275, 238, 10),
                  (300, 240, 9), (325, 240, 8), (345, 238, 6)]),
    # 伏牛山: between 咸陽, 上庸, 郢 and 新鄭.
    ("mountain", [(268, 305, 14), (290, 318, 14), (305, 335, 10)]),
    # 大陸沢: marshes between 代, 薊, 臨淄 and 邯鄲.
    ("marsh", [(372, 100, 14), (388, 96, 12)]),
    # 鉅野沢: marshes between 邯鄲, 大梁, 商邱 and 臨淄.
    ("marsh", [(392, 180, 14), (404, 190, 10)]),
    # Hills between 大梁, 新鄭, 寿春 and 商邱.
    ("mountain", [(394, 282, 12), (410, 290, 11)]),
    # 呂梁山: keeps 西河 from 代 and 邯鄲 in the north.
    ("mountain", [(285, 120, 12), (280, 95, 12), (265, 75, 10)]),
]

# The sea, as a polygon in screen pixels (the east and the Bohai gulf).
SEA = [
    (462, 20), (548, 20), (562, 42), (580, 70), (594, 94), (606, 92),
    (614, 66), (626, 44), (640, 36), (640, 398), (585, 398), (568, 372),
    (556, 338), (547, 300), (540, 262), (531, 230), (536, 206), (556, 192),
    (582, 182), (600, 166), (602, 148), (588, 134), (566, 126), (540, 120),
    (512, 117), (486, 116), (464, 108), (456, 90), (458, 60),
]

# Rivers as polylines (x, y); widths in pixels.
YELLOW_RIVER = [
    (40, 268), (72, 252), (90, 222), (96, 185), (100, 142), (116, 104),
    (148, 82), (190, 76), (220, 84), (234, 106), (234, 140), (230, 172),
    (222, 196), (218, 214), (238, 228), (265, 235), (300, 240), (335, 240),
    (352, 236), (372, 222), (388, 200), (394, 182), (388, 160), (384, 132),
    (378, 110), (385, 98), (410, 92), (440, 96), (460, 100),
]
YANGTZE = [
    (0, 300), (40, 312), (80, 318), (104, 312), (128, 318), (150, 330),
    (170, 352), (196, 372), (230, 380), (268, 376), (300, 384), (336, 384),
    (374, 386), (408, 378), (440, 368), (470, 372), (505, 370), (540, 362),
    (570, 372),
]
WEI_RIVER = [(90, 268), (130, 262), (165, 276), (205, 270), (230, 250), (240, 234)]
HUAI_RIVER = [(300, 292), (340, 300), (380, 318), (420, 320), (455, 312),
              (490, 312), (520, 302), (541, 290)]


def _polygon_mask(pts, w, h, scale):
    from PIL import Image, ImageDraw
    im = Image.new("L", (w, h), 0)
    ImageDraw.Draw(im).polygon([(x * scale, y * scale) for x, y in pts], fill=255)
    return np.asarray(im) > 127


def value_noise(w, h, cell, seed):
    """Smooth noise in [0, 1): random values on a grid, cosine-interpolated."""
    rng = np.random.default_rng(seed)
    gw, gh = w // cell + 2, h // cell + 2
    grid = rng.random((gh, gw))
    ys, xs = np.mgrid[0:h, 0:w] / cell
    x0, y0 = xs.astype(int), ys.astype(int)
    fx = (1 - np.cos((xs - x0) * np.pi)) / 2
    fy = (1 - np.cos((ys - y0) * np.pi)) / 2
    a = grid[y0, x0] * (1 - fx) + grid[y0, x0 + 1] * fx
    b = grid[y0 + 1, x0] * (1 - fx) + grid[y0 + 1, x0 + 1] * fx
    return a * (1 - fy) + b * fy


def fractal_noise(w, h, cell, octaves, seed):
    total = np.zeros((h, w))
    amp, norm = 1.0, 0.0
    for o in range(octaves):
        total += amp * value_noise(w, h, max(1, cell >> o), seed + o)
        norm += amp
        amp *= 0.5
    return total / norm


class World:
    """The map's geometry at a given scale (2 draws at twice the size and
    is shrunk afterwards for smooth edges)."""

    def __init__(self, scale=2):
        self.scale = s = scale
        self.w, self.h = 640 * s, 480 * s
        ys, xs = np.mgrid[0:self.h, 0:self.w]
        self.xs = (xs + 0.5) / s
        self.ys = (ys + 0.5) / s
        sea = _polygon_mask(SEA, self.w, self.h, s)
        # roughen the coast: shift the test point by the noise
        jitter = (fractal_noise(self.w, self.h, 10 * s, 3, 12) - 0.5) * 5
        sea_d = _signed_distance_to_mask(sea, s)
        self.sea = (sea_d + jitter) > 0
        in_map = (self.ys >= MAP_TOP) & (self.ys < MAP_BOTTOM)
        self.land = in_map & ~self.sea
        self.holes = []
        hole_any = np.zeros((self.h, self.w), bool)
        hole_noise = (fractal_noise(self.w, self.h, 8 * s, 2, 13) - 0.5) * 6
        for kind, discs in HOLES:
            m = np.zeros((self.h, self.w), bool)
            for (cx, cy, r) in discs:
                m |= np.hypot(self.xs - cx, self.ys - cy) + hole_noise < r
            m &= self.land
            self.holes.append((kind, m))
            hole_any |= m
        self.hole_any = hole_any
        self.labels = self.province_labels()

    def province_labels(self):
        s = self.scale
        n = len(PROVINCES)
        dist = np.empty((n, self.h, self.w), np.float32)
        # bend the plane a little so that borders meander like rivers and
        # ridges instead of running ruler-straight
        warp = 16
        wx = self.xs + (fractal_noise(self.w, self.h, 20 * s, 3, 14) - 0.5) * warp
        wy = self.ys + (fractal_noise(self.w, self.h, 20 * s, 3, 15) - 0.5) * warp
        for i in range(n):
            seeds = [centre(i)] + EXTRA_SEEDS.get(i, [])
            d = np.full((self.h, self.w), np.inf, np.float32)
            for (sx, sy) in seeds:
                d = np.minimum(d, np.hypot(wx - sx, wy - sy))
            dist[i] = d
        label = np.argmin(dist, axis=0).astype(np.int16)
        near = np.min(dist, axis=0)
        label[(near > REACH) | ~self.land | self.hole_any] = -1
        # a marker's own square always belongs to its province
        for i, (_, x, y, _) in enumerate(PROVINCES):
            label[y * s:(y + MARKER) * s, x * s:(x + MARKER) * s] = i
        # keep provinces that are not neighbours apart by a visible gap
        pairs = neighbour_pairs()
        gap = 3 * s
        grown = [_dilate(label == i, gap) for i in range(n)]
        for i in range(n):
            for j in range(i + 1, n):
                if (i, j) in pairs:
                    continue
                clash = grown[i] & grown[j]
                if clash.any():
                    label[clash & ((label == i) | (label == j))] = -1
        for i, (_, x, y, _) in enumerate(PROVINCES):
            label[y * s:(y + MARKER) * s, x * s:(x + MARKER) * s] = i
        return _keep_main_parts(label, n)


def _dilate(mask, r):
    """Square dilation by r pixels."""
    out = mask.copy()
    for _ in range(r):
        m = out.copy()
        m[1:, :] |= out[:-1, :]
        m[:-1, :] |= out[1:, :]
        m[:, 1:] |= out[:, :-1]
        m[:, :-1] |= out[:, 1:]
        out = m
    return out


def _signed_distance_to_mask(mask, s):
    """Rough signed distance (in screen pixels) to a mask's edge: positive
    inside. Enough to roughen a coastline with noise."""
    inside = mask.copy()
    d = np.zeros(mask.shape, np.float32)
    a, b = mask.copy(), ~mask
    for k in range(1, 6 * s):
        a = _erode1(a)
        b = _erode1(b)
        d += a.astype(np.float32) - b.astype(np.float32)
    return (d + np.where(inside, 0.5, -0.5)) / s


def _erode1(m):
    out = m.copy()
    out[1:, :] &= m[:-1, :]
    out[:-1, :] &= m[1:, :]
    out[:, 1:] &= m[:, :-1]
    out[:, :-1] &= m[:, 1:]
    return out


def _keep_main_parts(label, n):
    """Drop stray islands of a province that do not touch its marker, so each
    province is one piece."""
    from collections import deque
    h, w = label.shape
    keep = np.zeros_like(label, bool)
    s = h // 480
    for i in range(n):
        _, x, y, _ = PROVINCES[i]
        m = label == i
        seen = np.zeros_like(m)
        q = deque([(y * s + 1, x * s + 1)])
        seen[y * s + 1, x * s + 1] = True
        # breadth-first fill on a coarse step is too slow in pure Python at
        # full size, so flood row spans instead
        while q:
            r, c = q.popleft()
            c0 = c
            while c0 > 0 and m[r, c0 - 1] and not seen[r, c0 - 1]:
                c0 -= 1
            c1 = c
            while c1 < w - 1 and m[r, c1 + 1] and not seen[r, c1 + 1]:
                c1 += 1
            seen[r, c0:c1 + 1] = True
            for rr in (r - 1, r + 1):
                if 0 <= rr < h:
                    row = m[rr, c0:c1 + 1] & ~seen[rr, c0:c1 + 1]
                    idx = np.flatnonzero(row & ~np.concatenate(([False], row[:-1])))
                    for k in idx:
                        seen[rr, c0 + k] = True
                        q.append((rr, c0 + k))
        keep |= seen
    out = label.copy()
    out[~keep] = -1
    return out


def contacts(label):
    """Pairs of provinces whose pixels touch, with the number of touching
    pixel pairs (horizontal and vertical neighbours)."""
    found = {}
    for a, b in ((label[:, :-1], label[:, 1:]), (label[:-1, :], label[1:, :])):
        m = (a >= 0) & (b >= 0) & (a != b)
        pa, pb = a[m].astype(int), b[m].astype(int)
        lo, hi = np.minimum(pa, pb), np.maximum(pa, pb)
        keys, counts = np.unique(lo * 100 + hi, return_counts=True)
        for k, c in zip(keys, counts):
            found[(k // 100, k % 100)] = found.get((k // 100, k % 100), 0) + int(c)
    return found


def check_borders(label, scale, min_border=8):
    """The shapes must border exactly as the neighbour lists say, and every
    border must be long enough to see. Returns a list of faults."""
    faults = []
    found = contacts(label)
    pairs = neighbour_pairs()
    for p in sorted(pairs):
        if found.get(p, 0) < min_border * scale:
            faults.append(f"{PROVINCES[p[0]][0]}-{PROVINCES[p[1]][0]}: border "
                          f"{found.get(p, 0) / scale:.0f} px, too short")
    for p in sorted(found):
        if p not in pairs:
            faults.append(f"{PROVINCES[p[0]][0]}-{PROVINCES[p[1]][0]}: touch "
                          f"but are not neighbours")
    return faults
