#!/usr/bin/env bash
# Installs what is needed, builds the optimised Linux build (linux-release)
# and measures the host: in-process micro-benchmarks, then whole programs
# over pipes against an echo host of the same framing. Prints one table of
# figures against their goals; a missed goal is reported, not failed.
# Arguments go to tandomar-process-bench (--rounds=N, --repeats=N,
# --starts=N). Figures are only as quiet as the machine: run it idle.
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
  --windows-exe=build/windows/bin/tandomar-native-host.exe "$@"
