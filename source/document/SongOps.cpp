// The order list, the song's length and name, and the slot operations that
// need no sample processing: header edits and clearing a slot.
#include <algorithm>

#include "document/Document.h"
#include "document/Ops.h"
#include "formats/ModReader.h"
#include "json/Json.h"

namespace vk77::ops {

namespace {

// Widths that modName cuts the song's name and a slot's name to.
constexpr size_t kSongNameChars = 20;
constexpr size_t kSampleNameChars = 22;

// Loop fields arrive in bytes and are kept even, as Paula counts words.
int32_t loopField(int value) {
    // A value at or past kMaxSampleLength becomes that limit, and below it bit 0 is cleared, so
    // 1001 becomes 1000 and 7 becomes 6. The one caller keeps negatives out.
    return value >= kMaxSampleLength ? kMaxSampleLength : value & ~1;
}

// Without a loop Paula keeps replaying the first word after the sample ends,
// so that word must be silent.
bool needsSilentStart(const Module& song, int slot, const SampleHdr& hdr) {
    // A sample under 2 bytes has no first word. A loop ending at byte 2 or earlier, such as start
    // 0 and length 2, counts as no loop.
    if (hdr.length < 2 || hdr.loopStart + hdr.loopLength > 2) return false;
    const size_t at = slotAddress(slot);
    // True only when some byte of that word, in the chip data or its low part, is not zero.
    return song.chip[at] != 0 || song.chip[at + 1] != 0 || song.chipLo[at] != 0 || song.chipLo[at + 1] != 0;
}

}  // namespace

// pos may lie past the song's length, so entries beyond the played part can be set too.
std::string order(Document& doc, const Json& op, std::string* delta) {
    const int pos = op.i("pos", -1);
    const int pattern = op.i("pattern", -1);
    if (pos < 0 || pos >= kMaxOrders || pattern < 0 || pattern >= kMaxPatterns) return "bad order";
    Step step;
    doc.setOrder(step, pos, pattern);
    doc.commit(std::move(step), delta);
    return {};
}

std::string songLength(Document& doc, const Json& op, std::string* delta) {
    const int length = op.i("length", 0);
    if (length < 1 || length > kMaxOrders) return "bad length";
    Step step;
    doc.setSongLen(step, length);
    doc.commit(std::move(step), delta);
    return {};
}

std::string insertOrder(Document& doc, const Json& op, std::string* delta) {
    const int pos = op.i("pos", -1);
    if (pos < 0 || pos >= kMaxOrders) return "bad pos";
    const int length = doc.song.songLength;
    if (pos > length) return "position outside the song";
    if (length >= kMaxOrders) return "song is full";
    // pos may equal the length, which appends. An absent pattern repeats the entry now at pos, and
    // a given one out of range is clamped, not refused.
    const int pattern = std::clamp(op.i("pattern", doc.song.orders[size_t(pos)]), 0, kMaxPatterns - 1);
    Step step;
    // Walking down from the end reads each k-1 before it is overwritten. Orders [3,5,7] with pos 1
    // become [3,5,5,7] with length 4. The entry pushed off the end always lies past the song,
    // because the length was under kMaxOrders.
    for (int k = kMaxOrders - 1; k > pos; --k) doc.setOrder(step, k, doc.song.orders[size_t(k - 1)]);
    doc.setOrder(step, pos, pattern);
    doc.setSongLen(step, length + 1);
    doc.commit(std::move(step), delta);
    return {};
}

std::string deleteOrder(Document& doc, const Json& op, std::string* delta) {
    const int pos = op.i("pos", -1);
    if (pos < 0 || pos >= kMaxOrders) return "bad pos";
    const int length = doc.song.songLength;
    if (pos >= length) return "position outside the song";
    if (length == 1) return "song needs one position";
    Step step;
    // Walking up reads each k+1 before it is overwritten, and the freed last entry becomes 0. For
    // example, [3,5,7] with pos 1 becomes [3,7] with length 2.
    for (int k = pos; k < kMaxOrders - 1; ++k) doc.setOrder(step, k, doc.song.orders[size_t(k + 1)]);
    doc.setOrder(step, kMaxOrders - 1, 0);
    doc.setSongLen(step, length - 1);
    doc.commit(std::move(step), delta);
    return {};
}

std::string songName(Document& doc, const Json& op, std::string* delta) {
    const std::string name = modName(op.str("name", ""), kSongNameChars);
    Step step;
    // An unchanged name adds no change, and the empty step still goes to commit.
    if (name != doc.song.name) {
        Change c;
        c.kind = CommandKind::SongName;
        c.nameBefore = doc.song.name;
        c.nameAfter = name;
        step.add(std::move(c));
    }
    doc.commit(std::move(step), delta);
    return {};
}

std::string sampleHeader(Document& doc, const Json& op, std::string* delta) {
    const int slot = op.i("slot", 0) - 1;
    if (slot < 0 || slot >= kSlots) return "bad slot";
    const SampleHdr& old = doc.song.samples[size_t(slot)];
    SampleHdr hdr = old;
    if (const Json* name = op.get("name"); name != nullptr && name->kind == Json::String)
        hdr.name = modName(name->text, kSampleNameChars);
    // A field absent from the op keeps its old value. Finetune keeps only its low four bits, so -1
    // becomes 15.
    hdr.volume = uint8_t(std::clamp(op.i("volume", hdr.volume), 0, 64));
    hdr.finetune = int8_t(op.i("finetune", hdr.finetune) & 15);
    const int loopStart = op.i("loopStart", hdr.loopStart);
    if (loopStart < 0) return "loop outside the sample";
    hdr.loopStart = loopField(loopStart);
    hdr.loopLength = std::max(loopField(std::max(op.i("loopLength", hdr.loopLength), 0)), 2);
    // The sum is taken in 64 bits so a large start cannot overflow. With a sample length of 1000,
    // start 900 plus loop length 200 reaches 1100 and is refused. An empty slot allows only start
    // 0 with length 2.
    if (int64_t(hdr.loopStart) + hdr.loopLength > std::max(hdr.length, 2)) return "loop outside the sample";
    // When nothing changed there is no step and no commit, so delta is left as it was.
    if (hdr == old) return {};

    Step step;
    // On a synth slot only the name and volume may change. The volume is also written into the
    // instrument, which synthInto uses for the header's volume.
    if (doc.song.synths[size_t(slot)].active) {
        if (hdr.finetune != old.finetune || hdr.loopStart != old.loopStart ||
            hdr.loopLength != old.loopLength)
            return "a synth slot's loop and finetune come from its instrument";
        doc.setHdr(step, slot, hdr);
        if (hdr.volume != old.volume) {
            SynthIns ins = doc.song.synths[size_t(slot)];
            ins.volume = hdr.volume;
            doc.setSynth(step, slot, ins);
        }
    } else if (needsSilentStart(doc.song, slot, hdr)) {
        std::vector<int8_t> data, low;
        doc.slotBytes(slot, data, low);
        data[0] = data[1] = 0;
        if (!low.empty()) low[0] = low[1] = 0;
        doc.setDataOnly(step, slot, std::move(data), hdr, std::move(low));
    } else {
        doc.setHdr(step, slot, hdr);
    }
    doc.commit(std::move(step), delta);
    return {};
}

std::string clearSample(Document& doc, const Json& op, std::string* delta) {
    const int slot = op.i("slot", 0) - 1;
    if (slot < 0 || slot >= kSlots) return "bad slot";
    Step step;
    // Empty data, a default header and no low part. A synth instrument on the slot is reset as
    // well.
    doc.setData(step, slot, {}, SampleHdr{}, {});
    if (doc.song.synths[size_t(slot)].active) doc.setSynth(step, slot, SynthIns{});
    doc.commit(std::move(step), delta);
    return {};
}

}  // namespace vk77::ops
