#!/usr/bin/env python3
"""Fails when a source includes, or a target links, from a layer above its own.

Every target exports the repository root as its include path, so the compiler accepts any
include; this check keeps the folders' order. It reads both `#include "..."` and
`#include <...>` and, from the CMakeLists.txt files, each target's target_link_libraries, so
that the build and this table say the same: a layer's targets link (directly or through each
other) exactly the layers the table puts beneath it.

Usage: check_layers.py [ROOT] (default: the repository this script is in). Prints one line per
fault, "file:line: ...", and exits with status 1 when there is any.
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
    # The renderer draws a layer tree; it knows no view.
    "platform/render": ["platform/quartz"],
    "platform/emoji": ["platform/uikit"],
    # The host draws its window through the renderer.
    "platform/host": ["platform/uikit", "platform/render"],
    "assistant": ["platform/foundation"],
    # The keyboard's model: key tables, view model, the cell view models.
    "keyboard": ["platform/uikit"],
    "views": ["keyboard", "platform/emoji", "assistant"],
    "controller": ["views", "assistant"],
    # Plays a person at the keyboard in the host, for the apps, the tests and the benchmarks.
    "apps/driver": ["controller", "platform/host"],
    "apps": ["apps/driver", "controller", "platform/host"],
    # The local assistant service knows nothing of the keyboard; it reads its files as the
    # platform's foundation does.
    "tools": ["platform/foundation"],
}

SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".inl", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')

# The CMake commands that make a target and that link one.
CMAKE_COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries)\s*\(([^)]*)\)",
                           re.IGNORECASE)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC", "LINK_PRIVATE",
                 "LINK_INTERFACE_LIBRARIES", "debug", "optimized", "general"}
# Folders never walked for CMakeLists.txt: build trees and hidden folders.
SKIPPED_FOLDERS = ("build",)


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


def resolve(root, including, target, quoted):
    """The repository-relative path an include names. A quoted include is looked for next to the
    including file first; otherwise, and for <...>, it is taken from the root (the include path
    every target exports)."""
    if quoted:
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


def include_violations(root):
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
            quoted = match.group(1) is not None
            name = match.group(1) if quoted else match.group(2)
            target = resolve(root, path, name, quoted)
            target_layer = layer_of(target)
            if target_layer is None or target_layer in ALLOWED[layer]:
                continue
            shown = f'"{name}"' if quoted else f"<{name}>"
            found.append(f"{path}:{number}: includes {shown} from {target_layer}, "
                         f"which is not beneath {layer}")
    return found


def cmake_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and
                         not (folder == root and d.startswith(SKIPPED_FOLDERS)))
        if "CMakeLists.txt" in files:
            yield os.path.relpath(os.path.join(folder, "CMakeLists.txt"), root).replace(os.sep, "/")


def without_comments(text):
    """CMake text with its line comments blanked, keeping line numbers and quoted '#'."""
    lines = []
    for line in text.split("\n"):
        quoted = False
        for i, c in enumerate(line):
            if c == '"':
                quoted = not quoted
            elif c == "#" and not quoted:
                line = line[:i]
                break
        lines.append(line)
    return "\n".join(lines)


class Target:
    def __init__(self, name, folder, where):
        self.name = name
        self.folder = folder  # repository-relative folder of the CMakeLists.txt that makes it
        self.layer = layer_of(folder)
        self.where = where  # "path:line" of the command that makes it
        self.links = []  # (linked name, "path:line")


def read_targets(root):
    """Every target the CMakeLists.txt files make, by name, with the names each one links."""
    targets = {}
    links = []
    problems = []
    for path in cmake_files(root):
        try:
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                text = without_comments(f.read())
        except OSError as error:
            problems.append(f"{path}: cannot be read: {error.strerror}")
            continue
        folder = os.path.dirname(path)
        for match in CMAKE_COMMAND.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            words = match.group(2).split()
            if not words:
                continue
            where = f"{path}:{line}"
            command = match.group(1).lower()
            if command == "target_link_libraries":
                links.append((words[0], [w for w in words[1:] if w not in LINK_KEYWORDS], where))
            elif not words[0].startswith("${"):
                targets.setdefault(words[0], Target(words[0], folder, where))
    for name, linked, where in links:
        if name in targets:
            targets[name].links.extend((other, where) for other in linked)
    return targets, problems


def link_violations(root):
    """Links that go up or sideways, and table entries that no link of the layer backs."""
    targets, found = read_targets(root)
    by_layer = {}
    for target in targets.values():
        if target.layer is not None:
            by_layer.setdefault(target.layer, []).append(target)
    for layer in sorted(by_layer):
        reached = set()
        todo = list(by_layer[layer])
        visited = set()
        while todo:
            target = todo.pop()
            if target.name in visited:
                continue
            visited.add(target.name)
            reached.add(target.layer)
            for other, where in target.links:
                linked = targets.get(other)
                if linked is None:
                    continue  # a library from outside the project
                if linked.layer is None:
                    if target.layer == layer:
                        found.append(f"{where}: {target.name} links {other}, which is made in "
                                     f"{linked.folder}, outside the layers")
                    continue
                if target.layer == layer and linked.layer not in ALLOWED[layer]:
                    found.append(f"{where}: {target.name} links {other} from {linked.layer}, "
                                 f"which is not beneath {layer}")
                    continue
                todo.append(linked)
        for beneath in sorted(ALLOWED[layer] - reached):
            if beneath in by_layer:
                found.append(f"{by_layer[layer][0].where}: the table puts {beneath} beneath "
                             f"{layer}, but no target of {layer} links it")
    return found


def violations(root):
    return include_violations(root) + link_violations(root)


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
        print(f"{len(found)} include(s) or link(s) that break the layers' order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
