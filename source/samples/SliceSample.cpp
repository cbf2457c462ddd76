/*
 * Turns one slice of a slot into a sample of its own and finds slots for such samples. sliceSample
 * bounds the slice by consecutive derived starts and cuts both planes through slicePlane.
 * slotHolding looks for a slot with identical bytes, and slotsForSlices hands out the lowest free
 * slots, one per slice. The song is only read here.
 */
#include "samples/SliceSample.h"

#include <algorithm>

namespace vk77 {

namespace {

constexpr size_t kNameStemChars = 19;  // the slot name's share of a 22-character name

std::string sliceName(const std::string& slotName, int index) {
    std::string stem = slotName.substr(0, kNameStemChars);
    // Trailing spaces go; an all-space stem becomes empty, since npos + 1 wraps to 0.
    stem.erase(stem.find_last_not_of(' ') + 1);
    if (stem.empty()) stem = "slice";
    static const char kHex[] = "0123456789ABCDEF";
    // Two hex digits of index + 1: index 0 gives .01 and index 15 gives .10.
    const int number = (index + 1) & 0xFF;
    return stem + "." + kHex[number >> 4] + kHex[number & 15];
}

std::vector<int8_t> slicePlane(const std::vector<int8_t>& plane, int32_t begin, int32_t end) {
    // Two leading zero bytes plus the slice, rounded up to even and capped: a 255-byte slice gives
    // 257, then 258, and the last byte stays zero.
    const auto bytes = size_t(end - begin) + 2;
    std::vector<int8_t> out(std::min(bytes + bytes % 2, size_t(kMaxSampleLength)), 0);
    std::copy_n(plane.begin() + begin, std::min(size_t(end - begin), out.size() - 2), out.begin() + 2);
    return out;
}

}  // namespace

SlotSample sliceSample(const SlotSample& slot, const SliceSet& set, int index) {
    const auto length = int32_t(slot.data.size());
    const auto startOf = [&](int i) { return std::clamp(set.starts[size_t(i)], 0, length); };
    const int32_t begin = startOf(index);
    // The last slice runs to the sample's end; an earlier one ends where the next starts, never
    // before its own begin.
    const int32_t end = index + 1 < set.startCount ? std::max(startOf(index + 1), begin) : length;

    SlotSample s;
    s.data = slicePlane(slot.data, begin, end);
    if (hasLowPart(slot.low)) {
        std::vector<int8_t> low = slot.low;
        // Padding or trimming the low plane to the 8-bit length cuts both planes at the same
        // offsets.
        low.resize(slot.data.size(), 0);
        s.low = slicePlane(low, begin, end);
        // A slice that covers only silent low bytes becomes an 8-bit sample.
        if (!hasLowPart(s.low)) s.low.clear();
    }
    s.header.name = sliceName(slot.header.name, index);
    s.header.length = int32_t(s.data.size());
    s.header.finetune = slot.header.finetune;
    s.header.volume = slot.header.volume;
    return s;
}

int slotHolding(const Module& song, int source, const SlotSample& sample) {
    const auto length = int32_t(sample.data.size());
    for (int slot = 0; slot < kSlots; ++slot) {
        if (slot == source || song.samples[size_t(slot)].length != length) continue;
        const auto first = song.chip.begin() + ptrdiff_t(slotAddress(slot));
        // The header length is checked first, so only same-sized slots have their chip bytes
        // compared, and the first match in slot order wins.
        if (!std::equal(sample.data.begin(), sample.data.end(), first)) continue;
        const auto lowFirst = song.chipLo.begin() + ptrdiff_t(slotAddress(slot));
        // Without a low plane the candidate matches only when its own low bytes are all zero over
        // the length.
        const bool sameLow = sample.low.empty()
                                 ? std::all_of(lowFirst, lowFirst + length, [](int8_t b) { return b == 0; })
                                 : std::equal(sample.low.begin(), sample.low.end(), lowFirst);
        if (sameLow) return slot;
    }
    return -1;
}

std::vector<int> freeSlots(const Module& song, int source) {
    std::vector<int> slots;
    for (int slot = 0; slot < kSlots; ++slot)
        if (slot != source && song.samples[size_t(slot)].length == 0 && !song.synths[size_t(slot)].active)
            slots.push_back(slot);
    return slots;
}

std::string slotsForSlices(const Module& song, int source, std::vector<int>& slots) {
    // Cleared first, so `slots` is empty whenever a message is returned.
    slots.clear();
    const int slices = song.slices[size_t(source)].startCount;
    if (slices < 2) return "needs at least two slices";
    std::vector<int> free = freeSlots(song, source);
    if (int(free.size()) < slices)
        return "needs " + std::to_string(slices) + " free sample slots (" + std::to_string(free.size()) +
               " free)";
    // The lowest free slots are taken: 3 slices with free slots 2, 5, 9 and 12 go to 2, 5 and 9.
    free.resize(size_t(slices));
    slots = std::move(free);
    return "";
}

}  // namespace vk77
