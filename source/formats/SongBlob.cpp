#include "formats/SongBlob.h"

#include <algorithm>
#include <initializer_list>
#include <span>
#include <string_view>

#include "formats/ChannelPick.h"
#include "formats/ModFormat.h"
#include "formats/ModLayout.h"
#include "formats/ModReader.h"
#include "formats/ModWriter.h"
#include "formats/PtSafe.h"
#include "samples/Slicing.h"

namespace vk77 {

namespace {

using ByteSpan = std::span<const uint8_t>;

constexpr char kDamaged[] = "damaged Velkor '77 state";
constexpr char kNewer[] = "Velkor '77 state from a newer version";

constexpr std::string_view kExtraTag = "VK77XTRA";
constexpr std::string_view kSlicesTag = "VK77SLC1";
constexpr std::string_view kLowTag = "VK77FIN1";
constexpr std::string_view kSynthTag = "VK77SYN1";
constexpr size_t kTagBytes = 8;
constexpr size_t kFrameBytes = 4 + kTagBytes;  // the payload length, then the tag
constexpr size_t kExtraEntryBytes = 1 + modfile::kPatternBytes;
constexpr uint8_t kChunkVersion = 1;
constexpr uint8_t kNoSliceKeys = 255;
constexpr size_t kSliceEntryBytes = 5;  // before the markers
constexpr int kLowestSlicePeriod = 113, kHighestSlicePeriod = 856;

uint32_t readLe(const uint8_t* p, size_t bytes) {
    uint32_t value = 0;
    for (size_t k = 0; k < bytes; ++k) value |= uint32_t(p[k]) << (8 * k);
    return value;
}

void putLe(std::vector<uint8_t>& out, uint32_t value, size_t bytes) {
    for (size_t k = 0; k < bytes; ++k) out.push_back(uint8_t(value >> (8 * k)));
}

void closeChunk(std::vector<uint8_t>& blob, size_t payloadStart, std::string_view tag) {
    putLe(blob, uint32_t(blob.size() - payloadStart), 4);
    blob.insert(blob.end(), tag.begin(), tag.end());
}

// The per-slot chunks: version, `head`, an entry count, then the entries of the
// slots `wanted` picks, each opening with its slot. Left out when no slot is
// wanted, unless `keepEmpty`.
template <typename Wanted, typename WriteEntry>
void appendSlotChunk(std::vector<uint8_t>& blob, std::string_view tag, std::initializer_list<uint8_t> head,
                     bool keepEmpty, Wanted wanted, WriteEntry writeEntry) {
    const size_t start = blob.size();
    blob.push_back(kChunkVersion);
    blob.insert(blob.end(), head);
    const size_t countAt = blob.size();
    blob.push_back(0);
    for (int s = 0; s < kSlots; ++s) {
        if (!wanted(s)) continue;
        ++blob[countAt];
        blob.push_back(uint8_t(s));
        writeEntry(s, blob);
    }
    if (blob[countAt] == 0 && !keepEmpty)
        blob.resize(start);
    else
        closeChunk(blob, start, tag);
}

bool isDefaultSlices(const SliceSet& set) {
    return set.markCount == 0 && set.grid && set.zero && set.gate && set.period == SliceSet{}.period;
}

void writeExtraPatterns(const Module& song, std::vector<uint8_t>& blob) {
    for (const int p : unorderedPatterns(song)) {
        blob.push_back(uint8_t(p));
        const size_t at = blob.size();
        blob.resize(at + modfile::kPatternBytes);
        for (int c = 0; c < kCellsPerPattern; ++c)
            modfile::packCell(song.patterns[size_t(cellIndex(p, 0, 0) + c)],
                              blob.data() + at + size_t(c) * modfile::kCellBytes);
    }
}

void writeSliceEntry(const SliceSet& set, std::vector<uint8_t>& out) {
    out.push_back(uint8_t((set.grid ? 1 : 0) | (set.zero ? 2 : 0) | (set.gate ? 0 : 4)));
    putLe(out, uint32_t(set.period), 2);
    const int marks = std::clamp(int(set.markCount), 0, kMaxSlices);
    out.push_back(uint8_t(marks));
    for (int k = 0; k < marks; ++k) putLe(out, uint32_t(set.marks[size_t(k)]), 4);
}

void writeLowPlane(const Module& song, int slot, std::vector<uint8_t>& out) {
    const int32_t length = std::clamp(song.samples[size_t(slot)].length, 0, int32_t(kSlotRegion));
    putLe(out, uint32_t(length), 4);
    const auto first = song.chipLo.begin() + slotAddress(slot);
    out.insert(out.end(), first, first + length);
}

void writeSynth(const SynthIns& ins, std::vector<uint8_t>& out) {
    const std::vector<uint8_t> bytes = synthToBytes(ins);
    putLe(out, uint32_t(bytes.size()), 2);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Every read is guarded by `fits`.
struct PayloadReader {
    ByteSpan rest;

    bool fits(size_t bytes) const { return rest.size() >= bytes; }
    ByteSpan take(size_t bytes) {
        const ByteSpan taken = rest.first(bytes);
        rest = rest.subspan(bytes);
        return taken;
    }
    uint32_t le(size_t bytes) { return readLe(take(bytes).data(), bytes); }
    uint8_t byte() { return take(1)[0]; }
};

struct Chunks {
    ByteSpan image, extra, slices, low, synths;
};

ByteSpan* chunkFor(std::string_view tag, Chunks& chunks) {
    if (tag == kExtraTag) return &chunks.extra;
    if (tag == kSlicesTag) return &chunks.slices;
    if (tag == kLowTag) return &chunks.low;
    if (tag == kSynthTag) return &chunks.synths;
    return nullptr;
}

// Chunks come off the end until XTRA or an unknown tag; what is left is the MOD image.
std::string peelChunks(ByteSpan blob, Chunks& chunks) {
    while (blob.size() >= kFrameBytes) {
        const uint8_t* frame = blob.data() + blob.size() - kFrameBytes;
        const std::string_view tag(reinterpret_cast<const char*>(frame) + 4, kTagBytes);
        ByteSpan* chunk = chunkFor(tag, chunks);
        if (chunk == nullptr) break;
        const bool extra = tag == kExtraTag;
        const uint64_t length = readLe(frame, 4);
        const uint64_t shortest = extra ? 0 : tag == kSlicesTag ? 3 : 2;
        if (length < shortest || length + kFrameBytes > blob.size() || !chunk->empty() ||
            (extra && length % kExtraEntryBytes != 0))
            return kDamaged;
        const size_t payloadAt = blob.size() - kFrameBytes - size_t(length);
        *chunk = blob.subspan(payloadAt, size_t(length));
        blob = blob.first(payloadAt);
        if (extra) break;
    }
    chunks.image = blob;
    return "";
}

// Four-channel images that loadMod refuses (tags it does not know, such as
// FA04, or files holding only the patterns the song plays) are rebuilt as a
// standard image by the channel picker; its own refusal would explain less
// than loadMod's.
std::string loadThroughPicker(ByteSpan image, const std::string& refusal, Module& song) {
    std::vector<uint8_t> rebuilt;
    if (!pickChannels(image.data(), image.size(), ChannelPick{}, rebuilt).empty()) return refusal;
    return loadMod(rebuilt.data(), rebuilt.size(), song);
}

std::string loadImage(ByteSpan image, Module& song) {
    const std::string refusal = loadMod(image.data(), image.size(), song);
    if (refusal.empty()) return refusal;
    const ModLayout layout = modLayout(image.data(), image.size());
    if (!layout.error.empty() || layout.channels != kTracks) return refusal;
    return loadThroughPicker(image, refusal, song);
}

// Unlike a MOD file's cell, all four high bits of the first byte belong to the slot.
Note unpackExtraCell(const uint8_t* b) {
    Note note = modfile::unpackCell(b);
    note.sample = uint8_t((b[0] & 0xF0) | b[2] >> 4);
    return note;
}

std::string readExtraPatterns(ByteSpan payload, Module& song) {
    for (size_t at = 0; at < payload.size(); at += kExtraEntryBytes) {
        const int pattern = payload[at];
        if (pattern < song.numPatterns || pattern >= kMaxPatterns) return kDamaged;
        for (int c = 0; c < kCellsPerPattern; ++c)
            song.patterns[size_t(cellIndex(pattern, 0, 0) + c)] =
                unpackExtraCell(payload.data() + at + 1 + size_t(c) * modfile::kCellBytes);
    }
    return "";
}

// Markers beyond the sample (it may have been shortened outside this program) are dropped.
void keepMarkers(ByteSpan bytes, int32_t length, SliceSet& set) {
    std::vector<int32_t> marks;
    for (size_t at = 0; at < bytes.size(); at += 4) {
        const auto mark = int32_t(readLe(bytes.data() + at, 4));
        if (mark >= 0 && mark < length) marks.push_back(mark);
    }
    std::sort(marks.begin(), marks.end());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    std::copy(marks.begin(), marks.end(), set.marks.begin());
    set.markCount = int16_t(marks.size());
}

std::string readSliceEntry(PayloadReader& in, Module& song) {
    if (!in.fits(kSliceEntryBytes)) return kDamaged;
    const uint8_t slot = in.byte();
    const uint8_t flags = in.byte();
    const auto period = int(in.le(2));
    const uint8_t marks = in.byte();
    if (slot >= kSlots || marks > kMaxSlices || !in.fits(4 * size_t(marks)) || period < kLowestSlicePeriod ||
        period > kHighestSlicePeriod)
        return kDamaged;
    SliceSet set;
    set.grid = (flags & 1) != 0;
    set.zero = (flags & 2) != 0;
    set.gate = (flags & 4) == 0;
    set.period = int16_t(period);
    const int32_t length = song.samples[slot].length;
    keepMarkers(in.take(4 * size_t(marks)), length, set);
    deriveStarts(set, song.chip.data() + slotAddress(slot), length);
    song.slices[slot] = set;
    return "";
}

std::string readSlices(ByteSpan payload, Module& song) {
    PayloadReader in{payload};
    if (in.byte() != kChunkVersion) return kNewer;
    const uint8_t keys = in.byte();
    if (keys >= kSlots && keys != kNoSliceKeys) return kDamaged;
    song.sliceKeys = keys == kNoSliceKeys ? int8_t(-1) : int8_t(keys);
    for (int n = in.byte(); n > 0; --n)
        if (std::string err = readSliceEntry(in, song); !err.empty()) return err;
    if (song.sliceKeys >= 0 && song.slices[size_t(song.sliceKeys)].startCount == 0) song.sliceKeys = -1;
    return "";
}

std::string readLowPlanes(ByteSpan payload, Module& song) {
    PayloadReader in{payload};
    if (in.byte() != kChunkVersion) return kNewer;
    for (int n = in.byte(); n > 0; --n) {
        if (!in.fits(5)) return kDamaged;
        const uint8_t slot = in.byte();
        const uint32_t length = in.le(4);
        if (slot >= kSlots || int64_t(length) != song.samples[slot].length || !in.fits(length))
            return kDamaged;
        const ByteSpan low = in.take(length);
        std::copy(low.begin(), low.end(), song.chipLo.begin() + slotAddress(slot));
    }
    return "";
}

std::string readSynths(ByteSpan payload, Module& song) {
    PayloadReader in{payload};
    if (in.byte() != kChunkVersion) return kNewer;
    for (int n = in.byte(); n > 0; --n) {
        if (!in.fits(3)) return kDamaged;
        const uint8_t slot = in.byte();
        const uint32_t length = in.le(2);
        if (slot >= kSlots || !in.fits(length)) return kDamaged;
        const ByteSpan bytes = in.take(length);
        if (!synthFromBytes(bytes.data(), bytes.size(), song.synths[slot])) return kDamaged;
        // A synth slot plays no sample, so it has nothing to slice.
        song.slices[slot] = SliceSet{};
        if (song.sliceKeys == slot) song.sliceKeys = -1;
    }
    return "";
}

}  // namespace

bool endsInSongChunk(const uint8_t* data, size_t size) {
    if (size < kFrameBytes) return false;
    Chunks chunks;
    const std::string_view tag(reinterpret_cast<const char*>(data) + size - kTagBytes, kTagBytes);
    return chunkFor(tag, chunks) != nullptr;
}

std::vector<uint8_t> songBlob(const Module& song) {
    std::vector<uint8_t> blob = saveMod(song);
    const size_t extraStart = blob.size();
    writeExtraPatterns(song, blob);
    closeChunk(blob, extraStart, kExtraTag);

    const uint8_t keys = song.sliceKeys < 0 ? kNoSliceKeys : uint8_t(song.sliceKeys);
    appendSlotChunk(
        blob, kSlicesTag, {keys}, song.sliceKeys >= 0,
        [&](int s) { return !isDefaultSlices(song.slices[size_t(s)]); },
        [&](int s, std::vector<uint8_t>& out) { writeSliceEntry(song.slices[size_t(s)], out); });
    appendSlotChunk(
        blob, kLowTag, {}, false, [&](int s) { return slotIs14Bit(song, s); },
        [&](int s, std::vector<uint8_t>& out) { writeLowPlane(song, s, out); });
    appendSlotChunk(
        blob, kSynthTag, {}, false, [&](int s) { return song.synths[size_t(s)].active; },
        [&](int s, std::vector<uint8_t>& out) { writeSynth(song.synths[size_t(s)], out); });
    return blob;
}

std::string readSongBlob(const uint8_t* data, size_t size, Module& song) {
    Chunks chunks;
    std::string err = peelChunks(ByteSpan(data, size), chunks);
    if (err.empty()) err = loadImage(chunks.image, song);
    if (err.empty()) err = readExtraPatterns(chunks.extra, song);
    if (err.empty() && !chunks.slices.empty()) err = readSlices(chunks.slices, song);
    if (err.empty() && !chunks.low.empty()) err = readLowPlanes(chunks.low, song);
    if (err.empty() && !chunks.synths.empty()) err = readSynths(chunks.synths, song);
    return err;
}

}  // namespace vk77
