#include "formats/ModReader.h"

#include <algorithm>
#include <cstring>

#include "formats/ModFormat.h"
#include "formats/ModLayout.h"
#include "json/Json.h"

namespace vk77 {

namespace {

using namespace modfile;

constexpr size_t kSmallestMod = kPatternsOffset + kPatternBytes;  // one pattern, no sample data
constexpr int32_t kLoopLimit = 131071;                            // bytes into a slot's region

std::string fieldName(const uint8_t* field, size_t bytes) {
    std::string name;
    for (size_t k = 0; k < bytes && field[k] != 0; ++k)
        name += field[k] < 32 || field[k] > 126 ? ' ' : char(field[k]);
    return name;
}

SampleHdr readHeader(const uint8_t* h) {
    SampleHdr hdr;
    hdr.name = fieldName(h, kSlotNameBytes);
    hdr.length = readWord(h + kLengthField) * 2;
    hdr.finetune = int8_t(h[kFinetuneField] & 0x0F);
    hdr.volume = h[kVolumeField];
    const int32_t loopWords = readWord(h + kLoopLengthField);
    const int32_t startWords = readWord(h + kLoopStartField);
    hdr.loopStart = startWords * 2;
    hdr.loopLength = loopWords * 2;
    // Some trackers stored the loop start in bytes; read it so when only that fits.
    if (loopWords >= 2 && hdr.loopStart + hdr.loopLength > hdr.length &&
        startWords + hdr.loopLength <= hdr.length)
        hdr.loopStart = startWords & ~1;
    return hdr;
}

// Keeps the model's loop invariants and ProTracker's idle-loop silence.
void repairSlot(SampleHdr& hdr, int8_t* region) {
    hdr.volume = std::min<uint8_t>(hdr.volume, 64);
    hdr.loopLength = std::max(hdr.loopLength, 2);
    if (hdr.loopStart >= kLoopLimit || hdr.loopStart + hdr.loopLength >= kLoopLimit) {
        hdr.loopStart = 0;
        hdr.loopLength = 2;
    }
    if (hdr.length <= 0) return;
    if (hdr.loopLength > 2) {
        hdr.length = std::max(hdr.length, hdr.loopStart + hdr.loopLength);
    } else if (hdr.loopStart == 0 && hdr.length >= 2) {
        region[0] = region[1] = 0;
    }
}

}  // namespace

void repairEffect(Note& n, ModGroup group) {
    if (group == ModGroup::StarTrekker) {
        // StarTrekker's Fxx sets only the speed, and it has no extended commands.
        if (n.cmd == 15 && n.param >= 32) n.param = 31;
        if (n.cmd == 14) n.cmd = n.param = 0;
    } else if (group == ModGroup::NoiseTracker) {
        // NoiseTracker breaks to row 0 whatever the parameter, ignores F00, and
        // never had E8x or EFx, which ProTracker would play as something else.
        if (n.cmd == 13) n.param = 0;
        if (n.cmd == 15 && n.param == 0) n.cmd = 0;
        if (n.cmd == 14 && (n.param >> 4 == 8 || n.param >> 4 == 15)) n.cmd = n.param = 0;
    }
}

std::string loadMod(const uint8_t* data, size_t size, Module& song) {
    if (size < kSmallestMod) return "file too small for a 31-sample MOD";
    const std::string tag(reinterpret_cast<const char*>(data + kTagOffset), kTagBytes);
    const ModGroup group = modTag(tag).group;
    if (group == ModGroup::None) return "unsupported module ID '" + tag + "' (needs the channel picker)";

    clearSong(song);
    song.tag = tag;
    song.name = fieldName(data, kNameBytes);
    for (int s = 0; s < kSlots; ++s) song.samples[s] = readHeader(data + slotHeaderOffset(s));

    int songLength = data[kSongLengthOffset];
    if (songLength == 129 && group == ModGroup::ProTracker) songLength = 127;
    if (songLength < 1 || songLength > kMaxOrders) return "bad song length";
    song.songLength = uint16_t(songLength);

    std::copy_n(data + kOrdersOffset, kMaxOrders, song.orders.begin());
    song.numPatterns = 1 + *std::max_element(song.orders.begin(), song.orders.end());
    if (song.numPatterns > kMaxPatterns) return "more than 100 patterns";
    size_t at = kPatternsOffset + size_t(song.numPatterns) * kPatternBytes;
    if (size < at) return "truncated pattern data";

    for (int c = 0; c < song.numPatterns * kCellsPerPattern; ++c)
        song.patterns[size_t(c)] = unpackCell(data + kPatternsOffset + size_t(c) * kCellBytes);
    for (Note& n : song.patterns) repairEffect(n, group);

    // A file that ends early leaves the missing sample data silent.
    for (int s = 0; s < kSlots; ++s) {
        SampleHdr& hdr = song.samples[s];
        int8_t* region = song.chip.data() + slotAddress(s);
        const size_t taken = std::min(size_t(hdr.length), size - at);
        std::memcpy(region, data + at, taken);
        at += taken;
        repairSlot(hdr, region);
    }
    return "";
}

std::string modName(std::string_view text, size_t maxChars) {
    std::string name;
    for (size_t at = 0; at < text.size() && name.size() < maxChars;) {
        const auto c = uint8_t(text[at]);
        name += c >= 32 && c <= 126 ? char(c) : '?';
        at += std::max<size_t>(utf8SequenceLength(text, at), 1);
    }
    return name;
}

}  // namespace vk77
