#!/usr/bin/env bash
# vk77-render as a whole process: the busy benchmark song, 16-bit WAV at
# 48 kHz through the A500 board, timed by /usr/bin/time. Prints how many
# seconds of audio one second of wall-clock and of CPU time gives, and the
# peak memory. Usage: bench/render-speed.sh [BUILD_DIR] [SECONDS_OF_AUDIO] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
seconds=${2:-600}
runs=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/vk77-busy-song" "$work/busy.mod"
for _ in $(seq "$runs"); do
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" \
    "$build/tools/render/vk77-render" "$work/busy.mod" "$work/out.wav" --seconds "$seconds" --model A500
  read -r wall user sys rss < "$work/time"
  awk -v s="$seconds" -v w="$wall" -v u="$user" -v k="$sys" -v m="$rss" 'BEGIN {
    printf "wall %.2f s (%.0fx real time), cpu %.2f s (%.0fx), peak memory %.0f MB\n", w, s / w, u + k, s / (u + k), m / 1024 }'
done
