#!/usr/bin/env bash
# Installs what is needed, builds the Windows, sanitizer and fuzzing builds,
# and runs every test: each fuzz target for a bounded time under libFuzzer
# with AddressSanitizer and UndefinedBehaviorSanitizer; the tests of the
# threaded code under ThreadSanitizer; then, on the Linux build with
# AddressSanitizer and UndefinedBehaviorSanitizer, the unit tests, the
# process tests of the Linux build and of the Windows build under Wine, the
# desktop tests under Wine, the extension client module's tests under Node,
# the browser tests, the Windows package's tests under Wine, and the source
# checks. The Windows .exe is built twice, in two folders, and must come
# out byte for byte the same.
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

# One Linux build with gcc runs every test that no other sanitizer needs:
# the AddressSanitizer build, given the Windows build's programs for the
# tests under Wine, and the source checks over its compile database. A
# plain debug build would compile the same sources again and find less.
cmake --preset linux-asan -DTANDOMAR_WINDOWS_HOST_EXE="$windows_exe" \
  -DTANDOMAR_WINDOWS_TEST_PROGRAMS_DIR="$PWD/build/windows/bin" -DTANDOMAR_CHECK_SOURCES=ON
cmake --build --preset linux-asan

# clang-tidy is the slowest check. It starts now, at the lowest priority,
# beside the ThreadSanitizer and fuzzing builds; it remembers each unit that
# passed, so the check.sources test at the end only checks what is left and
# reports every finding. Its own output is not needed. It runs in a process
# group of its own, so that an early exit stops all of it.
setsid nice -n 19 scripts/check.sh --build-dir build/linux-asan \
  >build/linux-asan/early-source-checks.log 2>&1 &
early_checks=$!
trap 'kill -- -"$early_checks" 2>/dev/null || true' EXIT

# ThreadSanitizer builds and runs the tests of the code that has threads:
# the host's main loop and reader, the POSIX seam, the host processes.
cmake --preset linux-tsan
cmake --build --preset linux-tsan
ctest --preset linux-tsan

# Each target gets 20 seconds, two at a time.
cmake --preset linux-fuzz -DTANDOMAR_FUZZ_SECONDS=20
cmake --build --preset linux-fuzz
ctest --preset linux-fuzz

wait "$early_checks" || true
ctest --preset linux-asan
