// The document's one channel to the engine: commands go into the engine's
// ring in exactly the order they were sent, waiting in an overflow queue
// while the ring is full, and byte buffers the engine is done with come back
// to be freed here, never on the audio thread.
#pragma once

#include <cstddef>
#include <deque>

#include "engine/CommandIntake.h"
#include "engine/SpscRing.h"

namespace vk77 {

class EngineLink {
public:
    EngineLink() = default;
    ~EngineLink();
    // Queued commands own their payloads, so a link is never copied.
    EngineLink(const EngineLink&) = delete;
    EngineLink& operator=(const EngineLink&) = delete;

    // The engine's rings; until then every command waits.
    void connect(SpscRing<Command>* commands, SpscRing<Bytes*>* returns);
    void send(const Command& command);
    // The processor's timer: waiting commands into the ring while it has room.
    void flushOverflow();
    void freeReturned();
    // Drops the waiting commands and frees their payloads.
    void discardWaiting();
    size_t waiting() const { return overflow_.size(); }

private:
    SpscRing<Command>* commandRing_ = nullptr;
    std::deque<Command> overflow_;  // owns the payloads of the commands it holds
    SpscRing<Bytes*>* returnRing_ = nullptr;
};

}  // namespace vk77
