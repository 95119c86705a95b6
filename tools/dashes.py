#!/usr/bin/env python3
"""Turns an SVG path into explicit dashes: one short open subpath per dash.

The game's SVG renderer (nanosvg inside SDL2_image) mangles `stroke-dasharray` now and then: at
some sizes a dashed shape grows a stray line across the whole picture. So no art file uses
`stroke-dasharray`; dashed looks are drawn as real geometry, and this helper computes it.

    python3 tools/dashes.py DASH GAP "M 0 0 C ... Z"        # a path (absolute M L H V C Q A Z)
    python3 tools/dashes.py DASH GAP ellipse CX CY RX RY

It prints a `d` attribute to paste into <path d="..." fill="none" stroke=... stroke-linecap="round"/>.
Dash and gap lengths are in user units; each dash is a polyline that follows the curve.
"""
import math
import re
import sys


def flatten(d, step=1.0):
    """Absolute path data to a list of polylines (one per subpath)."""
    tokens = re.findall(r"[MLHVCQAZmlhvcqaz]|-?[\d.]+(?:e-?\d+)?", d)
    polys, cur, pos, start = [], [], (0.0, 0.0), (0.0, 0.0)
    i, cmd = 0, None

    def nums(n):
        nonlocal i
        out = [float(t) for t in tokens[i:i + n]]
        i += n
        return out

    while i < len(tokens):
        if re.match(r"[A-Za-z]", tokens[i]):
            cmd = tokens[i]
            i += 1
            if cmd.islower():
                raise SystemExit("only absolute commands are supported: " + cmd)
        if cmd == "M":
            if len(cur) > 1:
                polys.append(cur)
            pos = tuple(nums(2))
            start, cur, cmd = pos, [pos], "L"
        elif cmd == "L":
            pos = tuple(nums(2))
            cur.append(pos)
        elif cmd == "H":
            pos = (nums(1)[0], pos[1])
            cur.append(pos)
        elif cmd == "V":
            pos = (pos[0], nums(1)[0])
            cur.append(pos)
        elif cmd == "C":
            x1, y1, x2, y2, x, y = nums(6)
            p0 = pos
            n = max(8, int(math.dist(p0, (x, y)) / step) * 2)
            for k in range(1, n + 1):
                t = k / n
                a, b, c, e = (1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t * t, t ** 3
                cur.append((a * p0[0] + b * x1 + c * x2 + e * x, a * p0[1] + b * y1 + c * y2 + e * y))
            pos = (x, y)
        elif cmd == "Q":
            x1, y1, x, y = nums(4)
            p0 = pos
            n = max(8, int(math.dist(p0, (x, y)) / step) * 2)
            for k in range(1, n + 1):
                t = k / n
                a, b, c = (1 - t) ** 2, 2 * (1 - t) * t, t * t
                cur.append((a * p0[0] + b * x1 + c * x, a * p0[1] + b * y1 + c * y))
            pos = (x, y)
        elif cmd == "A":
            rx, ry, rot, large, sweep, x, y = nums(7)
            cur.extend(arc_points(pos, rx, ry, rot, int(large), int(sweep), (x, y), step))
            pos = (x, y)
        elif cmd in "Zz":
            cur.append(start)
            pos = start
            polys.append(cur)
            cur = [start]
            cmd = None
        else:
            raise SystemExit("unsupported path command " + str(cmd))
    if len(cur) > 1:
        polys.append(cur)
    return polys


def arc_points(p0, rx, ry, rot, large, sweep, p1, step):
    """SVG endpoint arc to points (the SVG 1.1 appendix F.6 conversion)."""
    phi = math.radians(rot)
    cp, sp = math.cos(phi), math.sin(phi)
    dx, dy = (p0[0] - p1[0]) / 2, (p0[1] - p1[1]) / 2
    x1p, y1p = cp * dx + sp * dy, -sp * dx + cp * dy
    lam = (x1p / rx) ** 2 + (y1p / ry) ** 2
    if lam > 1:
        rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
    num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
    den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
    coef = math.sqrt(max(0.0, num / den)) * (-1 if large == sweep else 1)
    cxp, cyp = coef * rx * y1p / ry, -coef * ry * x1p / rx
    cx = cp * cxp - sp * cyp + (p0[0] + p1[0]) / 2
    cy = sp * cxp + cp * cyp + (p0[1] + p1[1]) / 2

    def ang(u, v):
        a = math.atan2(u[0] * v[1] - u[1] * v[0], u[0] * v[0] + u[1] * v[1])
        return a

    t1 = ang((1, 0), ((x1p - cxp) / rx, (y1p - cyp) / ry))
    dt = ang(((x1p - cxp) / rx, (y1p - cyp) / ry), ((-x1p - cxp) / rx, (-y1p - cyp) / ry))
    if not sweep and dt > 0:
        dt -= 2 * math.pi
    elif sweep and dt < 0:
        dt += 2 * math.pi
    n = max(8, int(abs(dt) * max(rx, ry) / step))
    out = []
    for k in range(1, n + 1):
        t = t1 + dt * k / n
        ex, ey = rx * math.cos(t), ry * math.sin(t)
        out.append((cx + cp * ex - sp * ey, cy + sp * ex + cp * ey))
    return out


def dashes(polys, dash, gap):
    out = []
    for poly in polys:
        pos, on, left, cur = 0.0, True, dash, [poly[0]]
        for a, b in zip(poly, poly[1:]):
            seg = math.dist(a, b)
            done = 0.0
            while seg - done > 1e-9:
                take = min(left, seg - done)
                done += take
                left -= take
                t = done / seg
                p = (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
                if on:
                    cur.append(p)
                if left <= 1e-9:
                    if on and len(cur) > 1:
                        out.append(cur)
                    on = not on
                    left = dash if on else gap
                    cur = [p]
        if on and len(cur) > 1:
            out.append(cur)
    return out


def simplify(poly, tol=0.6):
    """Drops points that lie within tol of the line through their neighbours."""
    keep = [poly[0]]
    for k in range(1, len(poly) - 1):
        a, b, c = keep[-1], poly[k], poly[k + 1]
        ab = math.dist(a, c)
        if ab < 1e-9:
            continue
        dist = abs((c[0] - a[0]) * (a[1] - b[1]) - (a[0] - b[0]) * (c[1] - a[1])) / ab
        if dist > tol:
            keep.append(b)
    keep.append(poly[-1])
    return keep


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    dash, gap = float(sys.argv[1]), float(sys.argv[2])
    if sys.argv[3] == "ellipse":
        cx, cy, rx, ry = map(float, sys.argv[4:8])
        d = f"M {cx - rx} {cy} A {rx} {ry} 0 0 1 {cx + rx} {cy} A {rx} {ry} 0 0 1 {cx - rx} {cy} Z"
    else:
        d = " ".join(sys.argv[3:])
    parts = []
    for poly in dashes(flatten(d), dash, gap):
        pts = simplify(poly)
        parts.append("M " + " L ".join(f"{x:.1f} {y:.1f}" for x, y in pts))
    print(" ".join(parts))


if __name__ == "__main__":
    main()
