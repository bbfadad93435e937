#!/usr/bin/env bash
# Builds the Windows .exe a second time, from a copy of the working tree in
# another folder, and compares it byte for byte with build/windows's: one
# commit must always give the same .exe, wherever it is built. Run it after
# the windows preset's build; the second build uses the same dependency
# prefix as the first. The copy takes the files git knows (and new ones it
# does not ignore) as they are on disk, so uncommitted edits count too.
set -euo pipefail
cd "$(dirname "$0")/.."

first=build/windows/bin/tandomar-native-host.exe
[[ -f $first ]] || { echo "no $first: build the windows preset first" >&2; exit 1; }
TANDOMAR_WINDOWS_DEPS=$(sed -n 's/^TANDOMAR_WINDOWS_DEPS:PATH=//p' build/windows/CMakeCache.txt)
[[ -n $TANDOMAR_WINDOWS_DEPS ]] || { echo "build/windows names no dependency prefix" >&2; exit 1; }
export TANDOMAR_WINDOWS_DEPS

# Two builds on one machine share the dependencies' folder, so a path of it
# compiled into the .exe would not show below; on another machine it would
# give other bytes. The same goes for the source folder.
for folder in "$PWD" "$(dirname "$TANDOMAR_WINDOWS_DEPS")"; do
    if grep -q -a -F -- "$folder" "$first"; then
        echo "$first names $folder: the build is not reproducible elsewhere" >&2
        exit 1
    fi
done

copy="$PWD/build/reproducibility/source"
rm -rf -- "$copy"
mkdir -p -- "$copy"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
        # A file deleted but not yet committed is not part of the tree.
        if [[ -e $file || -L $file ]]; then
            cp --parents -P -- "$file" "$copy/"
        fi
    done

(
    cd "$copy"
    cmake --preset windows >/dev/null
    cmake --build --preset windows --target tandomar-native-host
)
second="$copy/build/windows/bin/tandomar-native-host.exe"
if ! cmp -- "$first" "$second"; then
    echo "the .exe differs when built in $copy: the build is not reproducible" >&2
    exit 1
fi
echo "reproducible: $first and $second are identical"
