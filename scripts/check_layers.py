#!/usr/bin/env python3
"""Fails when a source or header includes from a layer above its own.

Every target exports the repository root as its include path, so the compiler accepts any
include; this check keeps the folders' order. Usage: check_layers.py [ROOT] (default: the
repository this script is in). Prints one line per upward include, "file:line: ...", and exits
with status 1 when there is any.
"""

import os
import re
import sys

# Each layer and the layers directly beneath it; a file may include from its own layer and from
# everything beneath it, transitively. Folders not listed here (tests, bench, fuzz, resources)
# are not checked and may include anything.
LAYERS = {
    "platform/runtime": [],
    "platform/foundation": ["platform/runtime"],
    "platform/quartz": ["platform/foundation"],
    "platform/uikit": ["platform/quartz"],
    "platform/render": ["platform/uikit"],
    "platform/emoji": ["platform/uikit"],
    # The host draws its window through the renderer.
    "platform/host": ["platform/uikit", "platform/render"],
    "assistant": ["platform/foundation"],
    # The keyboard's model: key tables, view model, the cell view models.
    "keyboard": ["platform/render", "platform/emoji", "platform/host", "assistant"],
    "views": ["keyboard"],
    "controller": ["views"],
    "apps": ["controller"],
    "tools": ["controller"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def allowed_layers(layer):
    seen = set()
    todo = [layer]
    while todo:
        current = todo.pop()
        if current in seen:
            continue
        seen.add(current)
        todo.extend(LAYERS[current])
    return seen


ALLOWED = {layer: allowed_layers(layer) for layer in LAYERS}


def layer_of(path):
    """The layer a repository-relative path (with '/' separators) belongs to, or None."""
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def resolve(root, including, target):
    """The repository-relative path an include names: next to the including file when such a
    file exists there, else from the root (the include path every target exports)."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.isfile(os.path.join(root, beside)):
        return beside.replace(os.sep, "/")
    return os.path.normpath(target).replace(os.sep, "/")


def sources(root):
    for layer in sorted(LAYERS):
        top = os.path.join(root, layer)
        for folder, dirs, files in os.walk(top):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def violations(root):
    found = []
    seen = set()
    for path in sources(root):
        if path in seen:  # a nested layer's folder is walked twice
            continue
        seen.add(path)
        layer = layer_of(path)
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError as error:
            found.append(f"{path}: cannot be read: {error.strerror}")
            continue
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(root, path, match.group(1))
            target_layer = layer_of(target)
            if target_layer is None or target_layer in ALLOWED[layer]:
                continue
            found.append(f'{path}:{number}: includes "{match.group(1)}" from {target_layer}, '
                         f"which is not beneath {layer}")
    return found


def main(argv):
    if len(argv) > 2:
        print("usage: check_layers.py [ROOT]", file=sys.stderr)
        return 2
    root = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    if not os.path.isdir(root):
        print(f"check_layers.py: {root} is not a folder", file=sys.stderr)
        return 2
    found = violations(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) from a layer above the including file's own")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
