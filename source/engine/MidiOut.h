// MIDI note output: each track in MIDI or BOTH mode sends its song notes on its
// channel, with a volume controller and a pitch bend that follow the
// replayer's volumes, slides and vibrato.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/MidiEv.h"
#include "engine/Params.h"
#include "engine/Replayer.h"

namespace vk77 {

constexpr int kMidiOutLimit = 4096;  // MIDI output events per processor block
constexpr int kParkedNotes = 16;     // events ending notes, waiting for the next call
constexpr int kBendCentre = 8192;

class MidiOut {
public:
    MidiOut();

    // The events of every call of one processor block, positions within that
    // block, until the processor clears them.
    const std::vector<MidiEv>& events() const { return events_; }
    void clear() { events_.clear(); }
    // Events lost to a full list over the engine's life; read by the message thread.
    int64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

    // Message thread, processing stopped: every held note forgotten, its
    // note-off sent at the start of the next call, whatever song then plays.
    void park();

    // Audio thread. The start of an engine call `offset` samples into the
    // processor's block: the parked note-offs go out, and a track moved to
    // another channel, or back to audio only, ends its note where it sent it.
    void beginCall(int offset, const Params& params);
    // In place of a call while the host bypasses the instrument: the parked
    // note-offs go out, then every held note ends, at the start of the block.
    void bypass();
    // Appends one event at sample `at` of the present call.
    void emit(int at, uint8_t status, uint8_t data1, uint8_t data2);
    // A song note: the held note ends at once; the new one waits for the end of the tick.
    void trigger(const TrigEvent& e, const Params& params, int at);
    // A live note or a cut takes the track over: its note ends and the waiting one is dropped.
    void takeover(int track, int at);
    // Tracks whose voices entered their idle pass at `idle[track]` (-1 none)
    // samples after sample `from` end their notes there, in that order.
    void endIdleNotes(const std::array<int32_t, kTracks>& idle, int from);
    // Ends every note the tracks hold (stop, relocation) and forgets the waiting ones.
    void allNotesOff(int at);
    // After a tick or a MIDI event: the waiting note-ons, then the bends and
    // volume controllers of the held notes, where they changed.
    void process(const Params& params, const Replayer& replayer, int at);

private:
    void sendParked();

    // What a track has said on its MIDI channel.
    struct Track {
        int held = -1;  // sounding note; -1 none
        int heldPeriod = 0;
        int pending = -1;  // note to send at the end of the tick; -1 none
        int pendingPeriod = 0;
        int channel = 0;  // of the held note and of the values below
        int lastCc = -1;  // volume controller value; -1 none sent
        int lastBend = kBendCentre;
    };

    void endNote(int track, int at);
    void sendVolume(int track, const Params& params, const Replayer& replayer, int at);
    void sendBend(int track, const Params& params, const Replayer& replayer, int at);

    std::array<Track, kTracks> tracks_{};
    std::vector<MidiEv> events_;
    int offset_ = 0;  // the present call's place in the processor's block
    std::atomic<int64_t> dropped_{0};
    std::array<MidiEv, kParkedNotes> parked_{};
    int parkedCount_ = 0;
};

}  // namespace vk77
