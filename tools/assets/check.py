"""Checks the files under data/ as the game will use them."""

import os
import subprocess

import numpy as np

# name: (width, height); None where only limits apply (checked below)
PICTURES = {
    "message.png": None, "dialogue.png": None, "map.png": (640, 480),
    **{f"marker{i}.png": (32, 32) for i in range(7)},
    "botan.png": None,
    **{f"count{i}.png": None for i in range(4)},
    "pause.png": None, "title.png": None,
}
# name: (shortest, longest) in seconds
SOUNDS = {
    "n38.mp3": (60.0, 120.0),
    "n60.mp3": (60.0, 120.0),
    "sei_ge_sui01.mp3": (0.05, 0.5),
    "sen_ka_katana_03.mp3": (0.3, 1.5),
}
TOTAL_LIMIT = 3 * 1024 * 1024


def _luma(a):
    return a[..., 0] * 0.299 + a[..., 1] * 0.587 + a[..., 2] * 0.114


def _white_reaches_edge(white):
    """True when every pure white pixel connects to the picture's edge, so
    that no hole shows through a marker."""
    reach = np.zeros_like(white)
    reach[0, :], reach[-1, :], reach[:, 0], reach[:, -1] = (
        white[0, :], white[-1, :], white[:, 0], white[:, -1])
    while True:
        grown = reach.copy()
        grown[1:, :] |= reach[:-1, :]
        grown[:-1, :] |= reach[1:, :]
        grown[:, 1:] |= reach[:, :-1]
        grown[:, :-1] |= reach[:, 1:]
        grown &= white
        if (grown == reach).all():
            return (reach == white).all()
        reach = grown


def check_picture(path, name):
    from PIL import Image
    faults = []
    try:
        with Image.open(path) as im:
            im.load()
            mode, size = im.mode, im.size
            a = np.asarray(im.convert("RGBA"))
    except Exception as e:  # a file that does not decode is the fault itself
        return [f"{name}: does not decode ({e})"]
    if mode != "RGBA":
        faults.append(f"{name}: mode {mode}, want 32-bit RGBA")
    if (a[..., 3] != 255).any():
        faults.append(f"{name}: has see-through pixels; the game keys out white itself")
    w, h = size
    want = PICTURES[name]
    if want and size != want:
        faults.append(f"{name}: {w}x{h}, want {want[0]}x{want[1]}")
    rgb = a[..., :3].astype(float)
    if name.startswith("marker"):
        white = np.all(a[..., :3] == 255, axis=-1)
        for (y, x) in ((0, 0), (0, w - 1), (h - 1, 0), (h - 1, w - 1)):
            if not white[y, x]:
                faults.append(f"{name}: corner ({x}, {y}) not pure white")
        if not _white_reaches_edge(white):
            faults.append(f"{name}: pure white inside the marker would show the map through")
        if white.sum() > w * h * 0.4:
            faults.append(f"{name}: the marker covers too little of its square")
    if name == "map.png":
        if _luma(rgb[:20]).mean() < 200:
            faults.append("map.png: rows 0-19 too dark for black text")
        if _luma(rgb[400:]).max() > 60:
            faults.append("map.png: rows 400-479 too light for white text")
    if name == "botan.png" and (w < 112 or h < 20 or h > 20):
        faults.append(f"botan.png: {w}x{h}, want at least 112 wide and 20 high")
    if name == "title.png" and (80 + h > 180 or 160 + w > 640):
        faults.append(f"title.png: {w}x{h} at (160, 80) reaches row 180 or the edge")
    if name == "message.png" and (w < 240 or h < 236):
        faults.append(f"message.png: {w}x{h} does not cover x 200-440, y 100-335")
    if name == "dialogue.png" and (w < 112 or h < 80):
        faults.append(f"dialogue.png: {w}x{h} does not hold its two buttons")
    if name in ("message.png", "dialogue.png", "botan.png"):
        if _luma(rgb).mean() > 90:
            faults.append(f"{name}: too light for white text")
    return faults


