#include "formats/ModLayout.h"

#include <algorithm>

#include "formats/ModFormat.h"

namespace vk77 {

namespace {

constexpr const char* kCompatible = "ProTracker or compatible";
constexpr const char* kMultiChannel = "multi-channel MOD tracker";

struct FixedTag {
    const char* tag;
    ModGroup group;
    const char* tracker;
    int channels;
    bool paired;
};

constexpr FixedTag kFixedTags[] = {
    {"M.K.", ModGroup::ProTracker, kCompatible, 4, false},
    {"M!K!", ModGroup::ProTracker, kCompatible, 4, false},
    {"NSMS", ModGroup::ProTracker, kCompatible, 4, false},
    {"LARD", ModGroup::ProTracker, kCompatible, 4, false},
    {"PATT", ModGroup::ProTracker, kCompatible, 4, false},
    {"4CHN", ModGroup::ProTracker, kCompatible, 4, false},
    {"TDZ4", ModGroup::ProTracker, "TakeTracker", 4, false},
    {"FLT4", ModGroup::StarTrekker, kCompatible, 4, false},
    {"EXO4", ModGroup::StarTrekker, "StarTrekker", 4, false},
    {"N.T.", ModGroup::NoiseTracker, kCompatible, 4, false},
    {"M&K!", ModGroup::NoiseTracker, kCompatible, 4, false},
    {"FEST", ModGroup::NoiseTracker, kCompatible, 4, false},
    {"FLT8", ModGroup::None, "StarTrekker (8 channels)", 8, true},
    {"EXO8", ModGroup::None, "StarTrekker (8 channels)", 8, true},
    {"OKTA", ModGroup::None, "Oktalyzer", 8, false},
    {"OCTA", ModGroup::None, "Oktalyzer", 8, false},
    {"CD81", ModGroup::None, "Octalyser (Atari)", 8, false},
    {"CD61", ModGroup::None, "Octalyser (Atari)", 6, false},
};

bool isDigit(char c, char low) {
    return c >= low && c <= '9';
}

ModTag patternTag(std::string_view t) {
    ModTag info;
    info.known = true;
    if (t.starts_with("FA0") && t[3] >= '4' && t[3] <= '8') {
        info.tracker = "Digital Tracker";
        info.channels = t[3] - '0';
        info.patternOffset = 1088;
    } else if (t.starts_with("TDZ") && isDigit(t[3], '1')) {
        info.tracker = "TakeTracker";
        info.channels = t[3] - '0';
    } else if (t.substr(1) == "CHN" && isDigit(t[0], '1')) {
        info.tracker = kMultiChannel;
        info.channels = t[0] - '0';
    } else if ((t.substr(2) == "CH" || t.substr(2) == "CN") && isDigit(t[0], '1') && isDigit(t[1], '0')) {
        info.tracker = kMultiChannel;
        info.channels = (t[0] - '0') * 10 + (t[1] - '0');
    } else {
        info.known = false;
    }
    return info;
}

// Order entries of 128 and above are ignored: some trackers mark unused positions so.
int patternsReached(const uint8_t* orders, size_t positions) {
    int reached = 0;
    for (size_t k = 0; k < positions; ++k)
        if (orders[k] < 128) reached = std::max(reached, orders[k] + 1);
    return reached;
}

}  // namespace

ModTag modTag(std::string_view tag) {
    if (tag.size() != modfile::kTagBytes) return {};
    for (const FixedTag& f : kFixedTags)
        if (tag == f.tag) return {true, f.group, f.tracker, f.channels, f.paired};
    return patternTag(tag);
}

uint64_t modCellOffset(const ModLayout& layout, int pattern, int row, int channel) {
    using namespace modfile;
    if (layout.paired) {
        const uint64_t block = uint64_t(2 * pattern + (channel >= kTracks ? 1 : 0));
        return layout.patternOffset + block * kPatternBytes +
               uint64_t(row * kTracks + channel % kTracks) * kCellBytes;
    }
    return layout.patternOffset +
           (uint64_t(pattern) * kCellsPerPattern + uint64_t(row) * kTracks) * uint64_t(layout.channels) +
           uint64_t(channel) * kCellBytes;
}

ModLayout modLayout(const uint8_t* data, size_t size) {
    using namespace modfile;
    ModLayout layout;
    if (size < kPatternsOffset) {
        layout.error = "file too small for a 31-sample MOD";
        return layout;
    }
    layout.tag.assign(reinterpret_cast<const char*>(data + kTagOffset), kTagBytes);
    const ModTag tag = modTag(layout.tag);
    layout.tracker = tag.tracker;
    layout.channels = tag.channels;
    layout.paired = tag.paired;
    layout.patternOffset = tag.patternOffset;
    if (!tag.known) {
        layout.error =
            "unsupported module ID '" + layout.tag + "' (XM, S3M and IT come with the Phase 2 picker)";
        return layout;
    }
    if (layout.channels < 1 || layout.channels > 32) {
        layout.error = "bad channel count";
        return layout;
    }
    const uint8_t* orders = data + kOrdersOffset;
    int all = patternsReached(orders, kMaxOrders);
    const int song = patternsReached(orders, std::min<size_t>(data[kSongLengthOffset], kMaxOrders));
    const uint64_t patternBytes =
        layout.paired ? kPatternBytes : uint64_t(kRows) * uint64_t(layout.channels) * kCellBytes;
    if (!layout.paired && song != all) {
        // Some trackers store only the patterns the song plays.
        uint64_t sampleBytes = 0;
        for (int s = 0; s < kSlots; ++s) sampleBytes += uint64_t(headerLength(data, s));
        if (uint64_t(song) * patternBytes + sampleBytes + layout.patternOffset == (size & ~size_t(1)))
            all = song;
    }
    layout.storedPatterns = layout.paired ? all + 1 : all;
    layout.patternCount = layout.paired ? (all + 1) / 2 : all;
    if (layout.patternCount > kMaxPatterns) {
        layout.error = "more than 100 patterns";
    } else if (size < uint64_t(layout.storedPatterns) * patternBytes + layout.patternOffset) {
        layout.error = "file is cut short inside the pattern data";
    }
    return layout;
}

}  // namespace vk77
