/*
 * Applies one command to a song. applyCommand hands the record to Applier through std::visit, and
 * each overload range-checks or clamps its fields before it writes the Module. Edits that name an
 * invalid slot, pattern, row or track are ignored, and live requests and commits do nothing.
 * payloadsOf lists the byte vectors that a record points to.
 */
#include "song/Command.h"

#include <algorithm>
#include <cstring>

#include "song/PeriodTables.h"

namespace vk77 {

namespace {

bool validSlot(int slot) {
    return slot >= 0 && slot < kSlots;
}

void setHeader(SampleHdr& h, const HeaderFields& f) {
    h.length = std::clamp(f.length, 0, kMaxSampleLength);
    h.loopStart = std::clamp(f.loopStart, 0, kMaxSampleLength);
    // A loop is never shorter than two bytes.
    h.loopLength = std::clamp(f.loopLength, 2, int32_t(kSlotRegion));
    // Only the low four bits are kept: -1 becomes 15.
    h.finetune = int8_t(f.finetune & 15);
    h.volume = uint8_t(std::clamp(f.volume, 0, kFullVolume));
}

// Copies at most one region of `from` into `plane`'s region and zeroes the rest.
void fillRegion(std::vector<int8_t>& plane, uint32_t region, const Bytes* from, size_t limit) {
    // A null payload copies nothing, so the whole region is zeroed.
    const size_t n = from ? std::min({from->size(), limit, size_t(kSlotRegion)}) : 0;
    if (n > 0) std::memcpy(plane.data() + region, from->data(), n);
    // Zeroing past the copied bytes stops a shorter sample from leaving the previous one's tail in
    // the region.
    std::memset(plane.data() + region + n, 0, kSlotRegion - n);
}

struct Applier {
    Module& song;

    void operator()(const CellEdit& e) const {
        // Out-of-range coordinates drop the edit, whereas an order's pattern and the length and
        // count edits are clamped.
        if (e.pattern >= 0 && e.pattern < kMaxPatterns && e.row >= 0 && e.row < kRows && e.track >= 0 &&
            e.track < kTracks) {
            song.patterns[size_t(cellIndex(e.pattern, e.row, e.track))] = e.note;
        }
    }
    void operator()(const OrderEdit& e) const {
        if (e.position >= 0 && e.position < kMaxOrders) {
            song.orders[size_t(e.position)] = uint8_t(std::clamp(e.pattern, 0, kMaxPatterns - 1));
        }
    }
    void operator()(const SongLengthEdit& e) const {
        song.songLength = uint16_t(std::clamp(e.length, 1, kMaxOrders));
    }
    void operator()(const PatternCountEdit& e) const {
        song.numPatterns = std::clamp(e.count, 1, kMaxPatterns);
    }
    void operator()(const SampleHeaderEdit& e) const {
        if (validSlot(e.slot)) setHeader(song.samples[size_t(e.slot)], e.header);
    }
    void operator()(const SampleDataEdit& e) const {
        if (!validSlot(e.slot)) return;
        setHeader(song.samples[size_t(e.slot)], e.header);
        const uint32_t region = slotAddress(e.slot);
        // The low plane below is limited to the 8-bit payload's size: 1000 bytes with a 5000-byte
        // low plane copy 1000 low bytes, and with no 8-bit bytes the low plane is zeroed entirely.
        fillRegion(song.chip, region, e.bytes, kSlotRegion);
        // The low plane completes 8-bit bytes; past them it would only be noise.
        fillRegion(song.chipLo, region, e.bytesLo, e.bytes ? e.bytes->size() : 0);
    }
    void operator()(const SlicesEdit& e) const {
        if (!validSlot(e.slot)) return;
        SliceSet& s = song.slices[size_t(e.slot)];
        // A negative index carries the header; the counts are clamped to 0..kMaxSlices and the
        // entries are left as they are.
        if (e.index < 0) {
            s.markCount = int16_t(std::clamp(e.markCount, 0, kMaxSlices));
            s.startCount = int16_t(std::clamp(e.startCount, 0, kMaxSlices));
            s.period = int16_t(std::clamp(e.period, kPeriodFloor, kPeriodCeiling));
            s.grid = (e.flags & kSliceGrid) != 0;
            s.zero = (e.flags & kSliceZero) != 0;
            s.gate = (e.flags & kSliceGate) != 0;
        } else if (e.index < kMaxSlices) {
            s.marks[size_t(e.index)] = e.mark;
            s.starts[size_t(e.index)] = std::max(e.start, 0);
        }
    }
    void operator()(const SliceKeysEdit& e) const {
        // An invalid slot turns the slice keys off with -1.
        song.sliceKeys = int8_t(validSlot(e.slot) ? e.slot : -1);
    }
    void operator()(const SynthEdit& e) const {
        if (!validSlot(e.slot)) return;
        SynthIns decoded;
        if (e.bytes == nullptr || !synthFromBytes(e.bytes->data(), e.bytes->size(), decoded))
            decoded = SynthIns{};
        song.synths[size_t(e.slot)] = decoded;
    }
    // Live requests: the engine's business, not the song's.
    void operator()(const CursorRequest&) const {}
    void operator()(const TransportRequest&) const {}
    void operator()(const JamRequest&) const {}
    void operator()(const LaunchRequest&) const {}
    void operator()(const Commit&) const {}
};

}  // namespace

HeaderFields headerFields(const SampleHdr& hdr) {
    return HeaderFields{hdr.length, hdr.loopStart, hdr.loopLength, hdr.finetune, hdr.volume};
}

std::array<Bytes*, 2> payloadsOf(const Command& c) {
    // Only sample data carries two planes; a synth edit has one payload, and other kinds have
    // none.
    if (const auto* data = c.get<SampleDataEdit>()) return {data->bytes, data->bytesLo};
    if (const auto* synth = c.get<SynthEdit>()) return {synth->bytes, nullptr};
    return {nullptr, nullptr};
}

void applyCommand(Module& song, const Command& c) {
    std::visit(Applier{song}, c.body);
}

}  // namespace vk77