def decoded_seconds(path):
    """Decodes the whole file, as the game's mixer would, and returns its
    length; None when it does not decode."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le",
                        "-ac", "1", "-ar", "44100", "-"],
                       capture_output=True)
    if r.returncode != 0 or r.stderr.strip():
        return None
    return len(r.stdout) / 2 / 44100


def mixer_seconds(paths):
    """Loads each file through SDL2_mixer, the library behind the game's
    sound calls, as a sound (decoded whole) and as music; returns the sound's
    length in seconds or None per file. Empty when the library is missing."""
    import ctypes
    os.environ.setdefault("SDL_AUDIODRIVER", "dummy")
    try:
        sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        mix = ctypes.CDLL("libSDL2_mixer-2.0.so.0")
    except OSError:
        return {}

    class Chunk(ctypes.Structure):
        _fields_ = [("allocated", ctypes.c_int), ("abuf", ctypes.c_void_p),
                    ("alen", ctypes.c_uint32), ("volume", ctypes.c_uint8)]

    sdl.SDL_RWFromFile.restype = ctypes.c_void_p
    sdl.SDL_RWFromFile.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    mix.Mix_LoadWAV_RW.restype = ctypes.POINTER(Chunk)
    mix.Mix_LoadWAV_RW.argtypes = [ctypes.c_void_p, ctypes.c_int]
    mix.Mix_FreeChunk.argtypes = [ctypes.POINTER(Chunk)]
    mix.Mix_LoadMUS.restype = ctypes.c_void_p
    mix.Mix_LoadMUS.argtypes = [ctypes.c_char_p]
    mix.Mix_FreeMusic.argtypes = [ctypes.c_void_p]
    if sdl.SDL_Init(0x10) != 0 or mix.Mix_OpenAudio(44100, 0x8010, 2, 1024) != 0:
        return {}
    out = {}
    for p in paths:
        chunk = mix.Mix_LoadWAV_RW(sdl.SDL_RWFromFile(p.encode(), b"rb"), 1)
        music = mix.Mix_LoadMUS(p.encode())
        out[p] = chunk.contents.alen / 4 / 44100 if chunk and music else None
        if chunk:
            mix.Mix_FreeChunk(chunk)
        if music:
            mix.Mix_FreeMusic(music)
    mix.Mix_CloseAudio()
    sdl.SDL_Quit()
    return out


def check_all(data):
    faults = []
    total = 0
    for name in PICTURES:
        path = os.path.join(data, name)
        if not os.path.exists(path):
            faults.append(f"{name}: missing")
            continue
        total += os.path.getsize(path)
        faults += check_picture(path, name)
    for name, (lo, hi) in SOUNDS.items():
        path = os.path.join(data, name)
        if not os.path.exists(path):
            faults.append(f"{name}: missing")
            continue
        total += os.path.getsize(path)
        secs = decoded_seconds(path)
        if secs is None:
            faults.append(f"{name}: does not decode")
        elif not lo <= secs <= hi:
            faults.append(f"{name}: {secs:.2f} s, want {lo}-{hi} s")
        else:
            print(f"{name}: {secs:.2f} s, {os.path.getsize(path)} bytes")
    paths = [os.path.join(data, n) for n in SOUNDS if os.path.exists(os.path.join(data, n))]
    mixed = mixer_seconds(paths)
    if not mixed:
        print("SDL2_mixer not found: sounds checked with ffmpeg only")
    for p, secs in mixed.items():
        name = os.path.basename(p)
        if secs is None:
            faults.append(f"{name}: SDL2_mixer does not load it")
        elif secs > SOUNDS[name][1]:
            faults.append(f"{name}: {secs:.2f} s as SDL2_mixer decodes it, over {SOUNDS[name][1]} s")
    if total > TOTAL_LIMIT:
        faults.append(f"all files together: {total} bytes, over {TOTAL_LIMIT}")
    print(f"all files together: {total} bytes")
    faults += check_marker_colours()
    return faults


def check_marker_colours(least=15.0):
    """The seven state colours stay apart (CIE76 distance) for normal sight
    and under full protanopia, deuteranopia and tritanopia."""
    import colourblind
    from pictures import STATE_COLOURS
    worst = colourblind.least_distance(STATE_COLOURS)
    print(f"least colour distance between states: {worst:.1f}")
    return [] if worst >= least else [f"state colours too close: {worst:.1f}"]
