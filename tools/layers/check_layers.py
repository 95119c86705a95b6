#!/usr/bin/env python3
"""Checks the include graph against the module graph the build wrote.

    check_layers.py --source <repository> --graph <build>/module_graph.txt

A module is a library over one folder (engine/core, src/app, server); a file belongs to the
module with the longest folder that contains it. Fails (exit 1, one line per fault) when
  - a file in one layer includes another layer it may not use: engine/ uses only engine/,
    src/ uses engine/ and src/, server/ uses only server/;
  - a module includes a module it does not link (directly, or through a public link);
  - modules include each other in a cycle;
  - portable engine code includes a platform's folder (engine/<module>/desktop/, .../web/), or
    one platform's folder includes another's: only the chosen platform's folder is compiled, so
    such an include breaks the other platform's build.
The build already refuses most of these (each module sees only the include roots of what it
links); this check also catches what the compiler cannot: a path spelled relative to the
including file ("../render/sprite.h"), and a cycle that links on both sides.
"""
import argparse
import os
import re
import sys

LAYER_USES = {"engine": {"engine"}, "src": {"engine", "src"}, "server": {"server"}}
PLATFORMS = ("desktop", "web")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc", ".in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Graph:
    def __init__(self, path):
        self.folder = {}  # module -> folder
        self.links = {}   # module -> modules it links
        self.passes = {}  # module -> modules it passes on to whoever links it
        self.owner = {}   # source file -> the module or program that compiles it
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                words = line.split()
                if not words:
                    continue
                kind, module, rest = words[0], words[1], words[2:]
                if kind == "module" and len(rest) <= 1:
                    if rest:  # a program has no folder of its own
                        self.folder[module] = rest[0].strip("/")
                elif kind == "links":
                    self.links[module] = set(rest)
                elif kind == "passes":
                    self.passes[module] = set(rest)
                elif kind == "sources":
                    for source in rest:
                        self.owner[source] = module
                else:
                    raise SystemExit(f"{path}:{number}: unexpected line {line.strip()!r}; re-run cmake to rewrite it")
        if not self.folder:
            raise SystemExit(f"{path} lists no modules; re-run cmake (tullo_write_module_graph writes it)")

    def visible(self, module):
        """The modules whose headers `module` may include: itself, what it links, and what
        those pass on, transitively."""
        seen = {module}
        todo = list(self.links.get(module, ()))
        while todo:
            m = todo.pop()
            if m in seen:
                continue
            seen.add(m)
            todo.extend(self.passes.get(m, ()))
        return seen

    def module_of(self, relpath):
        if relpath in self.owner:
            return self.owner[relpath]
        best = None
        for module, folder in self.folder.items():
            if relpath == folder or relpath.startswith(folder + "/"):
                if best is None or len(folder) > len(self.folder[best]):
                    best = module
        return best


def layer_of(relpath):
    top = relpath.split("/", 1)[0]
    return top if top in LAYER_USES else None


def platform_of(relpath):
    """The platform whose folder holds the file (engine/<module>/<platform>/...), or None."""
    parts = relpath.split("/")
    if len(parts) >= 4 and parts[0] == "engine" and parts[2] in PLATFORMS:
        return parts[2]
    return None


def resolve(source, including, spelled, quoted):
    """The included file relative to the repository, or None for one outside it."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), spelled))
    candidates.append(os.path.join(source, spelled))
    for c in candidates:
        c = os.path.normpath(c)
        if os.path.isfile(c):
            rel = os.path.relpath(c, source)
            return None if rel.startswith("..") else rel.replace(os.sep, "/")
    # Not found: judged by its spelling, so a header of another layer that does not exist yet
    # (or is generated) still counts.
    first = spelled.split("/", 1)[0]
    return spelled if first in LAYER_USES else None


def includes(source, graph):
    """(file, included file) for every include of a repository file in every module folder."""
    folders = sorted({f for f in graph.folder.values()})
    roots = [f for f in folders if not any(f != o and f.startswith(o + "/") for o in folders)]
    for root in roots:
        for directory, _, files in os.walk(os.path.join(source, root)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                rel = os.path.relpath(path, source).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for line in f:
                        m = INCLUDE.match(line)
                        if m:
                            target = resolve(source, path, m.group(2), m.group(1) == '"')
                            if target:
                                yield rel, target


def cycles(edges):
    """Strongly connected groups of more than one module (Tarjan), each sorted."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return groups


def check(source, graph):
    faults = []
    edges = {}    # module -> modules it includes
    example = {}  # (module, module) -> the first include that makes the edge
    files = 0
    for rel, target in includes(source, graph):
        files += 1
        from_layer, to_layer = layer_of(rel), layer_of(target)
        if from_layer and to_layer and to_layer not in LAYER_USES[from_layer]:
            faults.append(f"{rel} includes {target}: {from_layer}/ may not use {to_layer}/")
            continue
        from_platform, to_platform = platform_of(rel), platform_of(target)
        if to_platform and from_platform != to_platform:
            user = f"the {from_platform} platform's code" if from_platform else "portable code"
            faults.append(f"{rel} includes {target}: {user} may not use the {to_platform} platform's folder; "
                          "put what both need in the module's interface")
            continue
        a, b = graph.module_of(rel), graph.module_of(target)
        if not a or not b or a == b:
            continue
        edges.setdefault(a, set()).add(b)
        example.setdefault((a, b), f"{rel} includes {target}")
        if b not in graph.visible(a):
            faults.append(f"{rel} includes {target}, but {a} does not link {b}: link it, or move what both need below both")
    if files == 0:
        faults.append(f"no includes found under {source}: is --source the repository?")
    for group in cycles(edges):
        steps = [example[(a, b)] for a in group for b in group if (a, b) in example]
        faults.append(f"modules include each other in a cycle: {', '.join(group)} ({'; '.join(steps)})")
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--source", required=True, help="the repository")
    parser.add_argument("--graph", required=True, help="module_graph.txt in the build folder")
    args = parser.parse_args(argv)
    faults = check(os.path.abspath(args.source), Graph(args.graph))
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layer fault(s)", file=sys.stderr)
        return 1
    print("layers: every include stays within what its module links")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
