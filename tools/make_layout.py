#!/usr/bin/env python3
"""Writes assets/art/layout.json, the placement contract between the art and the scene.

Every character picture (the ten parts, the outline, the rig pieces and the outfit pieces) is drawn
in one shared "master" coordinate system: origin at the character's centre, x right, y down, one
unit = one design pixel. Each file's viewBox is the rectangle it crops out of that space, so a
picture's drawn size is its viewBox size and its centre follows from the viewBox alone. This
script reads the viewBoxes and turns them into world coordinates (design pixels of the 1080x1920
portrait screen, origin at the screen centre, y up), so the layout can never drift from the art.

Run from anywhere: python3 tools/make_layout.py
"""
import json
import pathlib
import re

ART = pathlib.Path(__file__).resolve().parent.parent / "assets" / "art"

# Where the master origin (the character's centre) lands on the screen, in world coordinates.
CHAR_X, CHAR_Y = 0, 250

# Body-part number, tag and draw order of the still character.
PARTS = [
    ("leftleg", 1), ("rightleg", 2), ("rainbow", 6), ("clay", 5), ("vindle", 4),
    ("hands", 3), ("lefteye", 8), ("righteye", 9), ("lips", 7), ("eyebrows", 10),
]

# Bones of the living character: name, parent, pivot in master coordinates (x, y down), the
# pieces the bone carries (file, draw order) and how the bone is meant to move. Parents come
# before children.
BONES = [
    ("root", None, (0, 410), [("character/rig/shadow.svg", 0)],
     "ground point under the feet; keep still (the shadow stays on the ground)"),
    ("hips", "root", (0, 240), [],
     "the whole character above the ground: move up for jumps (about 60-120 px), bob for dancing"),
    ("leg_l", "hips", (-112, 240), [("character/parts/leftleg.svg", 10)],
     "turns at the hip; about -25..25 degrees for steps and kicks"),
    ("leg_r", "hips", (112, 240), [("character/parts/rightleg.svg", 11)],
     "turns at the hip; about -25..25 degrees"),
    ("body", "hips", (0, 240), [("character/rig/body.svg", 40)],
     "the blob, pivoting at its base: lean (-10..10 degrees) and squash/stretch (scale 0.9..1.1)"),
    ("belly", "body", (0, 216), [("character/parts/rainbow.svg", 50)],
     "the rainbow at the base of its arch: a little wobble or scale pulse"),
    ("arms", "body", (0, 120), [],
     "both arms as one piece, pivoting between the shoulders: rock -12..12 degrees, raise "
     "(move up to 40 px), spread or hug (scale x 0.9..1.1), shake for laughs"),
    ("head", "body", (0, -40), [],
     "the face on the blob: small tilts (-6..6 degrees) and nods (move -10..10 px)"),
    ("tuft", "head", (0, -205), [("character/parts/vindle.svg", 30)],
     "the sprout, turning at its base on the head: swing -30..30 degrees"),
    ("eyes", "head", (0, -65), [("character/parts/lefteye.svg", 90), ("character/parts/righteye.svg", 91)],
     "both eyes, pivoting on their centre line: blink by scaling y down to 0.1; glance by moving x -8..8"),
    ("brows", "head", (0, -170), [],
     "both brows: raise (move up to 15 px) for surprise, lower for thinking"),
    ("mouth", "head", (0, 66), [("character/parts/lips.svg", 80)],
     "the smile, pivoting at its centre: talk by scaling y 0.8..1.15"),
]

# Outfit categories: the bone each piece rides on and its draw order.
ATTACH = [
    ("shirt", "body", 60),
    ("cap", "head", 120),
    ("sunglass", "head", 100),
    ("hands", "arms", 20),
    ("eyebrows", "brows", 110),
    ("necklace", "body", 70),
]

DEFAULT_OUTFIT = {"hands": 0, "eyebrows": 0}

VIEWBOX = re.compile(r'viewBox="\s*([-\d.]+)[\s,]+([-\d.]+)[\s,]+([-\d.]+)[\s,]+([-\d.]+)\s*"')


def num(v):
    """Whole numbers stay ints so the JSON reads cleanly."""
    return int(v) if float(v).is_integer() else round(v, 2)


def view_box(rel):
    text = (ART / rel).read_text()
    m = VIEWBOX.search(text)
    if not m:
        raise SystemExit(f"{rel} has no viewBox; every character picture needs one")
    return tuple(float(g) for g in m.groups())


def world(mx, my):
    """Master coordinates (y down) to world coordinates (y up)."""
    return CHAR_X + mx, CHAR_Y - my


def placed(rel):
    """Drawn size and world centre of a master-space picture."""
    x, y, w, h = view_box(rel)
    cx, cy = world(x + w / 2, y + h / 2)
    return {"file": rel, "w": num(w), "h": num(h), "x": num(cx), "y": num(cy)}


def relative(rel, pivot_world):
    p = placed(rel)
    p["x"] = num(p["x"] - pivot_world[0])
    p["y"] = num(p["y"] - pivot_world[1])
    return p


def main():
    still_parts = []
    for index, (tag, z) in enumerate(PARTS):
        entry = {"index": index, "tag": tag}
        entry.update(placed(f"character/parts/{tag}.svg"))
        entry["z"] = z
        still_parts.append(entry)
    outline = placed("character/outline.svg")
    outline["z"] = 0

    pivots = {name: world(*pivot) for name, _, pivot, _, _ in BONES}
    origin = pivots["root"]
    bones = []
    for name, parent, _, pieces, motion in BONES:
        base = pivots[parent] if parent else origin
        here = pivots[name]
        bone = {
            "name": name,
            "parent": parent,
            "pivot": {"x": num(here[0] - base[0]), "y": num(here[1] - base[1])},
            "world_pivot": {"x": num(here[0]), "y": num(here[1])},
            "motion": motion,
            "pieces": [],
        }
        for rel, z in pieces:
            piece = relative(rel, here)
            piece["z"] = z
            bone["pieces"].append(piece)
        bones.append(bone)

    attach = {}
    for category, bone, z in ATTACH:
        items = []
        for i in range(5):
            rel = f"outfit/{category}_{i}.svg"
            if not (ART / rel).exists():
                print(f"warning: {rel} is missing; attach.{category} lists fewer than five items")
                continue
            items.append(relative(rel, pivots[bone]))
        attach[category] = {"bone": bone, "z": z, "items": items}

    layout = {
        "about": "Written by tools/make_layout.py from the SVG viewBoxes; see docs/art.md. "
                 "World = design pixels of the 1080x1920 portrait screen, origin at its centre, "
                 "x right, y up. w,h = drawn size; x,y = centre (still: world; rig: from the bone pivot).",
        "screen": {"w": 1080, "h": 1920},
        "still": {"outline": outline, "parts": still_parts},
        "rig": {
            "origin": {"x": num(origin[0]), "y": num(origin[1])},
            "bones": bones,
            "default_outfit": DEFAULT_OUTFIT,
            "attach": attach,
        },
    }
    out = ART / "layout.json"
    out.write_text(json.dumps(layout, indent=1) + "\n")
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
