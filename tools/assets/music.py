"""The two pieces for the map screen, composed and played by code.

Both are pentatonic: n38 in the gong mode on D, bright and walking; n60 in
the yu mode on A, slower and processional. Each has the shape intro, A, B,
A again, ending: the flute or the zither carries the tune over broken-chord
zither, with a soft frame drum and a wood block. The game plays them one
after the other at a low volume, so they start and end softly and keep the
high end gentle."""

import os

import numpy as np

import synth as sy

GONG = [0, 2, 4, 7, 9]
YU = [0, 3, 5, 7, 10]

RHYTHMS = [  # one bar in eighths
    [2, 2, 2, 2], [3, 1, 2, 2], [2, 1, 1, 4], [4, 2, 2], [1, 1, 2, 4],
    [2, 2, 4], [3, 1, 4], [2, 1, 1, 2, 2], [4, 4],
]
CADENCE_RHYTHMS = [[2, 6], [3, 1, 4], [8], [2, 2, 4]]


# lowest and highest note of a tune, by voice
REGISTER = {"flute": (69, 88), "zither": (60, 81)}


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


class Piece:
    def __init__(self, root, mode, bpm, seed):
        self.root, self.mode, self.bpm = root, mode, bpm
        self.rng = np.random.default_rng(seed)
        self.beat = 60.0 / bpm
        self.notes = []  # (start seconds, voice, midi, length seconds, velocity)

    def scale(self, lo, hi):
        return [m for m in range(lo, hi + 1) if (m - self.root) % 12 in self.mode]

    def nearest(self, midi, lo=0, hi=127):
        cands = self.scale(lo, hi)
        return min(cands, key=lambda m: (abs(m - midi), m))

    def phrase(self, bars, lo, hi, start_deg, end_on):
        """A tune of several bars: small steps in the scale, rhythm from a
        few patterns, a long last note on a strong tone of the mode."""
        sc = self.scale(lo, hi)
        idx = min(range(len(sc)), key=lambda i: abs(sc[i] - start_deg))
        out = []  # (eighth offset, midi, eighths)
        pos = 0
        for b in range(bars):
            last = b == bars - 1
            pool = CADENCE_RHYTHMS if last else RHYTHMS
            rhythm = pool[self.rng.integers(len(pool))]
            for j, ln in enumerate(rhythm):
                if last and j == len(rhythm) - 1:
                    target = [m for m in sc if (m - self.root) % 12 == end_on]
                    note = min(target, key=lambda m: abs(m - sc[idx]))
                    idx = sc.index(note)
                else:
                    step = int(self.rng.choice([-2, -1, 0, 1, 2, 3, -3],
                                               p=[.14, .28, .08, .28, .14, .04, .04]))
                    if idx + step < 1 or idx + step > len(sc) - 2:
                        step = -step
                    idx = int(np.clip(idx + step, 0, len(sc) - 1))
                out.append((pos, sc[idx], ln))
                pos += ln
        return out

    def place_tune(self, tune, bar0, voice, vel, octave=0):
        for pos, midi, ln in tune:
            t = (bar0 * 8 + pos) * self.beat / 2
            accent = 1.0 if pos % 4 == 0 else 0.85
            self.notes.append((t, voice, midi + 12 * octave, ln * self.beat / 2, vel * accent))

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
            self.notes.append((t, "zither", m, self.beat * 1.5, vel * v))

    def drum_bar(self, bar, strong, wood):
        t0 = bar * 4 * self.beat
        self.notes.append((t0, "drum", 0, 0, strong))
        if strong > 0.5:
            self.notes.append((t0 + 2 * self.beat, "drum", 0, 0, strong * 0.55))
        if wood:
            for b in (1.5, 3.5):
                self.notes.append((t0 + b * self.beat, "wood", 0, 0, wood))

    def glissando(self, bar, lo, hi, vel):
        """A zither sweep up the scale, landing on the bar's first beat."""
        sc = self.scale(lo, hi)
        t_end = bar * 4 * self.beat
        span = 0.45
        for i, m in enumerate(sc):
            t = t_end - span + span * i / len(sc)
            self.notes.append((t, "zither", m, 0.6, vel * (0.5 + 0.5 * i / len(sc))))

    def render(self, total):
        track = np.zeros((2, sy.seconds(total + 4.0)))
        for i, (t, voice, midi, ln, vel) in enumerate(self.notes):
            if voice == "zither":
                pan = np.clip((midi - 60) / 30, -0.6, 0.6)
                sy.add(track, sy.pluck(hz(midi), ln, vel, bright=0.6), t, pan)
            elif voice == "zither-lead":
                sy.add(track, sy.pluck(hz(midi), ln, vel, bright=0.9, vibrato=1.0), t, 0.15)
            elif voice == "flute":
                sy.add(track, sy.flute(hz(midi), ln, vel, seed=i), t, -0.15)
            elif voice == "drum":
                sy.add(track, sy.drum(vel, 58.0, seed=i), t, 0.05)
            elif voice == "wood":
                sy.add(track, sy.woodblock(vel), t, 0.35)
        mono = track.sum(0) / 2
        irs = sy.room(2.4, 0.7, seed=31)
        wet = np.stack([sy.convolve(mono, ir)[: track.shape[1]] for ir in irs])
        mix = track + 0.32 * wet
        mix = sy.lowpass(mix[0], 7000), sy.lowpass(mix[1], 7000)
        mix = np.stack(mix)
        n = mix.shape[1]
        t = np.arange(n) / sy.RATE
        end = total + 3.0
        mix *= np.clip(t / 0.8, 0, 1) * np.clip((end - t) / 3.0, 0, 1)
        mix = mix[:, : sy.seconds(end)]
        return sy.normalise(mix, 0.9)


