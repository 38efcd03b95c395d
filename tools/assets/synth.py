"""Instruments, room and encoder for the music and the sound cues.

Everything is synthesised here from sine waves and seeded noise: a plucked
zither, a bamboo flute, a frame drum, a wood block, struck metal."""

import os
import subprocess
import tempfile
import wave

import numpy as np

RATE = 44100


def seconds(n):
    return int(round(n * RATE))


def _time(dur):
    return np.arange(seconds(dur)) / RATE


def _release(t, length):
    """Fades a sound to silence over its last moments, so that cutting it
    off at its end leaves no click."""
    return np.clip((t[-1] - t) / length, 0, 1)


def lowpass(x, cutoff):
    """One-pole low-pass run forwards, done in the frequency domain so that
    long signals stay fast: the response of y[n] = y[n-1] + a (x[n] - y[n-1])."""
    a = 1 - np.exp(-2 * np.pi * cutoff / RATE)
    n = len(x)
    size = 1 << int(np.ceil(np.log2(2 * n + 1)))
    f = np.fft.rfftfreq(size, 1 / RATE)
    z = np.exp(-2j * np.pi * f / RATE)
    h = a / (1 - (1 - a) * z)
    return np.fft.irfft(np.fft.rfft(x, size) * h, size)[:n]


def highpass(x, cutoff):
    return x - lowpass(x, cutoff)


def pluck(freq, dur, vel=1.0, bright=1.0, vibrato=0.0):
    """A zither string: inharmonic partials that die faster the higher they
    are, a soft pick noise, and a pressed-string waver after the attack."""
    ring = min(dur + 1.6, 4.0)
    t = _time(ring)
    out = np.zeros_like(t)
    wob = 1 + vibrato * 0.004 * np.sin(2 * np.pi * 5.2 * t) * np.clip((t - 0.25) / 0.3, 0, 1)
    phase_t = np.cumsum(wob) / RATE
    pos = 0.21
    for k in range(1, 24):
        fk = freq * k * np.sqrt(1 + 0.00012 * k * k)
        if fk > 9000:
            break
        amp = abs(np.sin(np.pi * k * pos)) / k ** (1.25 - 0.25 * bright)
        decay = 1.1 + 1.5 * fk / 1000 * (1.3 - 0.3 * bright)
        out += amp * np.exp(-decay * t) * np.sin(2 * np.pi * fk * phase_t + k)
    attack = np.clip(t / 0.003, 0, 1)
    out *= attack
    # damp the string after the note's length, as a finger would
    tail = np.clip(1 - (t - dur - 0.9) / 0.7, 0, 1)
    out *= tail * _release(t, 0.3)
    return out * vel * 0.35


def flute(freq, dur, vel=1.0, seed=0, grace=None):
    """A bamboo flute: a breathy, nearly pure tone with a slow vibrato.
    With a grace frequency the note starts there for a moment (0.06 s) and
    falls onto its own pitch."""
    rng = np.random.default_rng(seed)
    lead = 0.06 if grace else 0.0
    t = _time(dur + 0.25 + lead)
    vib_depth = 0.006 * np.clip((t - lead - 0.35) / 0.5, 0, 1)
    f = freq * (1 + vib_depth * np.sin(2 * np.pi * 5.0 * t))
    if grace:
        fall = np.clip((t - lead) / 0.018, 0, 1)
        f = grace * (1 - fall) + f * fall
    else:
        # a small scoop into the note
        f *= 1 - 0.012 * np.exp(-t / 0.05)
    dur += lead
    phase = 2 * np.pi * np.cumsum(f) / RATE
    tone = (np.sin(phase) + 0.32 * np.sin(2 * phase + 0.3) + 0.10 * np.sin(3 * phase + 1.1)
            + 0.04 * np.sin(4 * phase))
    env = np.clip(t / 0.07, 0, 1) * np.clip((dur + 0.25 - t) / 0.22, 0, 1)
    env *= 1 - 0.12 * np.clip(t / max(dur, 0.1), 0, 1)
    breath = highpass(lowpass(rng.standard_normal(len(t)), 2600), 1200)
    breath = lowpass(breath, 3200)
    breath *= 0.022 * (0.35 + 1.5 * np.exp(-t / 0.06))
    return (tone * 0.22 + breath) * env * vel


