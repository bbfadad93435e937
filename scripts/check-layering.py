#!/usr/bin/env python3
"""Checks that every #include of the agent's sources follows the layering.

src/ is one library per folder, each built on the ones below it:
  common <- native_protocol <- session_ticket
  native_protocol, os interfaces <- input
  all of them <- native_host
  common <- os interfaces (src/os/*.h) <- os/win32, os/posix
src/layers.txt lists each folder's floors. The build compiles each
library against a view of just those (src/include_views.cmake), so the
compiler already refuses an upward include in the code it compiles; this
script also sees headers no library of their floor compiles, includes
written relative to the including file, which the compiler finds beside
it, and the rules below that no include path can express.

Only os/win32 and os/posix reach the operating system: everywhere else in
src/ an angle-bracket include is the C++ standard library or one of the
libraries the build links (nlohmann/json, libsodium, protobuf). Nothing in
src/ includes from tests/, tools/ or bench/; tests/ (the fuzz targets too)
may include from src/ and tools/; tools/ does not include from tests/ or
bench/, and only bench/ includes from bench/ (its includes are named from
the agent's folder, "bench/...").

usage: check-layering.py AGENT_DIR
"""

import pathlib
import re
import sys

PLATFORM_LAYERS = {"os/win32", "os/posix"}
# Angle-bracket includes the portable code may use besides the C++ standard
# library, whose headers have neither a dot nor a slash in their names.
LINKED_LIBRARIES = re.compile(r"^(nlohmann/|google/protobuf/|sodium\.h$)")
STANDARD_LIBRARY = re.compile(r"^[a-z_0-9]+$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROOTS = ("src", "tools", "tests", "bench")


def read_layers(agent):
    """{folder: its floors} from src/layers.txt, "folder: floor floor ..."."""
    layers = {}
    for line in (agent / "src" / "layers.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            layer, _, floors = line.partition(":")
            layers[layer.strip()] = set(floors.split())
    return layers


def layer_of(layers, path_in_src):
    """The layer of a path below src/: the deepest folder of it that is one
    (os/win32/... is os/win32, native_host/session/... is native_host)."""
    folders = path_in_src.parts[:-1]
    for depth in range(len(folders), 0, -1):
        folder = "/".join(folders[:depth])
        if folder in layers:
            return folder
    return path_in_src.parts[0]


def is_generated(agent, include):
    """Headers the build writes: protobuf code and configured files."""
    source = agent / "src" / include
    if include.endswith(".pb.h"):
        return source.with_name(source.name[: -len(".pb.h")] + ".proto").is_file()
    return source.with_name(source.name + ".in").is_file()


def resolve(agent, including, include):
    """(root, path below it) of the file an #include "..." names."""
    if include.startswith("bench/") and (agent / include).is_file():
        return "bench", pathlib.Path(include).relative_to("bench")
    for root in ROOTS:
        if (agent / root / include).is_file():
            return root, pathlib.Path(include)
    if is_generated(agent, include):
        return "src", pathlib.Path(include)
    beside = including.parent / include
    if beside.is_file():
        relative = beside.resolve().relative_to(agent.resolve())
        return relative.parts[0], pathlib.Path(*relative.parts[1:])
    return None, None


def check_file(agent, layers, path):
    relative = path.relative_to(agent)
    root = relative.parts[0]
    below_root = pathlib.Path(*relative.parts[1:])
    layer = layer_of(layers, below_root) if root == "src" else None
    if root == "src" and layer not in layers:
        yield f"{relative}: src/{layer} is not a known layer; add it to src/layers.txt"
        return
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
        match = INCLUDE.match(line)
        if not match:
            continue
        bracket, include = match.groups()
        closing = ">" if bracket == "<" else '"'
        where = f"{relative}:{number}: #include {bracket}{include}{closing}"
        if bracket == "<":
            if root != "src" or layer in PLATFORM_LAYERS:
                continue
            if STANDARD_LIBRARY.match(include) or LINKED_LIBRARIES.match(include):
                continue
            yield (f"{where}: src/{layer} includes only the standard library and the linked "
                   "libraries; system headers belong in src/os/win32 and src/os/posix")
            continue
        included_root, included = resolve(agent, path, include)
        if included_root is None:
            yield f"{where}: no such file in src/, tools/, tests/ or bench/"
        elif included_root == "bench" and root != "bench":
            yield f"{where}: only bench/ includes from bench/"
        elif root == "src" and included_root != "src":
            yield f"{where}: src/ never includes from {included_root}/"
        elif root == "tools" and included_root == "tests":
            yield f"{where}: tools/ never includes from tests/"
        elif root == "src" and layer_of(layers, included) not in layers[layer]:
            allowed = ", ".join(sorted(layers[layer]))
            yield f"{where}: src/{layer} builds only on {allowed}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    agent = pathlib.Path(sys.argv[1])
    layers = read_layers(agent)
    problems = []
    checked = 0
    for root in ROOTS:
        for path in sorted((agent / root).rglob("*")):
            if path.suffix in (".cc", ".h") and path.is_file():
                checked += 1
                problems.extend(check_file(agent, layers, path))
    for problem in problems:
        print(problem)
    print(f"layering: {checked} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
