#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each in turn.
#   scripts/fuzz.sh [seconds per target] [json|mod|synth|ahx|state|sample|foreign|convert|pick|clip|probe|paste ...]
# VK77_FUZZ_BUILD sets the build directory, VK77_FUZZ_JOBS the build's parallelism.
# Corpora grow under the build directory; crashing inputs land in its crashes/ folder.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(json mod synth ahx state sample foreign convert pick clip probe paste)
build=${VK77_FUZZ_BUILD:-$here/build-fuzz}
jobs=${VK77_FUZZ_JOBS:-2}

# shellcheck source=scripts/packages.sh
. "$here/scripts/packages.sh"
ensure_packages fuzz clang libclang-rt-14-dev cmake ninja-build

# Warnings are clang's, not the ones the normal build is kept clean for.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVK77_FUZZ=ON -DVK77_WITH_PLUGIN=OFF -DVK77_WITH_TESTS=OFF -DVK77_WITH_BENCH=OFF -DVK77_WERROR=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/vk77-fuzz-}"

# Seeds: a few JSON texts, the smallest MOD and any MODs Debian's tecnoballz-data ships,
# the instrument files of Debian's hivelytracker with two tiny songs, a song blob carrying
# every chunk, the XM and S3M songs of Debian's bomberclone-data and pachi-data with a small
# IT (behind a channel pick for the conversion), multi-channel images behind a channel pick,
# and clipboard texts; the probe takes the modules of both.
seed() {
  local corpus=$build/corpus/$1
  mkdir -p "$corpus"
  [ -n "$(ls -A "$corpus")" ] && return 0
  case $1 in
    json)
      printf '{"type":"cell","pattern":3,"row":12,"track":1,"cell":[24,1,12,64]}' > "$corpus/cell"
      printf '[1,-2.5e3,true,false,null,"a\\u00e9\\ud83d\\ude00\\n"]' > "$corpus/array"
      printf '{"a":{"b":[{}]},"a":"x"}' > "$corpus/nested" ;;
    mod)
      { head -c 950 /dev/zero; printf '\001\177'; head -c 128 /dev/zero; printf 'M.K.'; head -c 1024 /dev/zero; } > "$corpus/smallest"
      find /usr/share/games/tecnoballz -name '*.mod' -exec cp {} "$corpus/" \; 2>/dev/null || true ;;
    synth)
      printf '\100\003\001\100\001\100\001\001\100\000\000\000\000\000\000\000\000\000\000\000\001\000' > "$corpus/default" ;;
    ahx)
      find /usr/share/hivelytracker/Instruments -name '*.ins' -exec cp {} "$corpus/" \; 2>/dev/null || true
      local ins='\100\003\001\100\001\100\001\001\100\000\000\000\000\000\000\000\000\000\000\000\001\000'
      printf "THXI$ins" > "$corpus/empty"
      # Songs of one position, one track of one row and one instrument.
      { printf 'THX\000\000\057\000\001\000\000\001\000\001\000'; head -c 11 /dev/zero; printf "$ins"
        printf 'song\000lead\000'; } > "$corpus/song.ahx"
      { printf 'HVL\000\000\057\000\001\000\000\001\000\001\000\000\000'; head -c 8 /dev/zero; printf "\077$ins"
        printf 'song\000pad\000'; } > "$corpus/song.hvl" ;;
    state)
      { head -c 20 /dev/zero; printf '\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\000\002\000\100\000\000\000\001'
        head -c 900 /dev/zero; printf '\001\177'; head -c 128 /dev/zero; printf 'M.K.'; head -c 1024 /dev/zero; printf '\000\000\020\360'
        printf '\000\000\000\000VK77XTRA'
        printf '\001\000\001\000\002\326\000\002\001\000\000\000\002\000\000\000\020\000\000\000VK77SLC1'
        printf '\001\001\000\004\000\000\000\000\000\001\000\013\000\000\000VK77FIN1'
        printf '\001\001\001\026\000\100\003\001\100\001\100\001\001\100\000\000\000\000\000\000\000\000\000\000\000\001\000\033\000\000\000VK77SYN1'
      } > "$corpus/blob"
      find /usr/share/games/tecnoballz -name '*.mod' -exec cp {} "$corpus/" \; 2>/dev/null || true ;;
    foreign)
      { printf 'IMPM'; head -c 28 /dev/zero; printf '\002\000\000\000\000\000\001\000'; head -c 10 /dev/zero
        printf '\006\175'; head -c 140 /dev/zero; printf '\000\377\306\000\000\000\006\000\001\000\000\000\000\000'
        printf '\201\003\074\001\000\000'; } > "$corpus/small.it"
      for f in /usr/share/games/bomberclone/music/*.xm /usr/share/pachi/music/* /usr/share/games/tecnoballz/musics/area1-game2.mod; do
        [ -f "$f" ] && cp "$f" "$corpus/"
      done ;;
    probe)
      seed foreign
      seed pick
      cp "$build"/corpus/foreign/* "$corpus/"
      for f in "$build"/corpus/pick/*; do tail -c +9 "$f" > "$corpus/$(basename "$f")"; done ;;
    paste)
      seed clip
      cp "$build"/corpus/clip/* "$corpus/" ;;
    convert)
      for f in /usr/share/games/bomberclone/music/*.xm /usr/share/pachi/music/* /usr/share/games/tecnoballz/musics/area1-game2.mod; do
        [ -f "$f" ] && { printf '\344'; cat "$f"; } > "$corpus/$(basename "$f")"
      done ;;
    pick)
      { printf '\000\004\001\377\005\377\003\002'; head -c 950 /dev/zero; printf '\001\177'; head -c 128 /dev/zero; printf '6CHN'
        head -c 1536 /dev/zero; } > "$corpus/six"
      { printf '\007\377\001\377\002\377\004\003'; head -c 950 /dev/zero; printf '\003\177\000\002\004'; head -c 125 /dev/zero
        printf 'FLT8'; head -c 6144 /dev/zero; } > "$corpus/paired"
      for f in /usr/share/games/tecnoballz/musics/*.mod; do
        [ -f "$f" ] && { printf '\000\377\001\377\002\377\003\377'; cat "$f"; } > "$corpus/$(basename "$f")"
      done ;;
    clip)
      printf '\000ModPlug Tracker MOD\r\n|C-501...C40|.......D19\r\n|C-531...C..|C-4.....037\r\n' > "$corpus/mod"
      printf '\003ModPlug Tracker IT\n|C-7..v40A06|===.....T7D\n|^^^......S13|PC 01..1....\n' > "$corpus/it"
      printf '\001Schism Tracker S3M\n|D-502a05...|B-631.....X80|E-4..c20Q14\n' > "$corpus/s3m" ;;
  esac
}

mkdir -p "$build/crashes"
for t in "${targets[@]}"; do
  seed "$t"
  max_len=4096
  case $t in mod | state | foreign | convert | pick | probe) max_len=262144 ;; esac
  echo "fuzz: $t for ${seconds}s"
  "$build/fuzz/vk77-fuzz-$t" "$build/corpus/$t" -max_total_time="$seconds" -max_len="$max_len" \
    -rss_limit_mb=4096 -artifact_prefix="$build/crashes/$t-" -print_final_stats=1 2>&1 | tail -n 25
done
