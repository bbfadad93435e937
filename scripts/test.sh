#!/usr/bin/env bash
# Installs what is needed, builds the Linux, sanitizer, fuzzing and Windows
# builds, and runs every test: unit tests and process tests of the Linux
# build under AddressSanitizer and UndefinedBehaviorSanitizer, then under
# ThreadSanitizer, then each fuzz target for a bounded time under libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer, then unit tests,
# process tests of the Linux build and of the Windows build under Wine, the
# Windows package's tests under Wine, and the source checks. The Windows
# .exe is built twice, in two folders, and must come out byte for byte the
# same.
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

cmake --preset linux-debug -DTANDOMAR_WINDOWS_HOST_EXE="$windows_exe" \
  -DTANDOMAR_WINDOWS_TEST_PROGRAMS_DIR="$PWD/build/windows/bin"
cmake --build --preset linux-debug

# clang-tidy is the slowest check. It starts now, at the lowest priority,
# and takes what the sanitizer builds and their tests leave of the CPU; it
# remembers each unit that passed, so the check.sources test of the
# linux-debug build at the end only checks what is left and reports every
# finding. Its own output is not needed.
# In a process group of its own, so that an early exit stops all of it.
setsid nice -n 19 scripts/check.sh >build/linux-debug/early-source-checks.log 2>&1 &
early_checks=$!
trap 'kill -- -"$early_checks" 2>/dev/null || true' EXIT

cmake --preset linux-asan
cmake --build --preset linux-asan
ctest --preset linux-asan

cmake --preset linux-tsan
cmake --build --preset linux-tsan
ctest --preset linux-tsan

# Each target gets half a minute: with two at a time, the whole pass takes
# about two.
cmake --preset linux-fuzz -DTANDOMAR_FUZZ_SECONDS=30
cmake --build --preset linux-fuzz
ctest --preset linux-fuzz

wait "$early_checks" || true
ctest --preset linux-debug
