#!/usr/bin/env bash
# Checks the agent's sources: formatting (.clang-format), the include
# layering of src/ (scripts/check-layering.py) and clang-tidy (.clang-tidy)
# over the compile database of a Linux build. With a Windows build beside
# it, clang-tidy also checks the Win32 code that only that build compiles.
# Run by ctest as check.sources in the build it is given, after that build.
#
# usage: scripts/check.sh [--build-dir DIR] [--windows-build-dir DIR]
#        scripts/check.sh --fix-format    (formats every file in place)
#
# --build-dir defaults to build/linux-debug; --windows-build-dir to
# build/windows when it holds a compile database. Needs clang-format and
# clang-tidy (scripts/install-deps.sh installs them).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
agent="$repo/platform/windows/agent"
build_dir="$repo/build/linux-debug"
windows_build_dir="$repo/build/windows"
fix_format=false

while (($# > 0)); do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --windows-build-dir) windows_build_dir="$2"; shift 2 ;;
    --fix-format) fix_format=true; shift ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done

# Every C++ file of ours that git knows of, committed or not; build output
# is ignored by git and never listed.
sources() (
  cd "$repo"
  git ls-files -z --cached --others --exclude-standard -- '*.cc' '*.h' |
    while IFS= read -r -d '' file; do
      if [[ -f "$file" ]]; then printf '%s\0' "$file"; fi
    done
)

for tool in clang-format clang-tidy python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

if $fix_format; then
  sources | (cd "$repo" && xargs -0 clang-format -i)
  exit 0
fi

status=0
started=$SECONDS

echo "== formatting (clang-format --dry-run), the first difference of each file"
if ! sources | (cd "$repo" && xargs -0 clang-format --dry-run -Werror --ferror-limit=1); then
  echo "formatting: files differ from .clang-format; scripts/check.sh --fix-format formats them"
  status=1
else
  echo "formatting: ok"
fi

echo "== include layering"
python3 "$repo/scripts/check-layering.py" "$agent" || status=1

echo "== clang-tidy, Linux build ($build_dir)"
if [[ ! -f "$build_dir/compile_commands.json" ]]; then
  echo "no compile database in $build_dir: configure and build that build first"
  status=1
else
  python3 "$repo/scripts/check-tidy.py" "$repo" "$build_dir" || status=1
fi

# The Win32 code compiles only in the MinGW-w64 build. clang-tidy reads that
# build's commands with the target named, since the compiler's name alone
# does not tell it, and with the compiler's own C++ library folders, which
# clang does not find by itself.
echo "== clang-tidy, Windows build ($windows_build_dir): src/os/win32, tests/wine_programs"
if [[ -f "$windows_build_dir/compile_commands.json" ]]; then
  python3 "$repo/scripts/check-tidy.py" "$repo" "$windows_build_dir" \
    --extra-arg=--target=x86_64-w64-mingw32 --compiler-cxx-includes \
    --only '/(src/os/win32|tests/wine_programs)/' || status=1
else
  echo "skipped: no Windows build (cmake --preset windows) to read the Win32 code's commands from"
fi

echo "checks took $((SECONDS - started)) s"
exit $status
