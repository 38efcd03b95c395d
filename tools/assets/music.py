"""The two pieces for the map screen, composed here and played by code.

Both are pentatonic: n38 in the gong mode on D, bright and walking; n60 in
the yu mode on A, slower and processional. Each has the shape intro, A, B,
A again, ending. The flute or the zither carries the tune over broken-chord
zither, with a soft frame drum and a wood block; in the last A the other
instrument doubles the tune an octave below. The game plays the pieces one
after the other at a low volume, so they start and end softly and keep the
high end gentle."""

import os

import numpy as np

import synth as sy

NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def midi(name):
    """"F#5" -> 78."""
    pitch = NOTE_NAMES[name[0]]
    rest = name[1:]
    if rest.startswith("#"):
        pitch, rest = pitch + 1, rest[1:]
    return 12 * (int(rest) + 1) + pitch


def parse(tune):
    """A tune written as "A5:3 B5:1 A5:2 F#5:2 | ...": note and length in
    eighths, bars split by "|" (each must hold eight eighths). Returns
    (eighth offset, midi, eighths)."""
    out, pos = [], 0
    for n, bar in enumerate(tune.split("|")):
        used = 0
        for tok in bar.split():
            name, ln = tok.split(":")
            out.append((pos + used, midi(name), int(ln)))
            used += int(ln)
        if used != 8:
            raise ValueError(f"bar {n + 1} holds {used} eighths: {bar}")
        pos += 8
    return out


def hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


# Levels against the instruments' own: the tune stands about 7 dB over the
# broken chords, the drum under them, the wood block just audible.
LEVELS = {"lead": 1.4, "drum": 0.55, "wood": 2.5}


class Piece:
    def __init__(self, root, mode, bpm):
        self.root, self.mode, self.bpm = root, mode, bpm
        self.beat = 60.0 / bpm
        self.notes = []  # (start seconds, voice, midi, length seconds, velocity, extra)

    def scale(self, lo, hi):
        return [m for m in range(lo, hi + 1) if (m - self.root) % 12 in self.mode]

    def nearest(self, m, lo=0, hi=127):
        return min(self.scale(lo, hi), key=lambda c: (abs(c - m), c))

    def upper_neighbour(self, m):
        return min(c for c in self.scale(m + 1, m + 5))

    def place_tune(self, tune, bar0, voice, vel, shift=0):
        for pos, m, ln in tune:
            t = (bar0 * 8 + pos) * self.beat / 2
            accent = 1.0 if pos % 4 == 0 else 0.85
            # a flute leans into its long notes from the tone above
            grace = self.upper_neighbour(m) if voice == "flute" and ln >= 4 else None
            self.notes.append((t, voice, m + shift, ln * self.beat / 2, vel * accent, grace))

    def accompany(self, bar, degree_semis, vel, busy=True):
        """Broken chords on the zither: root low, then fifth and octave."""
        root = self.nearest(self.root - 12 + degree_semis, 36, 60)
        fifth = self.nearest(root + 7, 40, 72)
        octave = root + 12
        tenth = self.nearest(root + 16, 48, 76)
        pattern = ([(0, root, 1.0), (2, fifth, .7), (3, octave, .6), (4, tenth, .75),
                    (6, fifth, .65)] if busy else
                   [(0, root, 1.0), (4, fifth, .7)])
        for e, m, v in pattern:
            t = (bar * 8 + e) * self.beat / 2
            self.notes.append((t, "zither", m, self.beat * 1.5, vel * v, None))

    def drum_bar(self, bar, strong, wood):
        t0 = bar * 4 * self.beat
        self.notes.append((t0, "drum", 0, 0, strong, None))
        if strong > 0.5:
            self.notes.append((t0 + 2 * self.beat, "drum", 0, 0, strong * 0.55, None))
        if wood:
            for b in (1.5, 3.5):
                self.notes.append((t0 + b * self.beat, "wood", 0, 0, wood, None))

    def glissando(self, bar, lo, hi, vel):
        """A zither sweep up the scale, landing on the bar's first beat."""
        sc = self.scale(lo, hi)
        t_end = bar * 4 * self.beat
        span = 0.45
        for i, m in enumerate(sc):
            t = t_end - span + span * i / len(sc)
            self.notes.append((t, "zither", m, 0.6, vel * (0.5 + 0.5 * i / len(sc)), None))

    def render(self, total):
        track = np.zeros((2, sy.seconds(total + 4.0)))
        for i, (t, voice, m, ln, vel, grace) in enumerate(self.notes):
            if voice == "zither":
                pan = np.clip((m - 60) / 30, -0.6, 0.6)
                sy.add(track, sy.pluck(hz(m), ln, vel, bright=0.6), t, pan)
            elif voice == "zither-lead":
                sy.add(track, sy.pluck(hz(m), ln, vel * LEVELS["lead"], bright=0.9, vibrato=1.0),
                       t, 0.15)
            elif voice == "flute":
                g = hz(grace) if grace else None
                sy.add(track, sy.flute(hz(m), ln, vel, seed=i, grace=g), t - (0.06 if g else 0), -0.15)
            elif voice == "drum":
                sy.add(track, sy.drum(vel * LEVELS["drum"], 58.0, seed=i), t, 0.05)
            elif voice == "wood":
                sy.add(track, sy.woodblock(vel * LEVELS["wood"]), t, 0.35)
        mono = track.sum(0) / 2
        irs = sy.room(2.4, 0.7, seed=31)
        wet = np.stack([sy.convolve(mono, ir)[: track.shape[1]] for ir in irs])
        mix = track + 0.32 * wet
        mix = np.stack([sy.lowpass(mix[0], 7000), sy.lowpass(mix[1], 7000)])
        t = np.arange(mix.shape[1]) / sy.RATE
        end = total + 3.0
        mix *= np.clip(t / 0.8, 0, 1) * np.clip((end - t) / 3.0, 0, 1)
        mix = mix[:, : sy.seconds(end)]
        return sy.normalise(sy.compress(sy.normalise(mix, 0.9)), 0.9)


