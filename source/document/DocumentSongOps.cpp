// The order list, the song's length and name, and the slot operations that
// need no sample processing: header edits and clearing a slot.
#include <algorithm>

#include "document/Document.h"
#include "formats/ModReader.h"
#include "json/Json.h"

namespace vk77 {

namespace {

constexpr size_t kSongNameChars = 20;
constexpr size_t kSampleNameChars = 22;

// Loop fields arrive in bytes and are kept even, as Paula counts words.
int32_t loopField(int value) {
    return value >= kMaxSampleLength ? kMaxSampleLength : value & ~1;
}

}  // namespace

std::string Document::opOrder(const Json& op, std::string* delta) {
    const int pos = op.i("pos", -1);
    const int pattern = op.i("pattern", -1);
    if (pos < 0 || pos >= kMaxOrders || pattern < 0 || pattern >= kMaxPatterns) return "bad order";
    Step step;
    setOrder(step, pos, pattern);
    commit(std::move(step), delta);
    return {};
}

std::string Document::opSongLength(const Json& op, std::string* delta) {
    const int length = op.i("length", 0);
    if (length < 1 || length > kMaxOrders) return "bad length";
    Step step;
    setSongLen(step, length);
    commit(std::move(step), delta);
    return {};
}

std::string Document::opInsertOrder(const Json& op, std::string* delta) {
    const int pos = op.i("pos", -1);
    if (pos < 0 || pos >= kMaxOrders) return "bad pos";
    const int length = song.songLength;
    if (pos > length) return "position outside the song";
    if (length >= kMaxOrders) return "song is full";
    const int pattern = std::clamp(op.i("pattern", song.orders[size_t(pos)]), 0, kMaxPatterns - 1);
    Step step;
    for (int k = kMaxOrders - 1; k > pos; --k) setOrder(step, k, song.orders[size_t(k - 1)]);
    setOrder(step, pos, pattern);
    setSongLen(step, length + 1);
    commit(std::move(step), delta);
    return {};
}

std::string Document::opDeleteOrder(const Json& op, std::string* delta) {
    const int pos = op.i("pos", -1);
    if (pos < 0 || pos >= kMaxOrders) return "bad pos";
    const int length = song.songLength;
    if (pos >= length) return "position outside the song";
    if (length == 1) return "song needs one position";
    Step step;
    for (int k = pos; k < kMaxOrders - 1; ++k) setOrder(step, k, song.orders[size_t(k + 1)]);
    setOrder(step, kMaxOrders - 1, 0);
    setSongLen(step, length - 1);
    commit(std::move(step), delta);
    return {};
}

std::string Document::opSongName(const Json& op, std::string* delta) {
    const std::string name = modName(op.str("name", ""), kSongNameChars);
    Step step;
    if (name != song.name) {
        Change c;
        c.kind = CommandKind::SongName;
        c.nameBefore = song.name;
        c.nameAfter = name;
        step.add(std::move(c));
    }
    commit(std::move(step), delta);
    return {};
}

std::string Document::opSampleHeader(const Json& op, std::string* delta) {
    const int slot = op.i("slot", 0) - 1;
    if (slot < 0 || slot >= kSlots) return "bad slot";
    const SampleHdr& old = song.samples[size_t(slot)];
    SampleHdr hdr = old;
    if (const Json* name = op.get("name"); name != nullptr && name->kind == Json::String)
        hdr.name = modName(name->text, kSampleNameChars);
    hdr.volume = uint8_t(std::clamp(op.i("volume", hdr.volume), 0, 64));
    hdr.finetune = int8_t(op.i("finetune", hdr.finetune) & 15);
    const int loopStart = op.i("loopStart", hdr.loopStart);
    if (loopStart < 0) return "loop outside the sample";
    hdr.loopStart = loopField(loopStart);
    hdr.loopLength = std::max(loopField(std::max(op.i("loopLength", hdr.loopLength), 0)), 2);
    if (int64_t(hdr.loopStart) + hdr.loopLength > std::max(hdr.length, 2)) return "loop outside the sample";
    if (hdr == old) return {};

    Step step;
    if (song.synths[size_t(slot)].active) {
        if (hdr.finetune != old.finetune || hdr.loopStart != old.loopStart ||
            hdr.loopLength != old.loopLength)
            return "a synth slot's loop and finetune come from its instrument";
        setHdr(step, slot, hdr);
        if (hdr.volume != old.volume) {
            SynthIns ins = song.synths[size_t(slot)];
            ins.volume = hdr.volume;
            setSynth(step, slot, ins);
        }
    } else if (needsSilentStart(slot, hdr)) {
        std::vector<int8_t> data, low;
        slotBytes(slot, data, low);
        data[0] = data[1] = 0;
        if (!low.empty()) low[0] = low[1] = 0;
        setDataOnly(step, slot, std::move(data), hdr, std::move(low));
    } else {
        setHdr(step, slot, hdr);
    }
    commit(std::move(step), delta);
    return {};
}

// Without a loop Paula keeps replaying the first word after the sample ends,
// so that word must be silent.
bool Document::needsSilentStart(int slot, const SampleHdr& hdr) const {
    if (hdr.length < 2 || hdr.loopStart + hdr.loopLength > 2) return false;
    const size_t at = slotAddress(slot);
    return song.chip[at] != 0 || song.chip[at + 1] != 0 || song.chipLo[at] != 0 || song.chipLo[at + 1] != 0;
}

std::string Document::opClearSample(const Json& op, std::string* delta) {
    const int slot = op.i("slot", 0) - 1;
    if (slot < 0 || slot >= kSlots) return "bad slot";
    Step step;
    setData(step, slot, {}, SampleHdr{}, {});
    if (song.synths[size_t(slot)].active) setSynth(step, slot, SynthIns{});
    commit(std::move(step), delta);
    return {};
}

}  // namespace vk77
