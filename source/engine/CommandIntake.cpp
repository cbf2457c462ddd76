#include "engine/CommandIntake.h"

namespace vk77 {

namespace {

void discard(const Command& c) {
    for (Bytes* bytes : payloadsOf(c)) delete bytes;
}

}  // namespace

CommandIntake::CommandIntake() {
    staged_.reserve(kStaging);
}

CommandIntake::~CommandIntake() {
    reset();
    freeReturned();
    for (int i = 0; i < waitingCount_; ++i) delete waiting_[size_t(i)];
}

void CommandIntake::reset() {
    Command c;
    while (commands_.pop(c)) discard(c);
    for (const Command& s : staged_) discard(s);
    staged_.clear();
}

void CommandIntake::giveBack(Bytes* bytes) {
    if (bytes == nullptr || returns_.push(bytes)) return;
    if (waitingCount_ < kReturnWaiting) {
        waiting_[size_t(waitingCount_++)] = bytes;
    } else {
        delete bytes;  // the message thread has stalled far behind: better a free here than a leak
    }
}

void CommandIntake::flushWaiting() {
    int kept = 0;
    for (int i = 0; i < waitingCount_; ++i) {
        if (!returns_.push(waiting_[size_t(i)])) waiting_[size_t(kept++)] = waiting_[size_t(i)];
    }
    waitingCount_ = kept;
}

}  // namespace vk77
