// The editable song: the primitives that record a step, commit, undo and
// redo through one path into the song and out to the engine, and a whole new
// song taken in.
#include "document/Document.h"

#include <algorithm>
#include <optional>

#include "document/Ops.h"
#include "formats/ForeignSong.h"
#include "formats/PtSafe.h"
#include "formats/SongBlob.h"

namespace vk77 {

namespace {

// The latest change of a target already in the step, or null; targets without
// an index, row or track leave them 0.
const Change* latest(const Step& step, CommandKind kind, int index, int row = 0, int track = 0) {
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
        if (it->kind == kind && it->index == index && it->row == row && it->track == track) return &*it;
    return nullptr;
}

Change changeOf(CommandKind kind, int index) {
    Change c;
    c.kind = kind;
    c.index = index;
    return c;
}

SharedBytes share(std::vector<int8_t> bytes) {
    return std::make_shared<const std::vector<int8_t>>(std::move(bytes));
}

bool isDefaultSlices(const SliceSet& s) {
    const SliceSet d;
    return s.markCount == 0 && s.grid == d.grid && s.zero == d.zero && s.gate == d.gate &&
           s.period == d.period;
}

// A fresh copy for the engine, which hands it back to be freed here.
Bytes* payload(const SharedBytes& bytes) {
    return bytes ? new Bytes(bytes->begin(), bytes->end()) : new Bytes;
}

}  // namespace

const Note& Document::cellOf(int pattern, int row, int track) const {
    return song.patterns[size_t(cellIndex(pattern, row, track))];
}

void Document::setCell(Step& step, int pattern, int row, int track, const Note& note) const {
    const Change* last = latest(step, CommandKind::Cell, pattern, row, track);
    const Note now = last ? last->noteAfter : cellOf(pattern, row, track);
    if (now == note) return;
    Change c = changeOf(CommandKind::Cell, pattern);
    c.row = row;
    c.track = track;
    c.noteBefore = now;
    c.noteAfter = note;
    step.add(std::move(c));
}

void Document::setOrder(Step& step, int pos, int pattern) const {
    const Change* last = latest(step, CommandKind::Order, pos);
    const int now = last ? last->valueAfter : song.orders[size_t(pos)];
    if (now == pattern) return;
    Change c = changeOf(CommandKind::Order, pos);
    c.valueBefore = now;
    c.valueAfter = pattern;
    step.add(std::move(c));
}

void Document::setSongLen(Step& step, int length) const {
    const Change* last = latest(step, CommandKind::SongLength, 0);
    const int now = last ? last->valueAfter : song.songLength;
    if (now == length) return;
    Change c = changeOf(CommandKind::SongLength, 0);
    c.valueBefore = now;
    c.valueAfter = length;
    step.add(std::move(c));
}

void Document::setHdr(Step& step, int slot, const SampleHdr& hdr) const {
    Change c = changeOf(CommandKind::SampleHeader, slot);
    c.headerBefore = song.samples[size_t(slot)];
    c.headerAfter = hdr;
    step.add(std::move(c));
}

void Document::slotBytes(int slot, std::vector<int8_t>& data, std::vector<int8_t>& low) const {
    const size_t length = size_t(std::clamp(song.samples[size_t(slot)].length, 0, int32_t(kSlotRegion)));
    const auto at = long(slotAddress(slot));
    data.assign(song.chip.begin() + at, song.chip.begin() + at + long(length));
    low.clear();
    if (slotIs14Bit(song, slot))
        low.assign(song.chipLo.begin() + at, song.chipLo.begin() + at + long(length));
}

std::vector<int8_t> Document::stepData(const Step& step, int slot) const {
    if (const Change* last = latest(step, CommandKind::SampleData, slot)) return *last->dataAfter;
    std::vector<int8_t> data, low;
    slotBytes(slot, data, low);
    return data;
}

void Document::setDataOnly(Step& step, int slot, std::vector<int8_t> data, const SampleHdr& hdr,
                           std::vector<int8_t> low) const {
    Change c = changeOf(CommandKind::SampleData, slot);
    std::vector<int8_t> oldData, oldLow;
    slotBytes(slot, oldData, oldLow);
    c.headerBefore = song.samples[size_t(slot)];
    c.dataBefore = share(std::move(oldData));
    c.lowBefore = oldLow.empty() ? nullptr : share(std::move(oldLow));
    if (!low.empty()) low.resize(data.size());
    c.headerAfter = hdr;
    c.dataAfter = share(std::move(data));
    c.lowAfter = low.empty() ? nullptr : share(std::move(low));
    step.add(std::move(c));
}

void Document::setData(Step& step, int slot, std::vector<int8_t> data, const SampleHdr& hdr,
                       std::vector<int8_t> low) const {
    const Change* slices = latest(step, CommandKind::Slices, slot);
    if (!isDefaultSlices(slices ? *slices->slicesAfter : song.slices[size_t(slot)]))
        setSlices(step, slot, SliceSet{});
    const Change* keys = latest(step, CommandKind::SliceKeys, 0);
    if ((keys ? keys->valueAfter : song.sliceKeys) == slot) setKeys(step, -1);
    setDataOnly(step, slot, std::move(data), hdr, std::move(low));
}

void Document::setSlices(Step& step, int slot, const SliceSet& slices) const {
    const Change* last = latest(step, CommandKind::Slices, slot);
    Change c = changeOf(CommandKind::Slices, slot);
    c.slicesBefore = last ? last->slicesAfter : std::make_shared<const SliceSet>(song.slices[size_t(slot)]);
    c.slicesAfter = std::make_shared<const SliceSet>(slices);
    step.add(std::move(c));
}

void Document::setKeys(Step& step, int slot) const {
    const Change* last = latest(step, CommandKind::SliceKeys, 0);
    Change c = changeOf(CommandKind::SliceKeys, 0);
    c.valueBefore = last ? last->valueAfter : song.sliceKeys;
    c.valueAfter = slot;
    step.add(std::move(c));
}

void Document::setSynth(Step& step, int slot, const SynthIns& synth) const {
    const Change* last = latest(step, CommandKind::Synth, slot);
    Change c = changeOf(CommandKind::Synth, slot);
    c.synthBefore = last ? last->synthAfter : std::make_shared<const SynthIns>(song.synths[size_t(slot)]);
    c.synthAfter = std::make_shared<const SynthIns>(synth);
    step.add(std::move(c));
}

void Document::commit(Step&& step, std::string* delta, const std::string& info) {
    Delta d;
    d.info = info;
    if (step.changes.empty()) {
        if (delta == nullptr || info.empty()) return;
        ++rev;
        *delta = d.json(*this);
        return;
    }
    applyStep(step, true, d);
    ++rev;
    history.record(std::move(step));
    if (delta != nullptr) *delta = d.json(*this);
}

void Document::applyStep(const Step& step, bool forward, Delta& delta) {
    if (forward) {
        for (const Change& c : step.changes) applyChange(c, true, delta);
    } else {
        for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) applyChange(*it, false, delta);
    }
    const bool ordersTouched = std::any_of(step.changes.begin(), step.changes.end(),
                                           [](const Change& c) { return c.kind == CommandKind::Order; });
    if (ordersTouched) {
        recountPatterns();
        delta.ordersChanged = true;
    }
    endStep();
}

