/*
 * Rebuilds a MOD image of any channel layout as a four-track one. The header up to the tag is
 * copied with its order list remapped, and a tag is chosen by pickedTag. Each pattern is then
 * rewritten cell by cell from the picked channels with the source's effect quirks repaired.
 * Finally the sample data after the stored patterns is appended unchanged. validPick checks the
 * channel numbers before any cell offset is computed from them.
 */
#include "formats/ChannelPick.h"

#include <algorithm>
#include <cstring>

#include "formats/ModFormat.h"
#include "formats/ModLayout.h"
#include "formats/ModReader.h"

namespace vk77 {

namespace {

using namespace modfile;

// The four-track tag the rebuilt image carries, which also tells loadMod
// which quirks the cells still have.
std::string pickedTag(const ModLayout& layout) {
    // More than 64 patterns takes "M!K!". Paired layouts take "M.K.", and EXO4 and FLT4 both
    // become "FLT4". NoiseTracker tags stay as they were, and everything else becomes "M.K.".
    if (layout.patternCount > 64) return "M!K!";
    if (layout.paired) return "M.K.";
    if (layout.tag == "EXO4" || layout.tag == "FLT4") return "FLT4";
    if (modTag(layout.tag).group == ModGroup::NoiseTracker) return layout.tag;
    return "M.K.";
}

bool isZero(const uint8_t* cell) {
    return (cell[0] | cell[1] | cell[2] | cell[3]) == 0;
}

}  // namespace

bool validPick(const ChannelPick& pick, int channels) {
    for (const ChannelPick::Track& t : pick.tracks) {
        // A channel of -1 passes this bound. A second channel with no first one, or one equal to
        // the first, is refused.
        if (t.a >= channels || t.b >= channels) return false;
        if (t.b >= 0 && (t.a < 0 || t.a == t.b)) return false;
    }
    return true;
}

std::string pickChannels(const uint8_t* data, size_t size, const ChannelPick& pick, std::vector<uint8_t>& out,
                         int* conflicts) {
    const ModLayout layout = modLayout(data, size);
    if (!layout.error.empty()) return layout.error;
    if (!validPick(pick, layout.channels)) return "bad channel pick";

    out.assign(data, data + kTagOffset);
    for (size_t k = 0; k < kMaxOrders; ++k) {
        uint8_t& order = out[kOrdersOffset + k];
        if (layout.paired) order /= 2;  // entries counted 4-channel blocks
        // Any entry still past the pattern count falls back to pattern 0, so the image never
        // orders a pattern it lacks.
        if (order >= layout.patternCount) order = 0;
    }
    const std::string tag = pickedTag(layout);
    out.insert(out.end(), tag.begin(), tag.end());

    // Repaired here, so whatever tag the image carries reads the cells as written.
    const ModGroup quirks = layout.paired ? ModGroup::StarTrekker : modTag(layout.tag).group;
    int busyTwice = 0;
    out.resize(kPatternsOffset + size_t(layout.patternCount) * kPatternBytes);
    uint8_t* cell = out.data() + kPatternsOffset;
    for (int p = 0; p < layout.patternCount; ++p) {
        for (int row = 0; row < kRows; ++row) {
            for (const ChannelPick::Track& t : pick.tracks) {
                const uint8_t* a = t.a < 0 ? nullptr : data + modCellOffset(layout, p, row, t.a);
                const uint8_t* b = t.b < 0 ? nullptr : data + modCellOffset(layout, p, row, t.b);
                // The first channel wins unless it is empty and a second exists. E.g. an empty
                // first channel beside a note in the second takes the note; when both are busy the
                // first is kept and a conflict is counted.
                const uint8_t* chosen = a != nullptr && (b == nullptr || !isZero(a)) ? a : b;
                if (a != nullptr && b != nullptr && !isZero(a) && !isZero(b)) ++busyTwice;
                // A track with no channels writes an empty cell.
                Note note = chosen == nullptr ? Note{} : unpackCell(chosen);
                repairEffect(note, quirks);
                packCell(note, cell);
                cell += kCellBytes;
            }
        }
    }
    // Sample data begins after the stored patterns. A paired layout stores kPatternBytes per
    // pattern; others store kRows x cell bytes x channels.
    const uint64_t samplesAt =
        layout.patternOffset +
        uint64_t(layout.storedPatterns) *
            (layout.paired ? kPatternBytes : uint64_t(kRows) * kCellBytes * uint64_t(layout.channels));
    // A file that ends within its patterns gets no sample data appended.
    if (samplesAt < size) out.insert(out.end(), data + samplesAt, data + size);
    if (conflicts != nullptr) *conflicts = busyTwice;
    return "";
}

}  // namespace vk77
