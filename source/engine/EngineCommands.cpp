// The engine's command intake. The document's edits arrive through a ring and
// wait in the staging vector until the commit that ends their step, so one
// step reaches the song whole, at the start of a block, never half-way.
// Payloads go back to the message thread to be freed: the audio thread frees
// nothing unless both the return ring and the waiting list are full.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Engine.h"

namespace vk77 {

namespace {

bool validSlot(int slot) {
    return slot >= 0 && slot < kSlots;
}

void setHeader(SampleHdr& h, const Command& c) {
    h.length = std::clamp(c.length, 0, kMaxSampleLength);
    h.loopStart = std::clamp(c.loopStart, 0, kMaxSampleLength);
    h.loopLength = std::clamp(c.loopLength, 2, int32_t(kSlotRegion));
    h.finetune = int8_t(c.finetune & 15);
    h.volume = uint8_t(std::clamp(c.volume, 0, 64));
}

// Copies at most one region of `from` into `plane`'s region and zeroes the rest.
void fillRegion(std::vector<int8_t>& plane, uint32_t region, const Bytes* from, size_t limit) {
    const size_t n = from ? std::min({from->size(), limit, size_t(kSlotRegion)}) : 0;
    if (n > 0) std::memcpy(plane.data() + region, from->data(), n);
    std::memset(plane.data() + region + n, 0, kSlotRegion - n);
}

}  // namespace

int Engine::freeReturned() {
    return freeReturnedBytes(returns_);
}

void Engine::giveBack(Bytes* bytes) {
    if (bytes == nullptr || returns_.push(bytes)) return;
    if (waitingCount_ < kReturnWaiting) {
        waiting_[size_t(waitingCount_++)] = bytes;
    } else {
        delete bytes;  // the message thread has stalled far behind: better a free here than a leak
    }
}

void Engine::flushWaiting() {
    int kept = 0;
    for (int i = 0; i < waitingCount_; ++i) {
        if (!returns_.push(waiting_[size_t(i)])) waiting_[size_t(kept++)] = waiting_[size_t(i)];
    }
    waitingCount_ = kept;
}

void Engine::discardQueued() {
    const auto discard = [](const Command& c) {
        delete c.bytes;
        delete c.bytesLo;
    };
    Command c;
    while (commands_.pop(c)) discard(c);
    for (const Command& s : staged_) discard(s);
    staged_.clear();
}

void Engine::intake() {
    flushWaiting();
    Command c;
    while (commands_.pop(c)) {
        if (c.kind == CommandKind::Commit) {
            applyStaged();
            continue;
        }
        if (staged_.size() >= kStaging) applyStaged();  // a step too large to hold: apply what we have
        staged_.push_back(c);
    }
}

void Engine::applyStaged() {
    for (const Command& c : staged_) apply(c);
    staged_.clear();
}

void Engine::apply(const Command& c) {
    switch (c.kind) {
        case CommandKind::Cell:
            if (c.pattern >= 0 && c.pattern < kMaxPatterns && c.row >= 0 && c.row < kRows && c.track >= 0 &&
                c.track < kTracks) {
                song_.patterns[size_t(cellIndex(c.pattern, c.row, c.track))] = c.note;
            }
            break;
        case CommandKind::Order:
            if (c.position >= 0 && c.position < kMaxOrders) {
                song_.orders[size_t(c.position)] = uint8_t(std::clamp(c.pattern, 0, kMaxPatterns - 1));
            }
            break;
        case CommandKind::SongLength:
            song_.songLength = uint16_t(std::clamp(c.count, 1, kMaxOrders));
            break;
        case CommandKind::PatternCount:
            song_.numPatterns = std::clamp(c.count, 1, kMaxPatterns);
            break;
        case CommandKind::SampleHeader:
            if (validSlot(c.slot)) setHeader(song_.samples[size_t(c.slot)], c);
            break;
        case CommandKind::SampleData:
            applySampleData(c);
            break;
        case CommandKind::Cursor:
            cursorTrack_ = std::clamp(c.track, 0, kTracks - 1);
            cursorSlot_ = std::clamp(c.slot, 1, kSlots);
            cursorFlags_ = c.flags;
            break;
        case CommandKind::Transport:
            panelMode_ = std::clamp(c.mode, kPanelStop, kPanelPlayPattern);
            panelPos_ = c.position;
            panelRow_ = c.row;
            panelPattern_ = std::clamp(c.pattern, 0, kMaxPatterns - 1);
            if (c.mode > kPanelStop) panelRestart_ = true;
            break;
        case CommandKind::Jam:
            applyJam(c);
            break;
        case CommandKind::Launch:
            if (c.pattern >= 0 && c.pattern < kMaxPatterns) applyLaunch(c.pattern);
            break;
        case CommandKind::Slices:
            applySlices(c);
            break;
        case CommandKind::SliceKeys:
            song_.sliceKeys = int8_t(validSlot(c.slot) ? c.slot : -1);
            break;
        case CommandKind::Synth:
            applySynth(c);
            break;
        case CommandKind::Commit:
            break;
    }
}

void Engine::applySampleData(const Command& c) {
    if (validSlot(c.slot)) {
        setHeader(song_.samples[size_t(c.slot)], c);
        const uint32_t region = slotAddress(c.slot);
        const size_t highBytes = c.bytes ? c.bytes->size() : 0;
        for (std::vector<int8_t>* plane : {&song_.chip, &chip_.chip})
            fillRegion(*plane, region, c.bytes, kSlotRegion);
        // The low plane completes 8-bit bytes; past them it would only be noise.
        for (std::vector<int8_t>* plane : {&song_.chipLo, &chip_.chipLo})
            fillRegion(*plane, region, c.bytesLo, highBytes);
    }
    giveBack(c.bytes);
    giveBack(c.bytesLo);
}

void Engine::applySlices(const Command& c) {
    if (!validSlot(c.slot)) return;
    SliceSet& s = song_.slices[size_t(c.slot)];
    if (c.index < 0) {
        s.markCount = int16_t(std::clamp(c.markCount, 0, kMaxSlices));
        s.startCount = int16_t(std::clamp(c.startCount, 0, kMaxSlices));
        s.period = int16_t(std::clamp(c.period, 113, 856));
        s.grid = (c.flags & kSliceGrid) != 0;
        s.zero = (c.flags & kSliceZero) != 0;
        s.gate = (c.flags & kSliceGate) != 0;
    } else if (c.index < kMaxSlices) {
        s.marks[size_t(c.index)] = c.mark;
        s.starts[size_t(c.index)] = std::max(c.start, 0);
    }
}

void Engine::applySynth(const Command& c) {
    if (validSlot(c.slot)) {
        SynthIns decoded;
        if (c.bytes && synthFromBytes(c.bytes->data(), c.bytes->size(), decoded)) {
            song_.synths[size_t(c.slot)] = decoded;
        } else {
            song_.synths[size_t(c.slot)].active = false;
        }
    }
    giveBack(c.bytes);
}

void Engine::applyLaunch(int pattern) {
    if (run_ != RunState::Stopped && replayer_.patternMode) {
        queued_ = pattern;
        replayer_.pendingPattern = int8_t(pattern);
    } else {
        selected_ = pattern;
    }
}

}  // namespace vk77
