// The engine's command intake. The document's edits arrive through a ring and
// wait in the staging vector until the commit that ends their step, so one
// step reaches the song whole, at the start of a block, never half-way.
// Payloads go back to the message thread to be freed: the audio thread frees
// nothing unless both the return ring and the waiting list are full.
#include <algorithm>

#include "engine/Engine.h"

namespace vk77 {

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
        for (Bytes* bytes : payloadsOf(c)) delete bytes;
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
        if (c.kind() == CommandKind::Commit) {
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
    applyCommand(song_, c);
    if (const auto* data = c.get<SampleDataEdit>()) {
        chip_.loadRegion(song_, data->slot);
    } else if (const auto* cursor = c.get<CursorRequest>()) {
        cursorTrack_ = std::clamp(cursor->track, 0, kTracks - 1);
        cursorSlot_ = std::clamp(cursor->slot, 1, kSlots);
        cursorFlags_ = cursor->flags;
    } else if (const auto* panel = c.get<TransportRequest>()) {
        panelMode_ = std::clamp(panel->mode, kPanelStop, kPanelPlayPattern);
        panelPos_ = panel->position;
        panelRow_ = panel->row;
        panelPattern_ = std::clamp(panel->pattern, 0, kMaxPatterns - 1);
        if (panel->mode > kPanelStop) panelRestart_ = true;
    } else if (const auto* jam = c.get<JamRequest>()) {
        applyJam(*jam);
    } else if (const auto* launch = c.get<LaunchRequest>()) {
        if (launch->pattern >= 0 && launch->pattern < kMaxPatterns) applyLaunch(launch->pattern);
    }
    for (Bytes* bytes : payloadsOf(c)) giveBack(bytes);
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
