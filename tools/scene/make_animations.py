#!/usr/bin/env python3
"""Writes assets/character/tullo_anim.json: the living character's six animations.

Bones are the rig's objects by name (root, hips, leg_l, leg_r, body, belly, arms, head, tuft,
eyes, brows, mouth, and the shadow picture "shadow_pic"). Values are offsets from the rest pose: rotation in
degrees, translation in world units, scale as a factor.
"""
import json
import math
import os

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "assets", "character", "tullo_anim.json")


def wave(duration, period, amplitude, phase=0.0, steps_per_period=8, base=0.0):
    """Keys of a sine wave over `duration` that starts and ends at its base value."""
    keys = []
    n = max(1, round(duration / period * steps_per_period))
    for k in range(n + 1):
        t = duration * k / n
        keys.append([round(t, 4), round(base + amplitude * math.sin(2 * math.pi * (t / period) + phase), 3)])
    return keys


def blink(at, length=0.14):
    return [[0, 1, 1], [at, 1, 1], [at + length / 2, 1, 0.1], [at + length, 1, 1]]


def animations():
    a = {}
    a["idle_2"] = {  # rest: breathing, a swaying tuft, a blink
        "duration": 2.4, "playTimes": 0,
        "bones": {
            "body": {"scale": [[0, 1, 1], [1.2, 1.015, 1.03], [2.4, 1, 1]]},
            "head": {"translation": [[0, 0, 0], [1.2, 0, 6], [2.4, 0, 0]]},
            "tuft": {"rotation": wave(2.4, 2.4, 8)},
            "arms": {"rotation": wave(2.4, 2.4, 2.5, phase=1.0)},
            "eyes": {"scale": blink(1.9)},
        },
    }
    a["think"] = {  # head tilted, eyes up to one side, brows raised, a slow "hmm"
        "duration": 2.0, "playTimes": 1,
        "bones": {
            "head": {"rotation": [[0, 0], [0.3, 10], [1.7, 12], [2.0, 0]]},
            "eyes": {"translation": [[0, 0, 0], [0.3, 14, 10], [1.7, 14, 10], [2.0, 0, 0]]},
            "brows": {"translation": [[0, 0, 0], [0.3, 0, 16], [1.0, 0, 10], [1.3, 0, 18], [2.0, 0, 0]],
                      "rotation": [[0, 0], [0.3, 6], [2.0, 0]]},
            "mouth": {"scale": [[0, 1, 1], [0.3, 0.7, 0.8], [1.7, 0.7, 0.8], [2.0, 1, 1]],
                      "translation": [[0, 0, 0], [0.3, 18, 0], [1.7, 18, 0], [2.0, 0, 0]]},
            "arms": {"rotation": [[0, 0], [0.4, -5], [1.6, -5], [2.0, 0]]},
            "tuft": {"rotation": [[0, 0], [0.5, -14], [1.0, 10], [1.5, -8], [2.0, 0]]},
        },
    }
    jump = 1.0  # crouch, leap, land; twice
    a["jump"] = {
        "duration": jump, "playTimes": 2,
        "bones": {
            "hips": {"translation": [[0, 0, 0], [0.15, 0, -24], [0.45, 0, 150], [0.8, 0, 0], [0.9, 0, -12], [1.0, 0, 0]]},
            "body": {"scale": [[0, 1, 1], [0.15, 1.08, 0.9], [0.35, 0.94, 1.08], [0.8, 1, 1], [0.9, 1.06, 0.94], [1.0, 1, 1]]},
            "leg_l": {"rotation": [[0, 0], [0.3, -16], [0.6, -10], [0.8, 0]]},
            "leg_r": {"rotation": [[0, 0], [0.3, 16], [0.6, 10], [0.8, 0]]},
            "arms": {"translation": [[0, 0, 0], [0.35, 0, 40], [0.8, 0, 0]],
                     "scale": [[0, 1, 1], [0.35, 1.05, 1.2], [0.8, 1, 1]]},
            "tuft": {"rotation": [[0, 0], [0.2, 18], [0.5, -22], [0.8, 10], [1.0, 0]]},
            "shadow_pic": {"scale": [[0, 1, 1], [0.45, 0.55, 0.6], [0.8, 1, 1]],
                       "alpha": [[0, 1], [0.45, 0.4], [0.8, 1]]},
            "mouth": {"scale": [[0, 1, 1], [0.45, 1.25, 1.35], [0.8, 1, 1]]},
        },
    }
    a["hi"] = {  # arms up and waving, a big smile
        "duration": 2.0, "playTimes": 1,
        "bones": {
            "arms": {"translation": [[0, 0, 0], [0.25, 0, 50], [1.75, 0, 50], [2.0, 0, 0]],
                     "rotation": [[0, 0], [0.25, 0]] + [[round(0.25 + 0.25 * k, 3), 10 if k % 2 else -10] for k in range(1, 7)] + [[2.0, 0]]},
            "head": {"rotation": [[0, 0], [0.3, -6], [1.0, 6], [1.7, -4], [2.0, 0]]},
            "brows": {"translation": [[0, 0, 0], [0.2, 0, 14], [1.8, 0, 14], [2.0, 0, 0]]},
            "mouth": {"scale": [[0, 1, 1], [0.2, 1.25, 1.4], [1.8, 1.25, 1.4], [2.0, 1, 1]]},
            "eyes": {"scale": blink(1.2)},
            "tuft": {"rotation": wave(2.0, 0.5, 10)},
        },
    }
    a["tickle"] = {  # wriggling and squinting with laughter
        "duration": 2.0, "playTimes": 1,
        "bones": {
            "body": {"rotation": wave(2.0, 0.24, 6)},
            "hips": {"translation": [[0, 0, 0]] + [[round(0.12 * k, 3), 0, 10 if k % 2 else 0] for k in range(1, 16)] + [[2.0, 0, 0]]},
            "eyes": {"scale": [[0, 1, 1], [0.15, 1.1, 0.35], [1.85, 1.1, 0.35], [2.0, 1, 1]]},
            "brows": {"rotation": wave(2.0, 0.24, 5, phase=1.5), "translation": [[0, 0, 0], [0.15, 0, -8], [1.85, 0, -8], [2.0, 0, 0]]},
            "mouth": {"scale": [[0, 1, 1], [0.15, 1.3, 1.5], [1.85, 1.3, 1.5], [2.0, 1, 1]]},
            "arms": {"rotation": wave(2.0, 0.2, 7, phase=0.5)},
            "leg_l": {"rotation": wave(2.0, 0.3, 12)},
            "leg_r": {"rotation": wave(2.0, 0.3, 12, phase=math.pi)},
            "tuft": {"rotation": wave(2.0, 0.24, 16)},
        },
    }
    a["idle"] = {  # a happy giggle: little bounces, eyes closed
        "duration": 2.0, "playTimes": 1,
        "bones": {
            "hips": {"translation": [[0, 0, 0]] + [[round(0.25 * k, 3), 0, 18 if k % 2 else 0] for k in range(1, 8)] + [[2.0, 0, 0]]},
            "body": {"scale": [[0, 1, 1]] + [[round(0.25 * k, 3), 0.97 if k % 2 else 1.03, 1.04 if k % 2 else 0.97] for k in range(1, 8)] + [[2.0, 1, 1]]},
            "head": {"rotation": wave(2.0, 1.0, 4)},
            "eyes": {"scale": [[0, 1, 1], [0.2, 1, 0.2], [1.8, 1, 0.2], [2.0, 1, 1]]},
            "mouth": {"scale": [[0, 1, 1], [0.2, 1.2, 1.3], [1.8, 1.2, 1.3], [2.0, 1, 1]]},
            "arms": {"rotation": wave(2.0, 0.5, 5)},
            "tuft": {"rotation": wave(2.0, 0.5, 12, phase=1.0)},
        },
    }
    return a


