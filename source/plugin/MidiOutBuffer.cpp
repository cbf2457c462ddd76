/*
 * Packs the engine's events into the host's MIDI buffer in the framework's byte layout. prepare
 * sizes a spare buffer for the longest possible events. writeInto trades that buffer for the
 * host's storage once, then clears and appends in place.
 */
#include "plugin/MidiOutBuffer.h"

#include <cstring>

namespace vk77 {
namespace {

// The framework's layout of one event: sample position, byte count, bytes.
constexpr int kEventHeader = int(sizeof(juce::int32) + sizeof(juce::uint16));
constexpr int kLongestEvent = kEventHeader + 3;

}  // namespace

void MidiOutBuffer::prepare(int events) {
    spare_.ensureSize(size_t(events) * kLongestEvent);
}

void MidiOutBuffer::writeInto(juce::MidiBuffer& host, const std::vector<MidiEv>& events) {
    // The swap happens only when the host's storage is not the one recorded by the last swap, so a
    // host that reuses one buffer keeps writing into the roomy storage.
    if (roomy_ == nullptr || host.data.begin() != roomy_) {
        host.swapWith(spare_);
        roomy_ = host.data.begin();
    }
    host.clear();
    for (const MidiEv& e : events) {
        const int size = juce::MidiMessage::getMessageLengthFromFirstByte(e.status);
        juce::uint8 bytes[kLongestEvent];
        const juce::int32 position = e.position;
        const auto count = juce::uint16(size);
        std::memcpy(bytes, &position, sizeof position);
        std::memcpy(bytes + sizeof position, &count, sizeof count);
        const juce::uint8 message[]{e.status, e.data1, e.data2};
        std::memcpy(bytes + kEventHeader, message, size_t(size));
        host.data.addArray(&bytes[0], kEventHeader + size);
    }
}

}  // namespace vk77