def compose(root, mode, bpm, lead_a, lead_b, tune_a, tune_b, progression_a, progression_b):
    p = Piece(root, mode, bpm)
    a_tune, b_tune = parse(tune_a), parse(tune_b)
    body = 8
    voice = {"flute": "flute", "zither": "zither-lead"}
    bar = 0
    for b in range(2):
        p.accompany(bar, progression_a[b * 4 % 8], 0.6, busy=b > 0)
        bar += 1
    p.glissando(bar, p.root - 5, p.root + 19, 0.35)
    for n, (section, tune, lead, prog) in enumerate((("A", a_tune, lead_a, progression_a),
                                                     ("B", b_tune, lead_b, progression_b),
                                                     ("A", a_tune, lead_a, progression_a))):
        p.place_tune(tune, bar, voice[lead], 0.9 if lead == "flute" else 1.0)
        other = "zither" if lead == "flute" else "flute"
        if n == 2:
            # the last A: the other instrument doubles the tune an octave
            # below, quietly
            p.place_tune(tune, bar, voice[other], 0.4, shift=-12 if other == "zither" else 0)
        for b in range(body):
            p.accompany(bar + b, prog[b], 0.55, busy=True)
            strong = 0.9 if b % 2 == 0 else 0.6
            p.drum_bar(bar + b, strong if section == "A" else 0.45,
                       0.5 if section == "A" and b % 2 == 1 else 0.0)
        if section == "B":
            # the other voice holds long tones under the tune
            for b in range(0, body, 2):
                m = p.nearest(p.root + 12 + prog[b] + 7, p.root + 5, p.root + 24)
                t = (bar + b) * 4 * p.beat
                if other == "flute":
                    p.notes.append((t, "flute", m, 7 * p.beat, 0.4, None))
                else:
                    p.notes.append((t, "zither", m, 3 * p.beat, 0.5, None))
        bar += body
    for b in range(2):
        p.accompany(bar, 0, 0.5, busy=b == 0)
        bar += 1
    final = bar * 4 * p.beat
    for m in (p.root - 12, p.root - 5, p.root, p.root + 7, p.root + 12):
        p.notes.append((final, "zither", p.nearest(m), 3.0, 0.6, None))
    p.notes.append((final, "drum", 0, 0, 0.8, None))
    return p.render(final + 2.5)


GONG = [0, 2, 4, 7, 9]
YU = [0, 3, 5, 7, 10]

# n38: D gong, the flute sings A, the zither answers in B.
N38_A = """A5:3 B5:1 A5:2 F#5:2 | E5:2 F#5:1 E5:1 D5:4 | B4:2 D5:2 E5:2 F#5:2 |
A5:6 F#5:2 | B5:3 D6:1 B5:2 A5:2 | F#5:2 A5:1 F#5:1 E5:4 |
D5:2 E5:2 F#5:1 E5:1 D5:2 | D5:8"""
N38_B = """B4:2 A4:2 B4:1 D5:1 E5:2 | F#5:4 E5:2 D5:2 | E5:2 D5:1 B4:1 A4:4 |
B4:2 D5:2 A4:4 | F#4:2 A4:2 B4:1 A4:1 B4:2 | D5:3 E5:1 F#5:4 |
E5:2 D5:2 B4:2 D5:1 E5:1 | A4:8"""

# n60: A yu, the zither leads A, the flute answers in B.
N60_A = """A4:3 C5:1 D5:2 E5:2 | G5:3 E5:1 D5:4 | C5:2 D5:1 C5:1 A4:2 G4:2 |
A4:8 | E5:3 G5:1 A5:2 G5:2 | E5:2 D5:1 E5:1 G5:4 |
A5:2 G5:1 E5:1 D5:2 C5:2 | A4:8"""
N60_B = """E5:4 G5:2 A5:2 | C6:4 A5:2 G5:2 | A5:3 G5:1 E5:2 D5:2 | E5:8 |
D5:2 E5:2 G5:2 A5:2 | G5:3 E5:1 D5:4 | C5:2 D5:2 E5:2 G5:2 | E5:8"""


def make_all(out_dir):
    n38 = compose(62, GONG, 84, "flute", "zither", N38_A, N38_B,
                  progression_a=[0, 2, 9, 7, 9, 7, 2, 0],
                  progression_b=[9, 0, 9, 7, 9, 0, 2, 7])
    sy.write_mp3(n38, os.path.join(out_dir, "n38.mp3"), 96)
    n60 = compose(57, YU, 72, "zither", "flute", N60_A, N60_B,
                  progression_a=[0, 10, 3, 0, 7, 10, 5, 0],
                  progression_b=[3, 3, 0, 7, 5, 10, 3, 7])
    sy.write_mp3(n60, os.path.join(out_dir, "n60.mp3"), 96)
