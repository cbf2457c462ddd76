#!/usr/bin/env bash
# A song blob with a synth slot, written by vk77-doc and rendered by
# vk77-render: it sounds, and not as the same song with the instrument
# rendered into a plain sample (the blob's instrument plays through its voice).
set -euo pipefail
doc=$1
render=$2
dir=$3
mkdir -p "$dir"
note='{"type":"cell","pattern":0,"row":0,"track":0,"note":"C-2","sample":1}'
preset='{"type":"synth","slot":1,"action":"preset","preset":0}'
echo "[$preset,$note]" | "$doc" --song-out "$dir/live.blob" - >/dev/null
echo "[$preset,$note,{\"type\":\"synth\",\"slot\":1,\"action\":\"render\"}]" |
    "$doc" --song-out "$dir/rendered.blob" - >/dev/null
"$render" "$dir/live.blob" "$dir/live.wav" --seconds 1
"$render" "$dir/rendered.blob" "$dir/rendered.wav" --seconds 1
# Past the 44-byte header, the live render holds plenty of non-zero bytes.
loud=$(tail -c +45 "$dir/live.wav" | tr -d '\000' | wc -c)
if [ "$loud" -lt 20000 ]; then
    echo "the synth blob renders almost silent ($loud non-zero bytes)"
    exit 1
fi
if cmp -s "$dir/live.wav" "$dir/rendered.wav"; then
    echo "the synth slot played its rendered sample, not its voice"
    exit 1
fi
echo "synth blob rendered through its voice"