void Document::applyChange(const Change& c, bool forward, Delta& delta) {
    const int value = forward ? c.valueAfter : c.valueBefore;
    const SampleHdr& header = forward ? c.headerAfter : c.headerBefore;
    switch (c.kind) {
        case CommandKind::Cell:
            applyAndSend(CellEdit{c.index, c.row, c.track, forward ? c.noteAfter : c.noteBefore});
            delta.cells.push_back({c.index, c.row, c.track});
            break;
        case CommandKind::Order:
            applyAndSend(OrderEdit{c.index, value});
            break;
        case CommandKind::SongLength:
            applyAndSend(SongLengthEdit{value});
            delta.songLengthChanged = true;
            break;
        case CommandKind::SampleHeader:
            applyAndSend(SampleHeaderEdit{c.index, headerFields(header)});
            song.samples[size_t(c.index)].name = header.name;  // the engine plays no names
            delta.slots.push_back(c.index);
            break;
        case CommandKind::SampleData: {
            const SharedBytes& low = forward ? c.lowAfter : c.lowBefore;
            Bytes* lowBytes = low && !low->empty() ? payload(low) : nullptr;
            applyAndSend(SampleDataEdit{c.index, headerFields(header),
                                        payload(forward ? c.dataAfter : c.dataBefore), lowBytes});
            song.samples[size_t(c.index)].name = header.name;
            delta.slots.push_back(c.index);
            break;
        }
        case CommandKind::SongName:
            song.name = forward ? c.nameAfter : c.nameBefore;
            delta.nameChanged = true;
            break;
        case CommandKind::Slices:
            applySlices(c, forward);
            delta.slots.push_back(c.index);
            break;
        case CommandKind::SliceKeys:
            applyAndSend(SliceKeysEdit{value});
            delta.sliceKeysChanged = true;
            break;
        case CommandKind::Synth: {
            const SynthIns& ins = *(forward ? c.synthAfter : c.synthBefore);
            applyAndSend(SynthEdit{c.index, ins.active ? new Bytes(synthToBytes(ins)) : nullptr});
            delta.slots.push_back(c.index);
            break;
        }
        default:  // live requests are never recorded
            break;
    }
}

