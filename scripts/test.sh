#!/usr/bin/env bash
# Installs what is needed, builds the Linux, sanitizer, fuzzing and Windows
# builds, and runs every test: unit tests and process tests of the Linux
# build under AddressSanitizer and UndefinedBehaviorSanitizer, then under
# ThreadSanitizer, then each fuzz target for a bounded time under libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer, then unit tests,
# process tests of the Linux build and of the Windows build under Wine, and
# the Windows package's tests under Wine. The Windows .exe is built twice,
# in two folders, and must come out byte for byte the same.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --all

cmake --preset windows
cmake --build --preset windows
windows_exe="$PWD/build/windows/bin/tandomar-native-host.exe"
if x86_64-w64-mingw32-objdump -p "$windows_exe" | grep "DLL Name" |
    grep -viE ' (kernel32|advapi32|bcrypt|msvcrt|shell32|user32|gdi32|shcore)\.dll$'; then
  echo "the Windows build depends on a DLL that Windows does not ship" >&2
  exit 1
fi
# One commit, one .exe: a second build in another folder must give the same bytes.
scripts/check-reproducible.sh

cmake --preset linux-asan
cmake --build --preset linux-asan
ctest --preset linux-asan

cmake --preset linux-tsan
cmake --build --preset linux-tsan
ctest --preset linux-tsan

cmake --preset linux-fuzz
cmake --build --preset linux-fuzz
ctest --preset linux-fuzz

cmake --preset linux-debug -DTANDOMAR_WINDOWS_HOST_EXE="$windows_exe" \
  -DTANDOMAR_WINDOWS_TEST_PROGRAMS_DIR="$PWD/build/windows/bin"
cmake --build --preset linux-debug
ctest --preset linux-debug
