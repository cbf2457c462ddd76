#!/usr/bin/env bash
# Prints the JUCE tree the build uses: the fetched JUCE source with the
# patches in patches/juce applied, making it first if need be.
#
# The fetched tree is shared by every checkout on the machine and is never
# changed. Each set of patches gets its own copy, named after a hash of the
# patches, so a checkout with other patches keeps building from its own tree.
# The copy is patched in a scratch folder and renamed into place, so a build
# never sees a half-patched tree.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${VK77_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor77}

pristine=$(readlink -f "$cache/juce" || true)
if [ -z "$pristine" ] || [ ! -f "$pristine/CMakeLists.txt" ]; then
  echo "patch-juce: no JUCE tree at $cache/juce: run scripts/setup.sh first" >&2
  exit 1
fi

shopt -s nullglob
patches=("$here"/patches/juce/*.patch)
if [ ${#patches[@]} -eq 0 ]; then
  echo "$pristine"
  exit 0
fi

key=$(for p in "${patches[@]}"; do sha256sum < "$p"; done | sha256sum | cut -c1-12)
tree="$cache/patched/$(basename "$pristine")-$key"
if [ ! -f "$tree/.vk77-patched" ]; then
  echo "patch-juce: applying patches/juce to a copy of $(basename "$pristine")" >&2
  mkdir -p "$cache/patched"
  scratch=$(mktemp -d "$cache/patched/.scratch-XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  cp -a "$pristine/." "$scratch/"
  for p in "${patches[@]}"; do
    if ! patch -s -p1 -d "$scratch" < "$p"; then
      echo "patch-juce: $(basename "$p") does not apply to $pristine" >&2
      exit 1
    fi
  done
  touch "$scratch/.vk77-patched"
  # A second checkout may have finished the same tree meanwhile; its tree is
  # identical, so losing the race is fine.
  mv -T "$scratch" "$tree" 2>/dev/null || true
  if [ ! -f "$tree/.vk77-patched" ]; then
    echo "patch-juce: could not make $tree" >&2
    exit 1
  fi
fi
echo "$tree"
