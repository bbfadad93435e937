#!/usr/bin/env python3
"""Runs clang-tidy (configured by .clang-tidy) over the agent's own sources.

Every translation unit of the compile database below src/, tests/, tools/
or bench/ of the agent is checked; generated code lives in the build folder
and is not. A unit that passed is remembered in the build folder under a
key made of clang-tidy's version, the configuration, its compile command
and the content of every file it reads (from the build's dependency
records), so a second run only checks what changed. A unit the build has
not compiled yet has no such record and is always checked.

The static analyzer (clang-analyzer-*) runs on the product code under src/
only. It walks every path through what a unit reads, and through
GoogleTest's macros that costs minutes a test file; the tests, tools and
benchmarks get every other check, and the src/ code they use is analyzed
in its own units.

usage: check-tidy.py REPO BUILD_DIR [--extra-arg ARG] [--compiler-cxx-includes]
                     [--only REGEX] [-j N]
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

OUR_SOURCES = re.compile(r"/platform/windows/agent/(src|tests|tools|bench)/")
ANALYZED_SOURCES = re.compile(r"/platform/windows/agent/src/")
DIAGNOSTIC = re.compile(r"^(/.*?):\d+:\d+: (warning|error): .*\[([\w.-]+)(,-warnings-as-errors)?\]$")


def command_line():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("repo", type=pathlib.Path)
    parser.add_argument("build_dir", type=pathlib.Path)
    parser.add_argument("--extra-arg", action="append", default=[],
                        help="passed on to clang-tidy, e.g. --target=x86_64-w64-mingw32")
    parser.add_argument("--compiler-cxx-includes", action="store_true",
                        help="add the C++ library folders of the database's compiler, for a "
                        "cross compiler whose library clang does not find by itself")
    parser.add_argument("--only", default="",
                        help="check only the units whose path matches this regex")
    parser.add_argument("-j", type=int, default=os.cpu_count() or 1)
    return parser.parse_args()


def dependency_records(build_dir):
    """{object file: ([files it read], valid)} from ninja's deps log."""
    try:
        listing = subprocess.run(["ninja", "-C", str(build_dir), "-t", "deps"], check=True,
                                 capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return {}
    records = {}
    current = None
    for line in listing.splitlines():
        if line and not line[0].isspace():
            target, _, state = line.partition(": #deps")
            current = []
            records[target] = (current, state.endswith("(VALID)"))
        elif line.strip() and current is not None:
            current.append(line.strip())
    return records


class ContentHashes:
    """One hash per file, read once however many units include it."""

    def __init__(self, build_dir):
        self.build_dir = build_dir
        self.hashes = {}

    def __call__(self, name):
        path = pathlib.Path(name)
        if not path.is_absolute():
            path = self.build_dir / path
        if path not in self.hashes:
            try:
                self.hashes[path] = hashlib.sha256(path.read_bytes()).hexdigest()
            except OSError:
                self.hashes[path] = "missing"
        return self.hashes[path]


def command_of(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def object_of(entry):
    """The object file a unit compiles to, as the build names it."""
    if "output" in entry:
        return entry["output"]
    command = command_of(entry)
    return command[command.index("-o") + 1] if "-o" in command[:-1] else ""


def unit_arguments(entry, extra_args):
    """clang-tidy's arguments for one unit, beyond its compile command."""
    arguments = [f"--extra-arg={arg}" for arg in extra_args]
    if not ANALYZED_SOURCES.search(entry["file"]):
        arguments.append("--checks=-clang-analyzer-*")
    return arguments


def unit_key(entry, arguments, common, deps, hashes):
    """The cache key of one unit, or None when its inputs are not known."""
    record = deps.get(object_of(entry))
    if record is None or not record[1]:
        return None
    digest = hashlib.sha256(common)
    digest.update(json.dumps([entry, arguments], sort_keys=True).encode())
    for name in sorted(record[0]):
        digest.update(f"{name}\0{hashes(name)}\0".encode())
    return digest.hexdigest()


def compiler_cxx_includes(entry):
    """The C++ library folders the unit's own compiler searches."""
    compiler = command_of(entry)[0]
    listing = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True).stderr.splitlines()
    start = listing.index("#include <...> search starts here:")
    end = listing.index("End of search list.")
    return [f"-isystem{line.strip()}" for line in listing[start + 1:end] if "/c++" in line]


def run_tidy(entry, arguments, build_dir):
    command = ["clang-tidy", "-p", str(build_dir), "--quiet", *arguments, entry["file"]]
    done = subprocess.run(command, capture_output=True, text=True)
    # clang-tidy counts the warnings it suppressed on standard error; the
    # findings themselves go to standard output.
    errors = [line for line in done.stderr.splitlines() if "warnings generated" not in line]
    return done.returncode, done.stdout, "\n".join(errors)


def main():
    args = command_line()
    build_dir = args.build_dir.resolve()
    database = json.loads((build_dir / "compile_commands.json").read_text())
    only = re.compile(args.only)
    units = [entry for entry in database
             if OUR_SOURCES.search(entry["file"]) and not entry["file"].startswith(str(build_dir))
             and only.search(entry["file"])]
    if args.compiler_cxx_includes and units:
        args.extra_arg += compiler_cxx_includes(units[0])
    version = subprocess.run(["clang-tidy", "--version"], check=True, capture_output=True,
                             text=True).stdout
    config = (args.repo / ".clang-tidy").read_bytes()
    common = version.encode() + config

    deps = dependency_records(build_dir)
    hashes = ContentHashes(build_dir)
    cache = build_dir / "clang-tidy-passed"
    cache.mkdir(exist_ok=True)
    to_check = []
    for entry in units:
        arguments = unit_arguments(entry, args.extra_arg)
        key = unit_key(entry, arguments, common, deps, hashes)
        if key is None or not (cache / key).exists():
            to_check.append((entry, arguments, key))

    failed = []
    findings = set()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
        runs = {pool.submit(run_tidy, entry, arguments, build_dir): (entry, key)
                for entry, arguments, key in to_check}
        for run in concurrent.futures.as_completed(runs):
            entry, key = runs[run]
            returncode, output, errors = run.result()
            if returncode == 0 and not output.strip():
                if key is not None:
                    (cache / key).touch()
                continue
            failed.append(entry["file"])
            print(output + errors, flush=True)
            findings.update(match.group(1, 3) for match in map(DIAGNOSTIC.match, output.splitlines())
                            if match)

    print(f"clang-tidy: {len(units)} units, {len(to_check)} checked "
          f"({len(units) - len(to_check)} unchanged since they passed), {len(failed)} failed")
    for path, check in sorted(findings):
        print(f"  {os.path.relpath(path, args.repo)}: {check}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
