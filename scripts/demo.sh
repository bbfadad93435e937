#!/usr/bin/env bash
# Installs what is needed, builds the host for Linux and runs a short
# conversation with it: a small browser-side peer starts the host as a
# browser would and prints every frame it sends and receives.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset linux-debug >/dev/null
cmake --build --preset linux-debug --target tandomar-native-host tandomar-demo-peer
rm -rf build/demo
build/linux-debug/bin/tandomar-demo-peer --local-app-data build/demo/localappdata \
  --host build/linux-debug/bin/tandomar-native-host
