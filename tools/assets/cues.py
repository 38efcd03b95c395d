"""The two sound cues: a soft one for every choice, and the battle's.

The game plays them at full volume but its music at a low one, so both are
kept well below full scale to sit near the music rather than burst out."""

import os

import numpy as np

import synth as sy


def choice_cue():
    """A high zither note touched lightly, with a faint wooden tick: soft,
    about a third of a second."""
    dur = 0.34
    track = np.zeros((2, sy.seconds(dur)))
    note = sy.pluck(880.0, 0.12, vel=1.0, bright=0.4)
    note = sy.lowpass(note, 5000)
    sy.add(track, note, 0.0, -0.1)
    sy.add(track, sy.pluck(1320.0, 0.08, vel=0.35, bright=0.3), 0.0, 0.15)
    sy.add(track, sy.woodblock(0.25, 1400.0), 0.0, 0.0)
    t = np.arange(track.shape[1]) / sy.RATE
    track *= np.clip((dur - t) / 0.12, 0, 1)
    return sy.normalise(track, 0.25)


def battle_cue():
    """Two blades meet (bright ringing steel, a scrape) over a war drum."""
    dur = 1.3
    track = np.zeros((2, sy.seconds(dur)))
    sy.add(track, sy.drum(1.0, 46.0, seed=5) * 1.4, 0.0, 0.0)
    sy.add(track, sy.drum(0.8, 52.0, seed=6) * 1.2, 0.42, 0.0)
    clash = [(1830, 0.5, 0.30), (2710, 0.6, 0.22), (3950, 0.45, 0.16),
             (5270, 0.35, 0.10), (6890, 0.25, 0.07), (1210, 0.2, 0.4)]
    sy.add(track, sy.metal(1.0, clash, seed=7, vel=0.55), 0.03, -0.3)
    second = [(f * 1.07, a, tau * 0.8) for f, a, tau in clash]
    sy.add(track, sy.metal(0.8, second, seed=8, vel=0.35), 0.16, 0.3)
    irs = sy.room(0.8, 0.18, seed=9, brightness=6000)
    wet = np.stack([sy.convolve(track.sum(0) / 2, ir)[: track.shape[1]] for ir in irs])
    track = track + 0.25 * wet
    t = np.arange(track.shape[1]) / sy.RATE
    track *= np.clip((dur - t) / 0.3, 0, 1)
    return sy.normalise(track, 0.6)


def make_all(out_dir):
    sy.write_mp3(choice_cue(), os.path.join(out_dir, "sei_ge_sui01.mp3"), 96)
    sy.write_mp3(battle_cue(), os.path.join(out_dir, "sen_ka_katana_03.mp3"), 128)
