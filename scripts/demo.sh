#!/usr/bin/env bash
# Installs what is needed, builds the host and shows what it is for.
#
#   scripts/demo.sh              a whole remote session on the Windows build,
#                                under Wine in a virtual X display
#   scripts/demo.sh --protocol   the protocol alone, against the Linux build
#                                (quick: no Wine, no Windows build)
#
# A small browser-side peer starts the host as a browser would and prints
# every frame both ways with a caption for each step. In the session demo it
# also plays the local user (through xdotool) and saves what they see in
# build/demo/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} == --protocol ]]; then
  scripts/install-deps.sh
  cmake --preset linux-debug >/dev/null
  cmake --build --preset linux-debug --target tandomar-native-host tandomar-demo-peer
  rm -rf build/demo
  exec build/linux-debug/bin/tandomar-demo-peer --protocol --local-app-data build/demo/localappdata \
    --host build/linux-debug/bin/tandomar-native-host
fi
if [[ $# -gt 0 ]]; then
  echo "usage: scripts/demo.sh [--protocol]" >&2
  exit 2
fi

scripts/install-deps.sh --all
cmake --preset windows >/dev/null
cmake --build --preset windows --target tandomar-native-host
cmake --preset linux-debug >/dev/null
cmake --build --preset linux-debug --target tandomar-demo-peer tandomar-ticket

rm -rf build/demo
mkdir -p build/demo
# The Wine prefix is kept between runs: building it takes a while.
state="$PWD/build/wine-demo"
trap 'scripts/wine-harness.sh teardown "$state" >/dev/null 2>&1 || true' EXIT
echo "Starting Wine in a virtual X display..."
scripts/wine-harness.sh setup "$state" >/dev/null
build/linux-debug/bin/tandomar-demo-peer --session \
  --local-app-data build/demo/localappdata --pictures build/demo \
  --wine scripts/wine-harness.sh "$state" "$PWD/build/windows/bin/tandomar-native-host.exe" \
  --ticket-tool build/linux-debug/bin/tandomar-ticket
