#!/usr/bin/env bash
# Installs the Debian packages the build needs. Without arguments: what the
# Linux build, its tests (Chromium for the browser tests among them), its
# benchmarks and the demo need. With --all: also the MinGW-w64 cross
# compiler for the Windows build, Wine with a virtual X display to run that
# build in the tests, the MSI and signing tools, and clang with its
# sanitizer and libFuzzer runtimes for the ThreadSanitizer and fuzzing
# builds. Packages already present are not fetched again, so a second run
# is quick and needs no network.
set -euo pipefail

linux_packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libprotobuf-dev protobuf-compiler libsodium-dev
  libgtest-dev googletest libbenchmark-dev
  # scripts/check.sh, one of the tests: formatting and static analysis of
  # the files git knows, with checks written in Python
  clang-format clang-tidy git python3
  # the browser tests: Debian's Chromium runs our test extension headless
  chromium
  # the extension client module's tests run under Node's own test runner
  nodejs
)
windows_packages=(
  g++-mingw-w64-x86-64-posix dpkg-dev autoconf automake libtool make
  wine wine64 fonts-wine xvfb xdotool imagemagick x11-utils
  # the installer: an MSI package built with wixl, Authenticode signatures
  # made with osslsigncode (openssl makes the tests' throwaway certificate)
  wixl msitools osslsigncode openssl
)
clang_packages=(clang libclang-rt-14-dev)

packages=("${linux_packages[@]}")
if [[ "${1:-}" == "--all" ]]; then
  packages+=("${windows_packages[@]}" "${clang_packages[@]}")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=()
if ((EUID != 0)); then
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q -o DPkg::Lock::Timeout=300 "${missing[@]}" </dev/null