def compose(root, mode, bpm, seed, lead_a, lead_b, progression_a, progression_b):
    p = Piece(root, mode, bpm, seed)
    intro, body, outro = 2, 8, 2
    # the tune of A is made once and played twice; each voice keeps to the
    # register where it sounds gentle
    def tune(lead, start_off, end_on):
        lo, hi = REGISTER[lead]
        first = p.phrase(4, lo, hi, (lo + hi) // 2 + start_off, end_on)
        second = p.phrase(4, lo, hi, (lo + hi) // 2 + start_off - 3, 0)
        return first + [(pos + 32, m, ln) for pos, m, ln in second]
    a_tune = tune(lead_a, 0, 0)
    b_tune = tune(lead_b, 4, 7)
    bar = 0
    for b in range(intro):
        p.accompany(bar, progression_a[b * 4 % 8], 0.6, busy=b > 0)
        bar += 1
    p.glissando(bar, p.root - 5, p.root + 19, 0.35)
    for section, tune, lead, prog in (("A", a_tune, lead_a, progression_a),
                                      ("B", b_tune, lead_b, progression_b),
                                      ("A", a_tune, lead_a, progression_a)):
        p.place_tune(tune, bar, lead if lead == "flute" else "zither-lead",
                     0.9 if lead == "flute" else 1.0)
        for b in range(body):
            p.accompany(bar + b, prog[b], 0.55, busy=True)
            strong = 0.9 if b % 2 == 0 else 0.6
            p.drum_bar(bar + b, strong if section == "A" else 0.45,
                       0.5 if section == "A" and b % 2 == 1 else 0.0)
        if section == "B":
            # the other voice holds long tones under the tune
            other = "flute" if lead != "flute" else "zither"
            for b in range(0, body, 2):
                m = p.nearest(p.root + 12 + prog[b] + 7, p.root + 5, p.root + 24)
                t = (bar + b) * 4 * p.beat
                if other == "flute":
                    p.notes.append((t, "flute", m, 7 * p.beat, 0.45))
                else:
                    p.notes.append((t, "zither", m, 3 * p.beat, 0.5))
        bar += body
    for b in range(outro):
        p.accompany(bar, 0, 0.5, busy=b == 0)
        bar += 1
    final = bar * 4 * p.beat
    for m in (p.root - 12, p.root - 5, p.root, p.root + 7, p.root + 12):
        p.notes.append((final, "zither", p.nearest(m), 3.0, 0.6))
    p.notes.append((final, "drum", 0, 0, 0.8))
    return p.render(final + 2.5)


def make_all(out_dir):
    # n38: bright, the flute leads; n60: darker and slower, the zither leads
    n38 = compose(62, GONG, 84, seed=38, lead_a="flute", lead_b="zither",
                  progression_a=[0, 7, 9, 7, 0, 2, 7, 0],
                  progression_b=[9, 9, 7, 7, 2, 2, 7, 7])
    sy.write_mp3(n38, os.path.join(out_dir, "n38.mp3"), 96)
    n60 = compose(57, YU, 72, seed=60, lead_a="zither", lead_b="flute",
                  progression_a=[0, 0, 5, 3, 0, 10, 7, 0],
                  progression_b=[3, 3, 10, 10, 5, 5, 7, 7])
    sy.write_mp3(n60, os.path.join(out_dir, "n60.mp3"), 96)
