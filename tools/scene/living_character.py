"""The living character: its armature of bones (scene objects), the pieces drawn on them,
and the outfit pieces of the six worn categories attached to their bones."""
import os
import re

from scene_dsl import Obj, sprite

ORDER_CHARACTER = 0
CATEGORIES = {  # category in the art layout -> list name on the character manager
    "shirt": "shirts", "cap": "caps", "sunglass": "sunglass", "hands": "hands",
    "eyebrows": "eyebrows", "necklace": "necklace",
}


def build(animated, art, layout):
    """Adds the bones under `animated`; returns the outfit lists and the armature's fields."""
    rig = layout["rig"]
    bones = {}
    origin = rig["origin"]
    for b in rig["bones"]:
        parent = bones.get(b["parent"]) if b["parent"] else None
        pivot = (b["pivot"]["x"], b["pivot"]["y"])
        if parent is None:
            pivot = (origin["x"] + pivot[0], origin["y"] + pivot[1] - 0)
        bone = (parent or animated).add(Obj(b["name"], pivot))
        bones[b["name"]] = bone
        for k, piece in enumerate(b["pieces"]):
            name = os.path.splitext(os.path.basename(piece["file"]))[0]
            p = bone.add(Obj(name + "_pic", (piece["x"], piece["y"])))
            sprite(p, art + piece["file"], size=(piece["w"], piece["h"]), order=ORDER_CHARACTER + piece["z"])
    outfit = {}
    for category, list_name in CATEGORIES.items():
        a = rig["attach"][category]
        bone = bones[a["bone"]]
        paths = []
        for i, item in enumerate(a["items"]):
            p = bone.add(Obj(f"{category}_{i}", (item["x"], item["y"]), active=False))
            sprite(p, art + item["file"], size=(item["w"], item["h"]), order=ORDER_CHARACTER + a["z"])
            paths.append(p.path)
        outfit[list_name] = paths
    return outfit, {"bones": [b.path for b in bones.values()]}


def controller_lists(outfit):
    """The controller's own outfit lists name the same pieces (hands, caps, specs, ...)."""
    return {"hands": outfit["hands"], "caps": outfit["caps"], "specs": outfit["sunglass"],
            "shirts": outfit["shirts"], "necklace": outfit["necklace"], "eyebrows": outfit["eyebrows"]}


def voice_clip_counts(assets):
    counts = {}
    for name in ["toy", "laugh", "greatjob", "dance", "whyyy"]:
        n = 0
        while os.path.exists(os.path.join(assets, "audio", f"{name}_{n}.ogg")):
            n += 1
        counts[name] = max(n, 1)
    return counts
