#include "document/Document.h"

#include <algorithm>

namespace vk77 {

namespace {

using Change = Document::Change;
using Step = Document::Step;

// The latest change of a target already in the step, or null; targets without
// an index, row or track leave them 0.
const Change* latest(const Step& step, int kind, int index, int row = 0, int track = 0) {
    for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it)
        if (it->kind == kind && it->index == index && it->row == row && it->track == track) return &*it;
    return nullptr;
}

uint64_t byteCount(const SharedBytes& bytes) {
    return bytes ? bytes->size() : 0;
}

// Approximates the memory a step keeps alive, sample bytes counted in full.
uint64_t weightOf(const Change& c) {
    uint64_t weight = sizeof(Change);
    if (c.kind == Change::SampleData)
        weight +=
            byteCount(c.dataBefore) + byteCount(c.dataAfter) + byteCount(c.lowBefore) + byteCount(c.lowAfter);
    else if (c.kind == Change::Slices)
        weight += 2 * sizeof(SliceSet);
    else if (c.kind == Change::Synth)
        weight += 2 * sizeof(SynthIns);
    return weight;
}

Change changeOf(int kind, int index) {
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

// The region beyond the new bytes is zeroed so that nothing of an older, longer sample survives.
void writeRegion(std::vector<int8_t>& plane, int slot, const SharedBytes& bytes) {
    const auto first = plane.begin() + slotAddress(slot);
    const size_t n = std::min<size_t>(byteCount(bytes), kSlotRegion);
    if (n > 0) std::copy_n(bytes->begin(), n, first);
    std::fill(first + long(n), first + long(kSlotRegion), int8_t(0));
}

Bytes* payload(const std::vector<int8_t>& bytes) {
    return new Bytes(bytes.begin(), bytes.end());
}

Command headerCommand(CommandKind kind, int slot, const SampleHdr& hdr) {
    Command c;
    c.kind = kind;
    c.slot = slot;
    c.length = hdr.length;
    c.loopStart = hdr.loopStart;
    c.loopLength = hdr.loopLength;
    c.finetune = hdr.finetune;
    c.volume = hdr.volume;
    return c;
}

}  // namespace

void Document::Step::add(Change&& change) {
    weight += weightOf(change);
    changes.push_back(std::move(change));
}

Document::~Document() {
    clearOverflow();
}

const Note& Document::cellOf(int pattern, int row, int track) const {
    return song.patterns[size_t(cellIndex(pattern, row, track))];
}

void Document::setCell(Step& step, int pattern, int row, int track, const Note& note) const {
    const Change* last = latest(step, Change::Cell, pattern, row, track);
    const Note now = last ? last->noteAfter : cellOf(pattern, row, track);
    if (now == note) return;
    Change c = changeOf(Change::Cell, pattern);
    c.row = row;
    c.track = track;
    c.noteBefore = now;
    c.noteAfter = note;
    step.add(std::move(c));
}

void Document::setOrder(Step& step, int pos, int pattern) const {
    const Change* last = latest(step, Change::Order, pos);
    const int now = last ? last->valueAfter : song.orders[size_t(pos)];
    if (now == pattern) return;
    Change c = changeOf(Change::Order, pos);
    c.valueBefore = now;
    c.valueAfter = pattern;
    step.add(std::move(c));
}

void Document::setSongLen(Step& step, int length) const {
    const Change* last = latest(step, Change::SongLength, 0);
    const int now = last ? last->valueAfter : song.songLength;
    if (now == length) return;
    Change c = changeOf(Change::SongLength, 0);
    c.valueBefore = now;
    c.valueAfter = length;
    step.add(std::move(c));
}

void Document::setHdr(Step& step, int slot, const SampleHdr& hdr) const {
    Change c = changeOf(Change::SampleHeader, slot);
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

void Document::setDataOnly(Step& step, int slot, std::vector<int8_t> data, const SampleHdr& hdr,
                           std::vector<int8_t> low) const {
    Change c = changeOf(Change::SampleData, slot);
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
    const Change* slices = latest(step, Change::Slices, slot);
    if (!isDefaultSlices(slices ? *slices->slicesAfter : song.slices[size_t(slot)]))
        setSlices(step, slot, SliceSet{});
    const Change* keys = latest(step, Change::SliceKeys, 0);
    if ((keys ? keys->valueAfter : song.sliceKeys) == slot) setKeys(step, -1);
    setDataOnly(step, slot, std::move(data), hdr, std::move(low));
}

void Document::setSlices(Step& step, int slot, const SliceSet& slices) const {
    const Change* last = latest(step, Change::Slices, slot);
    Change c = changeOf(Change::Slices, slot);
    c.slicesBefore = last ? last->slicesAfter : std::make_shared<const SliceSet>(song.slices[size_t(slot)]);
    c.slicesAfter = std::make_shared<const SliceSet>(slices);
    step.add(std::move(c));
}

void Document::setKeys(Step& step, int slot) const {
    const Change* last = latest(step, Change::SliceKeys, 0);
    Change c = changeOf(Change::SliceKeys, 0);
    c.valueBefore = last ? last->valueAfter : song.sliceKeys;
    c.valueAfter = slot;
    step.add(std::move(c));
}

void Document::setSynth(Step& step, int slot, const SynthIns& synth) const {
    const Change* last = latest(step, Change::Synth, slot);
    Change c = changeOf(Change::Synth, slot);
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
    redoSteps.clear();
    takeIntoUndo(std::move(step));
    // The newest step stays, however heavy, so the edit just made can always be undone.
    while (undoBytes > undoBudget && undoSteps.size() >= 2) {
        undoBytes -= undoSteps.front().weight;
        undoSteps.pop_front();
    }
    if (delta != nullptr) *delta = d.json(*this);
}

void Document::takeIntoUndo(Step&& step) {
    undoBytes += step.weight;
    undoSteps.push_back(std::move(step));
}

void Document::applyStep(const Step& step, bool forward, Delta& delta) {
    if (forward) {
        for (const Change& c : step.changes) applyChange(c, true, delta);
    } else {
        for (auto it = step.changes.rbegin(); it != step.changes.rend(); ++it) applyChange(*it, false, delta);
    }
    const bool ordersTouched = std::any_of(step.changes.begin(), step.changes.end(),
                                           [](const Change& c) { return c.kind == Change::Order; });
    if (ordersTouched) {
        recountPatterns();
        delta.ordersChanged = true;
    }
    endStep();
}

void Document::applyChange(const Change& c, bool forward, Delta& delta) {
    const int value = forward ? c.valueAfter : c.valueBefore;
    Command cmd;
    switch (c.kind) {
        case Change::Cell:
            cmd.kind = CommandKind::Cell;
            cmd.pattern = c.index;
            cmd.row = c.row;
            cmd.track = c.track;
            cmd.note = forward ? c.noteAfter : c.noteBefore;
            song.patterns[size_t(cellIndex(c.index, c.row, c.track))] = cmd.note;
            send(cmd);
            delta.cells.push_back({c.index, c.row, c.track});
            break;
        case Change::Order:
            song.orders[size_t(c.index)] = uint8_t(value);
            cmd.kind = CommandKind::Order;
            cmd.position = c.index;
            cmd.pattern = value;
            send(cmd);
            break;
        case Change::SongLength:
            song.songLength = uint16_t(value);
            cmd.kind = CommandKind::SongLength;
            cmd.count = value;
            send(cmd);
            delta.songLengthChanged = true;
            break;
        case Change::SampleHeader:
            song.samples[size_t(c.index)] = forward ? c.headerAfter : c.headerBefore;
            send(headerCommand(CommandKind::SampleHeader, c.index, song.samples[size_t(c.index)]));
            delta.slots.push_back(c.index);
            break;
        case Change::SampleData:
            applySampleData(c, forward);
            delta.slots.push_back(c.index);
            break;
        case Change::SongName:
            song.name = forward ? c.nameAfter : c.nameBefore;
            delta.nameChanged = true;
            break;
        case Change::Slices:
            applySlices(c, forward);
            delta.slots.push_back(c.index);
            break;
        case Change::SliceKeys:
            song.sliceKeys = int8_t(value);
            cmd.kind = CommandKind::SliceKeys;
            cmd.slot = value;
            send(cmd);
            delta.sliceKeysChanged = true;
            break;
        case Change::Synth:
            applySynth(c, forward);
            delta.slots.push_back(c.index);
            break;
    }
}

void Document::applySampleData(const Change& c, bool forward) {
    const SharedBytes& data = forward ? c.dataAfter : c.dataBefore;
    const SharedBytes& low = forward ? c.lowAfter : c.lowBefore;
    SampleHdr& hdr = song.samples[size_t(c.index)];
    hdr = forward ? c.headerAfter : c.headerBefore;
    writeRegion(song.chip, c.index, data);
    writeRegion(song.chipLo, c.index, low);
    Command cmd = headerCommand(CommandKind::SampleData, c.index, hdr);
    cmd.bytes = data ? payload(*data) : new Bytes;
    if (byteCount(low) > 0) cmd.bytesLo = payload(*low);
    send(cmd);
}

void Document::applySlices(const Change& c, bool forward) {
    const SliceSet& set = *(forward ? c.slicesAfter : c.slicesBefore);
    song.slices[size_t(c.index)] = set;
    Command cmd;
    cmd.kind = CommandKind::Slices;
    cmd.slot = c.index;
    cmd.index = -1;
    cmd.startCount = set.startCount;
    cmd.markCount = set.markCount;
    cmd.period = set.period;
    cmd.flags =
        uint8_t((set.grid ? kSliceGrid : 0) | (set.zero ? kSliceZero : 0) | (set.gate ? kSliceGate : 0));
    send(cmd);
    for (int j = 0; j < kMaxSlices; ++j) {
        cmd.index = j;
        cmd.mark = set.marks[size_t(j)];
        cmd.start = set.starts[size_t(j)];
        send(cmd);
    }
}

void Document::applySynth(const Change& c, bool forward) {
    const SynthIns& ins = *(forward ? c.synthAfter : c.synthBefore);
    song.synths[size_t(c.index)] = ins;
    Command cmd;
    cmd.kind = CommandKind::Synth;
    cmd.slot = c.index;
    if (ins.active) cmd.bytes = new Bytes(synthToBytes(ins));
    send(cmd);
}

void Document::recountPatterns() {
    song.numPatterns = *std::max_element(song.orders.begin(), song.orders.end()) + 1;
    Command cmd;
    cmd.kind = CommandKind::PatternCount;
    cmd.count = song.numPatterns;
    send(cmd);
}

void Document::undo(std::string* delta) {
    if (undoSteps.empty()) return;
    Step step = std::move(undoSteps.back());
    undoSteps.pop_back();
    undoBytes -= step.weight;
    Delta d;
    applyStep(step, false, d);
    ++rev;
    redoSteps.push_back(std::move(step));
    if (delta != nullptr) *delta = d.json(*this);
}

// The budget is left to the next commit: a redo only gives back what an undo took.
void Document::redo(std::string* delta) {
    if (redoSteps.empty()) return;
    Step step = std::move(redoSteps.back());
    redoSteps.pop_back();
    Delta d;
    applyStep(step, true, d);
    ++rev;
    takeIntoUndo(std::move(step));
    if (delta != nullptr) *delta = d.json(*this);
}

void Document::send(const Command& command) {
    if (overflow.empty() && commandRing != nullptr && commandRing->push(command)) return;
    overflow.push_back(command);
}

void Document::endStep() {
    send(Command{.kind = CommandKind::Commit});
}

void Document::sendCursor() {
    Command cmd;
    cmd.kind = CommandKind::Cursor;
    cmd.track = cursor.track;
    cmd.slot = cursor.sample;
    cmd.flags = uint8_t((cursor.edit ? kCursorEdit : 0) | (cursor.record ? kCursorRecord : 0));
    send(cmd);
    endStep();
}

void Document::flushOverflow() {
    while (!overflow.empty() && commandRing != nullptr && commandRing->push(overflow.front()))
        overflow.pop_front();
}

void Document::freeReturned() {
    if (returnRing != nullptr) freeReturnedBytes(*returnRing);
}

void Document::clearOverflow() {
    for (const Command& c : overflow) {
        delete c.bytes;
        delete c.bytesLo;
    }
    overflow.clear();
}

void Document::adopt(Module&& module) {
    song = std::move(module);
    undoSteps.clear();
    redoSteps.clear();
    undoBytes = 0;
    clearOverflow();
    const Cursor old = cursor;
    cursor = Cursor{};
    cursor.recTick = old.recTick;
    cursor.recVel = old.recVel;
    ++rev;
}

}  // namespace vk77
