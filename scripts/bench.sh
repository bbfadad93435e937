#!/usr/bin/env bash
# Installs what is needed, builds the optimised Linux build (linux-release)
# and measures the host: in-process micro-benchmarks, then whole programs
# over pipes against an echo host of the same framing. Prints one table of
# figures against their goals; a missed goal is reported, not failed.
# Arguments go to tandomar-process-bench (--rounds=N, --repeats=N,
# --starts=N). Then the browser: headless Chromium and the test extension
# time round trips to the host and to an echo host registered the same
# way, and a pointer stream in a session, in a second table. With the
# Windows build in build/windows, the .exe under Wine is measured there too
# against a Windows echo host under Wine; without it that row says so.
# Figures are only as quiet as the machine: run it idle.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset linux-release >&2
cmake --build --preset linux-release >&2

build=build/linux-release
"$build/bin/tandomar-microbench" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/microbench.json" --benchmark_out_format=json >&2
"$build/bin/tandomar-process-bench" --bin-dir="$build/bin" --micro-results="$build/microbench.json" \
  --windows-exe=build/windows/bin/tandomar-native-host.exe "$@" || status=$?

windows=build/windows
wine_state="$PWD/$build/wine"
wine_options=()
if [[ -f $windows/bin/tandomar-native-host.exe ]]; then
  scripts/install-deps.sh --all >&2  # Wine
  # The Windows echo host: one small file in the existing Windows build.
  cmake --build "$windows" --target tandomar-echo-host >&2
  scripts/wine-harness.sh setup "$wine_state" >&2
  trap 'scripts/wine-harness.sh teardown "$wine_state" >&2' EXIT
  wine_options=(--windows-exe="$windows/bin/tandomar-native-host.exe"
    --windows-echo="$windows/bin/tandomar-echo-host.exe"
    --wine-harness="$PWD/scripts/wine-harness.sh" --wine-state="$wine_state")
else
  echo "bench.sh: no $windows/bin/tandomar-native-host.exe, so no figures under Wine;" \
    "cmake --preset windows && cmake --build --preset windows builds it" >&2
fi
"$build/bin/tandomar-browser-bench" --bin-dir="$build/bin" --chromium=/usr/lib/chromium/chromium \
  --extension="$PWD/$build/platform/windows/agent/tests/browser/extension" "${wine_options[@]}" || status=$?
exit "${status:-0}"