def drum(vel=1.0, pitch=58.0, seed=0):
    """A frame drum struck softly: a falling low tone and a muffled thump."""
    rng = np.random.default_rng(seed)
    t = _time(1.0)
    f = pitch * (1 + 0.9 * np.exp(-t / 0.03))
    tone = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.28)
    tone += 0.3 * np.sin(2 * np.pi * np.cumsum(f * 1.6) / RATE) * np.exp(-t / 0.12)
    thump = lowpass(rng.standard_normal(len(t)), 500) * np.exp(-t / 0.025) * 1.2
    out = (tone + thump) * np.clip(t / 0.002, 0, 1) * _release(t, 0.2)
    return out * vel * 0.6


def woodblock(vel=1.0, freq=820.0):
    t = _time(0.25)
    out = np.sin(2 * np.pi * freq * t) * np.exp(-t / 0.035)
    out += 0.5 * np.sin(2 * np.pi * freq * 2.57 * t) * np.exp(-t / 0.018)
    return out * np.clip(t / 0.001, 0, 1) * vel * 0.25


def metal(dur, partials, seed, vel=1.0):
    """Struck steel: sparse inharmonic partials with their own decays, and a
    short bright scrape."""
    rng = np.random.default_rng(seed)
    t = _time(dur)
    out = np.zeros_like(t)
    for f, a, tau in partials:
        f *= 1 + rng.uniform(-0.01, 0.01)
        beat = 1 + 0.3 * np.sin(2 * np.pi * rng.uniform(3, 9) * t)
        out += a * np.sin(2 * np.pi * f * t + rng.uniform(0, 6.28)) * np.exp(-t / tau) * beat
    scrape = highpass(rng.standard_normal(len(t)), 2500) * np.exp(-t / 0.018)
    out = out + 0.9 * scrape
    return out * np.clip(t / 0.0008, 0, 1) * _release(t, 0.25) * vel


def room(length, decay, seed, brightness=3500):
    """A synthetic hall: two decorrelated decaying noises, darkened."""
    rng = np.random.default_rng(seed)
    t = _time(length)
    irs = []
    for ch in range(2):
        n = rng.standard_normal(len(t)) * np.exp(-t / decay)
        n = lowpass(n, brightness)
        n[: seconds(0.012)] = 0
        irs.append(n / np.sqrt(np.sum(n * n)))
    return irs


def convolve(x, ir):
    n = len(x) + len(ir) - 1
    size = 1 << int(np.ceil(np.log2(n)))
    return np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(ir, size), size)[:n]


def add(track, sound, at, pan=0.0):
    """Mixes a mono sound into a stereo track at a time in seconds, with
    constant-power panning (-1 left .. 1 right)."""
    i = seconds(at)
    end = min(track.shape[1], i + len(sound))
    if end <= i:
        return
    a = (pan + 1) * np.pi / 4
    track[0, i:end] += np.cos(a) * sound[: end - i]
    track[1, i:end] += np.sin(a) * sound[: end - i]


def write_mp3(stereo, path, bitrate=96):
    """16-bit WAV through LAME. LAME writes no tag that varies from run to
    run; --noreplaygain leaves out even the loudness field."""
    data = np.clip(stereo, -1, 1)
    pcm = (np.round(data.T * 32767)).astype("<i2")
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "in.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(pcm.shape[1])
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(pcm.tobytes())
        mode = "j" if pcm.shape[1] == 2 else "m"
        subprocess.run(["lame", "--quiet", "--noreplaygain", "-m", mode, "-b", str(bitrate),
                        "-q", "2", wav, path], check=True)


def compress(stereo, threshold_db=-14.0, ratio=3.0, release=0.25):
    """A gentle compressor on both channels together, working on blocks of
    5.8 ms: it catches a pluck or a drum at once and lets go slowly. The game
    plays its music at a low volume, where those peaks would otherwise set
    the level and leave the rest faint."""
    block = 256
    n = stereo.shape[1]
    blocks = -(-n // block)
    padded = np.zeros((2, blocks * block))
    padded[:, :n] = stereo
    peaks = np.abs(padded).max(axis=0).reshape(blocks, block).max(axis=1)
    fall = np.exp(-block / (release * RATE))
    env = np.empty(blocks)
    level = 0.0
    for i, p in enumerate(peaks):
        level = max(p, level * fall)
        env[i] = level
    thr = 10 ** (threshold_db / 20)
    gain = np.where(env > thr, (np.maximum(env, 1e-9) / thr) ** (1 / ratio - 1), 1.0)
    gain = np.convolve(gain, np.ones(3) / 3, mode="same")
    centres = (np.arange(blocks) + 0.5) * block
    return stereo * np.interp(np.arange(n), centres, gain)


def normalise(stereo, peak):
    m = np.max(np.abs(stereo))
    return stereo * (peak / m) if m > 0 else stereo
