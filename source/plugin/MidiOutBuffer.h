// The engine's MIDI output handed to the host without touching the heap on
// the audio thread.
//
// The framework keeps a MIDI buffer as one growing byte array and inserts
// every event by scanning from its start; the VST3 wrapper sizes the host's
// buffer for about 227 events, while the engine may send 4,096 in a block.
// This keeps a buffer with room for them all, sized at preparation, trades it
// for the host's storage the first time, and from then on writes into that
// storage from the front, one event after the other.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

#include "engine/MidiEv.h"

namespace vk77 {

class MidiOutBuffer {
public:
    // Message thread: room for `events` events.
    void prepare(int events);
    // Audio thread: `host` then holds `events`, in the order given (the
    // engine sends them in time order), and nothing else.
    void writeInto(juce::MidiBuffer& host, const std::vector<MidiEv>& events);

private:
    juce::MidiBuffer spare_;
    const juce::uint8* roomy_ = nullptr;  // the storage with room for every event, now the host's
};

}  // namespace vk77
