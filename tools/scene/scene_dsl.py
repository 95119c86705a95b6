"""A small vocabulary for writing the game's scene file in Python.

Objects are dicts in the scene format the engine loads: name, tag, active, position,
rotation, scale, components, children. Helpers here make the common components and keep
paths, so that fields can refer to objects by path.
"""
import json
import os
import re

ASSETS = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "assets"))


def svg_size(asset_path):
    """The width and height an SVG asset declares (its natural size in world units)."""
    with open(os.path.join(ASSETS, asset_path), encoding="utf-8") as f:
        head = f.read(2000)
    w = re.search(r'\bwidth="([0-9.]+)"', head)
    h = re.search(r'\bheight="([0-9.]+)"', head)
    if w and h:
        return float(w.group(1)), float(h.group(1))
    vb = re.search(r'viewBox="[0-9.\-]+ [0-9.\-]+ ([0-9.]+) ([0-9.]+)"', head)
    if not vb:
        raise ValueError(f"{asset_path}: no width/height or viewBox")
    return float(vb.group(1)), float(vb.group(2))


class Obj:
    """A scene object under construction; add() attaches children and returns them."""

    def __init__(self, name, pos=(0, 0), active=True, tag="", scale=None, rotation=0):
        self.name = name
        self.parent = None
        self.data = {"name": name}
        if tag:
            self.data["tag"] = tag
        if not active:
            self.data["active"] = False
        if pos != (0, 0) and pos != (0, 0, 0):
            self.data["position"] = list(pos)
        if scale is not None:
            self.data["scale"] = [scale, scale, 1] if isinstance(scale, (int, float)) else list(scale)
        if rotation:
            self.data["rotation"] = rotation
        self.components = []
        self.children = []

    @property
    def path(self):
        return (self.parent.path if self.parent else "") + "/" + self.name

    def add(self, child):
        child.parent = self
        self.children.append(child)
        return child

    def comp(self, type_name, enabled=True, **fields):
        c = {"type": type_name}
        if not enabled:
            c["enabled"] = False
        if fields:
            c["fields"] = fields
        self.components.append(c)
        return self

    def to_json(self):
        d = dict(self.data)
        if self.components:
            d["components"] = self.components
        if self.children:
            d["children"] = [c.to_json() for c in self.children]
        return d


def bind(target, method, arg=None):
    b = {"target": target.path if isinstance(target, Obj) else target, "method": method}
    if arg is not None:
        b["arg"] = arg
    return b


def image(obj, sprite, size=None, color=None, order=None, raycast=True, preserve=False):
    """A picture in the object's rectangle; with no sprite, the rectangle filled with `color`."""
    size = size or svg_size(sprite)
    fields = {"sprite": sprite} if sprite else {}
    fields["size"] = [size[0], size[1]]
    if color:
        fields["color"] = color
    if order is not None:
        fields["order"] = order
    if not raycast:
        fields["raycastTarget"] = False
    if preserve:
        fields["preserveAspect"] = True
    return obj.comp("Image", **fields)


def label(obj, text, size=(400, 80), font=40, color="#2d1e3a", align="center", bold=False, order=None):
    fields = {"text": text, "size": list(size), "fontSize": font, "color": color, "align": align}
    if bold:
        fields["bold"] = True
    if order is not None:
        fields["order"] = order
    return obj.comp("Label", **fields)


def sprite(obj, asset, size=None, order=0, color=None, enabled=True):
    size = size or svg_size(asset)
    fields = {"sprite": asset, "size": [size[0], size[1]], "order": order}
    if color:
        fields["color"] = color
    if not enabled:
        fields["enabled"] = False
    return obj.comp("SpriteRenderer", **fields)


def button(obj, *bindings, interactable=True):
    fields = {"onClick": list(bindings)}
    if not interactable:
        fields["interactable"] = False
    return obj.comp("Button", **fields)


def write_scene(name, roots, path):
    doc = {"name": name, "objects": [r.to_json() for r in roots]}
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")
