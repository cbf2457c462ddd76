#!/usr/bin/env bash
# Fails when a source file includes a layer above its own, or when JUCE is
# included outside the plug-in shell. Layers, top to bottom; a folder may
# include its own layer and those below it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../source"

declare -A rank=([plugin]=9 [editor]=9 [document]=8 [formats]=7 [samples]=6
                 [engine]=5 [synth]=4 [chip]=3 [song]=2 [json]=1)
shell='^(plugin|editor)$'
status=0

for dir in */; do
  dir=${dir%/}
  if [ -z "${rank[$dir]:-}" ]; then
    echo "source/$dir: a folder with no place among the layers"; status=1; continue
  fi
  while IFS=: read -r file line text; do
    if [[ $text =~ \#include[[:space:]]*[\<\"](juce_|JuceHeader) ]]; then
      [[ $dir =~ $shell ]] || { echo "source/$file:$line: JUCE outside the plug-in shell"; status=1; }
      continue
    fi
    [[ $text =~ \#include[[:space:]]*\"([a-z]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    if [ -z "${rank[$target]:-}" ]; then
      echo "source/$file:$line: includes from unknown folder $target"; status=1
    elif [ "${rank[$target]}" -gt "${rank[$dir]}" ]; then
      echo "source/$file:$line: $dir includes $target, a layer above it"; status=1
    fi
  done < <(grep -n -H -E '^[[:space:]]*#[[:space:]]*include' -r "$dir" --include='*.h' --include='*.cpp' || true)
done
exit $status