void Document::applyAndSend(const Command& command) {
    applyCommand(song, command);
    send(command);
}

void Document::applySlices(const Change& c, bool forward) {
    const SliceSet& set = *(forward ? c.slicesAfter : c.slicesBefore);
    SlicesEdit edit{.slot = c.index,
                    .index = -1,
                    .markCount = set.markCount,
                    .startCount = set.startCount,
                    .period = set.period,
                    .flags = uint8_t((set.grid ? kSliceGrid : 0) | (set.zero ? kSliceZero : 0) |
                                     (set.gate ? kSliceGate : 0))};
    applyAndSend(edit);
    for (int j = 0; j < kMaxSlices; ++j) {
        edit.index = j;
        edit.mark = set.marks[size_t(j)];
        edit.start = set.starts[size_t(j)];
        applyAndSend(edit);
    }
}

void Document::recountPatterns() {
    song.numPatterns = *std::max_element(song.orders.begin(), song.orders.end()) + 1;
    send(PatternCountEdit{song.numPatterns});
}

void Document::undo(std::string* delta) {
    std::optional<Step> step = history.takeUndo();
    if (!step) return;
    Delta d;
    applyStep(*step, false, d);
    ++rev;
    history.undone(std::move(*step));
    if (delta != nullptr) *delta = d.json(*this);
}

void Document::redo(std::string* delta) {
    std::optional<Step> step = history.takeRedo();
    if (!step) return;
    Delta d;
    applyStep(*step, true, d);
    ++rev;
    history.redone(std::move(*step));
    if (delta != nullptr) *delta = d.json(*this);
}

void Document::forwardImportReport(std::string* delta) {
    if (importReport.empty()) return;
    commit(Step{}, delta, importReport);
    importReport.clear();
}

void Document::send(const Command& command) {
    link.send(command);
}

void Document::endStep() {
    send(Commit{});
}

void Document::sendCursor() {
    send(CursorRequest{cursor.track, cursor.sample,
                       uint8_t((cursor.edit ? kCursorEdit : 0) | (cursor.record ? kCursorRecord : 0))});
    endStep();
}

void Document::adopt(Module&& module) {
    song = std::move(module);
    history.clear();
    lastImport = LastImport{};
    link.discardWaiting();
    const Cursor old = cursor;
    cursor = Cursor{};
    cursor.recTick = old.recTick;
    cursor.recVel = old.recVel;
    importReport.clear();
    ++rev;
}

std::string Document::loadState(const uint8_t* data, size_t size) {
    // Tracks 1..4 take channels 1..4, as many as the module has.
    if (!foreignFormat(data, size).empty()) return importForeign(data, size, ChannelPick{}, nullptr, true);
    // Loaded aside, so every check is done before the document is touched.
    Module scratch{Module::Unsized{}};
    if (std::string err = readSongBlob(data, size, scratch); !err.empty()) return err;
    adopt(std::move(scratch));
    return "";
}

std::vector<int> Document::unorderedPatterns() const {
    return vk77::unorderedPatterns(song);
}

std::string Document::handleOp(std::string_view text, std::string* delta) {
    return ops::dispatch(*this, text, delta);
}

}  // namespace vk77
