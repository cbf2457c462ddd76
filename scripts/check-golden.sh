#!/usr/bin/env bash
# Plays the demo song and the effect songs through vk77-render and compares
# what comes out with the expectations in tests/golden: the per-tick traces
# (`traces`) or the checksums of short renders in every board setting
# (`renders`). With VK77_REGENERATE_GOLDEN=1 it stores what it got instead;
# look at (listen to) what changed before committing that.
#   check-golden.sh traces|renders RENDER DEMO EFFECT_SONGS EXPECTED_DIR WORK_DIR
set -euo pipefail
kind=$1 render=$2 demo=$3 effect_songs=$4 expected=$5 work=$6
regenerate=${VK77_REGENERATE_GOLDEN:-0}
trace_seconds=5  # long songs are traced this far; the effect songs end sooner
status=0

rm -rf "$work"
mkdir -p "$work/songs"
"$demo" "$work/songs/demo.mod"
"$effect_songs" "$work/songs"

check_traces() {
  mkdir -p "$expected/traces"
  for song in "$work"/songs/*.mod; do
    local name stored
    name=$(basename "$song" .mod)
    stored=$expected/traces/$name.trace
    "$render" --trace "$song" --seconds "$trace_seconds" >"$work/$name.trace"
    if cmp -s "$stored" "$work/$name.trace"; then
      continue
    elif [ "$regenerate" = 1 ]; then
      cp "$work/$name.trace" "$stored"
      echo "stored a new trace of $name: review it with git diff before committing"
    elif [ ! -f "$stored" ]; then
      echo "$name: no stored trace; make one with VK77_REGENERATE_GOLDEN=1"
      status=1
    else
      echo "$name: the trace differs from the stored one (pos row tick voice period volume slot):"
      diff -u "$stored" "$work/$name.trace" | head -n 40 || true
      status=1
    fi
  done
}

# renders.txt: one render a line, `name song checksum options...`; the
# checksum is the SHA-256 of the float WAV that vk77-render writes.
check_renders() {
  local table=$expected/renders.txt updated=$work/renders.txt
  : >"$updated"
  while IFS= read -r line; do
    if [[ -z $line || $line == \#* ]]; then
      echo "$line" >>"$updated"
      continue
    fi
    local name song sum options wav got
    read -r name song sum options <<<"$line"
    wav=$work/$name.wav
    # shellcheck disable=SC2086  # the options are words
    "$render" "$work/songs/$song.mod" "$wav" --float $options
    got=$(sha256sum "$wav" | cut -d' ' -f1)
    printf '%-24s %-10s %s%s\n' "$name" "$song" "$got" "${options:+ $options}" >>"$updated"
    if [ "$got" = "$sum" ]; then
      rm "$wav"
    elif [ "$regenerate" = 1 ]; then
      echo "$name: new checksum; listen to $wav before committing"
    else
      echo "$name: the render differs from the stored checksum; listen to $wav"
      status=1
    fi
  done <"$table"
  if [ "$regenerate" = 1 ] && ! cmp -s "$table" "$updated"; then cp "$updated" "$table"; fi
}

case $kind in
  traces) check_traces ;;
  renders) check_renders ;;
  *) echo "check-golden.sh: unknown kind $kind" >&2; exit 2 ;;
esac
exit $status
