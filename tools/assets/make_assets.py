#!/usr/bin/python3
"""Makes the game's pictures, music and sounds under data/ and the contact
sheet docs/assets.png, then checks them.

    /usr/bin/python3 tools/assets/make_assets.py            # make and check
    /usr/bin/python3 tools/assets/make_assets.py --check    # check only
    /usr/bin/python3 tools/assets/make_assets.py --pictures # pictures only
    /usr/bin/python3 tools/assets/make_assets.py --screens DIR

The same run makes the same bytes: every random choice comes from a fixed
seed, and the encoders are told to write no varying tags.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
DATA = os.path.join(ROOT, "data")
DOCS = os.path.join(ROOT, "docs")


def save_png(im, path):
    # no text chunks, no time: the bytes depend on the pixels alone
    im.save(path, "PNG", optimize=True)


def make_pictures():
    import geography
    import pictures
    world = geography.World(2)
    faults = geography.check_borders(world.labels, world.scale)
    if faults:
        raise SystemExit("province borders disagree with the neighbour lists:\n  "
                         + "\n  ".join(faults))
    pics = pictures.all_pictures(world)
    os.makedirs(DATA, exist_ok=True)
    for name, im in pics.items():
        save_png(im, os.path.join(DATA, name))
    os.makedirs(DOCS, exist_ok=True)
    save_png(pictures.contact_sheet(pics), os.path.join(DOCS, "assets.png"))
    return pics


def make_sounds():
    import music
    import cues
    os.makedirs(DATA, exist_ok=True)
    music.make_all(DATA)
    cues.make_all(DATA)


def load_pictures():
    from PIL import Image
    import check
    return {n: Image.open(os.path.join(DATA, n)).copy() for n in check.PICTURES}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--check", action="store_true", help="only check data/")
    ap.add_argument("--pictures", action="store_true", help="make the pictures only")
    ap.add_argument("--sounds", action="store_true", help="make the sounds only")
    ap.add_argument("--screens", metavar="DIR", help="compose screens from data/ into DIR")
    args = ap.parse_args()
    import check
    if args.screens:
        import screens
        os.makedirs(args.screens, exist_ok=True)
        for name, im in screens.all_screens(load_pictures()).items():
            im.save(os.path.join(args.screens, name))
        return
    if not args.check:
        if not args.sounds:
            make_pictures()
        if not args.pictures:
            make_sounds()
    faults = check.check_all(DATA)
    for f in faults:
        print("FAULT:", f)
    if faults:
        raise SystemExit(1)
    print("all files good")


if __name__ == "__main__":
    main()
