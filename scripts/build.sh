#!/usr/bin/env bash
# Builds Vyn: scripts/build.sh [release|asan]; release goes to build/, asan to build-asan/.
# VYN_BENCH=OFF leaves the benchmarks out of the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
	release) dir=build; type=Release ;;
	asan) dir=build-asan; type=asan ;;
	*) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DVYN_BENCH="${VYN_BENCH:-ON}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
