#include "document/EngineLink.h"

namespace vk77 {

EngineLink::~EngineLink() {
    discardWaiting();
}

void EngineLink::connect(SpscRing<Command>* commands, SpscRing<Bytes*>* returns) {
    commandRing_ = commands;
    returnRing_ = returns;
}

// Once anything waits, every later command queues behind it.
void EngineLink::send(const Command& command) {
    if (overflow_.empty() && commandRing_ != nullptr && commandRing_->push(command)) return;
    overflow_.push_back(command);
}

void EngineLink::flushOverflow() {
    while (!overflow_.empty() && commandRing_ != nullptr && commandRing_->push(overflow_.front()))
        overflow_.pop_front();
}

void EngineLink::freeReturned() {
    if (returnRing_ != nullptr) freeReturnedBytes(*returnRing_);
}

void EngineLink::discardWaiting() {
    for (const Command& c : overflow_)
        for (Bytes* bytes : payloadsOf(c)) delete bytes;
    overflow_.clear();
}

}  // namespace vk77
