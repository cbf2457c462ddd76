// The engine's ends of the rings that carry the document's commands in and
// their spent payloads back out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/SpscRing.h"
#include "song/Command.h"

namespace vk77 {

constexpr uint32_t kCommandRing = 8192;  // commands
constexpr uint32_t kStaging = 8192;      // commands
constexpr uint32_t kReturnRing = 16384;  // byte vectors
constexpr int kReturnWaiting = 64;       // byte vectors held back while the return ring is full

// Message thread: frees every payload the engine has handed back; returns how many.
inline int freeReturnedBytes(SpscRing<Bytes*>& returned) {
    int freed = 0;
    for (Bytes* bytes = nullptr; returned.pop(bytes); ++freed) delete bytes;
    return freed;
}

// Edits of one document step wait in the staging list until the commit that
// ends their step, so a step reaches the song whole, at the start of a block,
// never half-way. Payloads go back to the message thread to be freed: the
// audio thread frees nothing unless both the return ring and the waiting list
// are full.
class CommandIntake {
public:
    CommandIntake();
    ~CommandIntake();  // frees every payload still held
    CommandIntake(const CommandIntake&) = delete;
    CommandIntake& operator=(const CommandIntake&) = delete;

    // Message thread: the document pushes commands (each owning its payloads
    // from then on) and frees what comes back.
    SpscRing<Command>& commandRing() { return commands_; }
    SpscRing<Bytes*>& returnRing() { return returns_; }
    int freeReturned() { return freeReturnedBytes(returns_); }

    // Message thread, processing stopped: drops every command not yet applied, freeing its payloads.
    void reset();

    // Audio thread: hands `apply` every command whose step has ended, in
    // order, then hands its payloads back. A step too large to stage is
    // applied in pieces of kStaging commands.
    template <typename Apply>
    void process(Apply&& apply);

private:
    template <typename Apply>
    void applyStaged(Apply& apply);
    void giveBack(Bytes* bytes);
    void flushWaiting();

    SpscRing<Command> commands_{kCommandRing};
    std::vector<Command> staged_;
    SpscRing<Bytes*> returns_{kReturnRing};
    std::array<Bytes*, kReturnWaiting> waiting_{};
    int waitingCount_ = 0;
};

template <typename Apply>
void CommandIntake::process(Apply&& apply) {
    flushWaiting();
    Command c;
    while (commands_.pop(c)) {
        if (c.kind() == CommandKind::Commit) {
            applyStaged(apply);
            continue;
        }
        if (staged_.size() >= kStaging) applyStaged(apply);
        staged_.push_back(c);
    }
}

template <typename Apply>
void CommandIntake::applyStaged(Apply& apply) {
    for (const Command& c : staged_) {
        apply(c);
        for (Bytes* bytes : payloadsOf(c)) giveBack(bytes);
    }
    staged_.clear();
}

}  // namespace vk77
