#!/usr/bin/env python3
"""Checks that every #include of the agent's sources follows the layering.

src/ is one library per folder, each built on the ones below it:
  common <- native_protocol <- session_ticket
  native_protocol, os interfaces <- input
  all of them <- native_host
  common <- os interfaces (src/os/*.h) <- os/win32, os/posix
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

SRC_LAYERS = {
    "common": {"common"},
    "native_protocol": {"common", "native_protocol"},
    "session_ticket": {"common", "native_protocol", "session_ticket"},
    "input": {"common", "native_protocol", "os", "input"},
    "native_host": {"common", "native_protocol", "session_ticket", "input", "os", "native_host"},
    "os": {"common", "os"},
    "os/win32": {"common", "os", "os/win32"},
    "os/posix": {"common", "os", "os/posix"},
}
PLATFORM_LAYERS = {"os/win32", "os/posix"}
# Angle-bracket includes the portable code may use besides the C++ standard
# library, whose headers have neither a dot nor a slash in their names.
LINKED_LIBRARIES = re.compile(r"^(nlohmann/|google/protobuf/|sodium\.h$)")
STANDARD_LIBRARY = re.compile(r"^[a-z_0-9]+$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
ROOTS = ("src", "tools", "tests", "bench")


def layer_of(path_in_src):
    """The layer of a path below src/: its folder, os split by platform."""
    parts = path_in_src.parts
    if parts[0] == "os" and len(parts) > 2:
        return "os/" + parts[1]
    return parts[0]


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


def check_file(agent, path):
    relative = path.relative_to(agent)
    root = relative.parts[0]
    below_root = pathlib.Path(*relative.parts[1:])
    layer = layer_of(below_root) if root == "src" else None
    if root == "src" and layer not in SRC_LAYERS:
        yield f"{relative}: src/{layer} is not a known layer; add it to scripts/check-layering.py"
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
        elif root == "src" and layer_of(included) not in SRC_LAYERS[layer]:
            allowed = ", ".join(sorted(SRC_LAYERS[layer]))
            yield f"{where}: src/{layer} builds only on {allowed}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    agent = pathlib.Path(sys.argv[1])
    problems = []
    checked = 0
    for root in ROOTS:
        for path in sorted((agent / root).rglob("*")):
            if path.suffix in (".cc", ".h") and path.is_file():
                checked += 1
                problems.extend(check_file(agent, path))
    for problem in problems:
        print(problem)
    print(f"layering: {checked} files, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