def effects():
    """Small effects of the interface, played by Animators: the loader diamonds' entry and
    leaving, the loading indicator's spin, the banner's pop."""
    return {
        "enter": {"duration": 0.5, "playTimes": 1, "bones": {".": {
            "scale": [[0, 0.2, 0.2], [0.35, 1.15, 1.15], [0.5, 1, 1]], "rotation": [[0, -90], [0.5, 0]],
            "alpha": [[0, 0], [0.3, 1]]}}},
        "leave": {"duration": 0.8, "playTimes": 1, "bones": {".": {
            "scale": [[0, 1, 1], [0.2, 1.15, 1.15], [0.8, 0.1, 0.1]], "rotation": [[0, 0], [0.8, 180]],
            "alpha": [[0, 1], [0.8, 0]]}}},
        "spin": {"duration": 1.2, "playTimes": 0, "bones": {".": {"rotation": [[0, 0], [1.2, 360]]}}},
        "pop": {"duration": 0.6, "playTimes": 1, "bones": {".": {
            "scale": [[0, 0.3, 0.3], [0.35, 1.12, 1.12], [0.6, 1, 1]]}}},
        "bob": {"duration": 0.8, "playTimes": 0, "bones": {".": {
            "translation": [[0, 0, 0], [0.4, 0, -14], [0.8, 0, 0]]}}},
    }


if __name__ == "__main__":
    with open(os.path.join(os.path.dirname(OUT), "effects_anim.json"), "w", encoding="utf-8") as f:
        json.dump({"animations": effects()}, f, indent=1)
        f.write("\n")
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump({"animations": animations()}, f, indent=1)
        f.write("\n")
    print("wrote assets/character/tullo_anim.json")
