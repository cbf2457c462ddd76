// Turns the song into register writes for the four Paula voices, one tick at a
// time, with ProTracker 2.3's effect semantics and the quirks songs rely on.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <variant>

#include "chip/ChipRam.h"
#include "chip/Paula.h"
#include "song/Module.h"

namespace vk77 {

struct Replayer;

// One note trigger, reported to the engine.
struct TrigEvent {
    int track = 0;
    int period = 0;
    int slot = 0;  // 0-based
    int volume = 0;
    bool jamTrigger = false;  // a live note rather than the song
};

// An ECx note cut.
struct NoteCut {
    int track = 0;
};

// A new pattern begins with this row.
struct PatternStart {
    int pattern = 0;
};

using TickEvent = std::variant<TrigEvent, NoteCut, PatternStart>;

// What the last tick or live note did beyond the voices' registers, in the
// order it happened, for the engine to act on once the tick is done. A tick
// triggers and cuts each track at most once and starts at most one pattern.
class TickEvents {
public:
    static constexpr int kCapacity = 2 * kTracks + 1;

    void clear() { count_ = 0; }
    void push(const TickEvent& e) {
        if (count_ < kCapacity) items_[size_t(count_++)] = e;
    }
    const TickEvent* begin() const { return items_.data(); }
    const TickEvent* end() const { return items_.data() + count_; }
    int size() const { return count_; }

private:
    std::array<TickEvent, kCapacity> items_{};
    int count_ = 0;
};

// The per-track synth voices as the replayer drives them. Every hook does
// nothing here, so a replayer without synth voices plays samples only.
struct SynthHooks {
    virtual ~SynthHooks() = default;
    virtual void reset() {}
    virtual void clockFlush(Replayer&) {}    // start of every tick: clocked frames now due
    virtual void synthTickEnd(Replayer&) {}  // end of every tick
    virtual void noteOn(Replayer&, int /*track*/, const SynthIns&, int /*note: 25 + note index*/) {}
    virtual void waveOffset(Replayer&, int /*track*/, uint8_t /*9xx parameter*/) {}
    virtual void liveNote(Replayer&, int /*track*/) {}  // a jam has just started a synth note
};

// ProTracker's channel record, one per track.
struct Channel {
    int32_t start = -1;      // chip address of the sample; -1: none since the reset
    int32_t waveStart = -1;  // invert-loop position
    int32_t loopStart = -1;  // chip address of the loop; -1: none
    int8_t volume = 0;
    int8_t tonePortDir = 0;  // 1: up in pitch, down in period
    uint8_t pattLoopRow = 0;
    uint8_t pattLoopCount = 0;
    uint8_t dmaBit = 0;
    uint8_t waveControl = 0;  // low nibble vibrato waveform, high nibble tremolo waveform
    uint8_t glissFunk = 0;    // low nibble glissando, high nibble invert-loop speed
    uint8_t sampleOffset = 0;
    uint8_t tonePortSpeed = 0;
    uint8_t vibratoCmd = 0;  // speed << 4 | depth
    uint8_t tremoloCmd = 0;  // speed << 4 | depth
    uint8_t finetune = 0;
    int8_t funkOffset = 0;
    uint8_t sample = 0;  // 0-based
    uint8_t vibratoPos = 0;
    uint8_t tremoloPos = 0;
    int16_t period = 0;
    uint16_t note = 0;  // the cell's raw period
    int16_t wantedPeriod = 0;
    uint16_t cmd = 0;     // command << 8 | parameter
    uint16_t length = 0;  // words, as written to Paula
    uint16_t replen = 0;  // words
    int32_t track = 0;
};

struct Replayer {
    Module* song = nullptr;
    Paula* paula = nullptr;
    ChipRam* chip = nullptr;
    SynthHooks* synth = nullptr;  // never null; wire() installs the silent hooks

    std::array<Channel, kTracks> channels{};

    int32_t tick = 0;
    uint32_t speed = 6;  // ticks per row
    int32_t bpm = 125;
    int32_t pendingBpm = -1;  // Fxx tempo for the next tick; -1 none
    int8_t row = 0;
    int16_t pos = 0;
    int8_t pattern = 0;
    bool stopped = false;  // F00
    bool ledFilter = false;
    bool patternMode = false;  // positions do not advance
    int8_t pendingPattern = -1;
    bool newPattern = false;
    int8_t breakRow = 0;
    bool posJump = false;
    bool breakFlag = false;
    uint8_t pattDelTime = 0;
    uint8_t pattDelTime2 = 0;
    uint16_t dmaConTemp = 0;
    bool jamTrigger = false;
    // How far into the present tick (0..1) the last live note started: a
    // clocked synth starts its frames there so that they stay on the tick grid.
    double jamPhase = 0.0;
    int16_t shownPos = 0;  // the row now playing, copied at each row start
    int8_t shownPattern = 0;
    int8_t shownRow = 0;
    std::array<int16_t, kTracks> trackPeriod{};
    std::array<int16_t, kTracks> trackVolume{};
    std::array<uint8_t, kTracks> slotKind{};  // 1: synth instrument
    std::array<uint8_t, kTracks> synthSlot{};
    std::array<int16_t, kTracks> synthPeriod{};
    // Every pattern the replay has pointed at since its reset, and so may
    // have read: what has played so far depends on no other pattern's cells.
    std::bitset<kMaxPatterns> reached;

    // Points the replayer at what it drives; `hooks` null means no synth voices.
    void wire(Module* module, Paula* chipAudio, ChipRam* memory, SynthHooks* hooks = nullptr);
    // Song reset: play from `position` and `startRow`; a `startPattern` above 99
    // means the position's own pattern.
    void reset(int position, int startRow, bool inPatternMode, int startPattern);

    void tickReplayer();
    // A live note: `period` 0 sets up the slot only, `volume` < 0 keeps the
    // slot's, `offset` in bytes; `tickPhase` is how far into the present tick
    // (0..1) it falls.
    void jam(int track, int period, int slot, int volume, int32_t offset, double tickPhase);
    // The events of the last tickReplayer or jam.
    const TickEvents& events() const { return events_; }

    // The next tick is the row tick on which a new pattern begins: a position start.
    bool startsPattern() const {
        return !stopped && newPattern && pattDelTime2 == 0 && uint32_t(tick + 1) >= speed;
    }

    // In pattern mode, the pattern that follows at the next pattern start.
    void queuePattern(int p);
    // A live note's gate has ended: the channel and its voice fall silent.
    void silenceTrack(int track);
    // The panel's note-off: as silenceTrack, and the track's volume reads 0.
    void noteOff(int track);
    // How many times live notes and launches have changed playback from
    // outside the song: while it stays the same, the song alone has played.
    uint64_t liveChanges() const { return liveChanges_; }

    // ProTracker's routines, one channel each.
    void playVoice(Channel& ch);
    void setPeriod(Channel& ch);
    void checkMoreEffects(Channel& ch);
    void chkefx2(Channel& ch);
    void E_Commands(Channel& ch);
    void tonePortNoChange(Channel& ch);
    void doRetrg(Channel& ch);
    void trig(Channel& ch);

private:
    int patternAt(int position) const;
    void setSlot(Channel& ch, int slot);
    void sampleOffsetBy(Channel& ch, uint8_t param);
    void effectTick(Channel& ch);
    void rowTick();
    void advanceRow();
    void patternLoop(Channel& ch, int count);
    PaulaVoice& voiceOf(const Channel& ch) { return paula->voices[ch.track]; }
    void writePeriod(const Channel& ch, int period);
    void writeVolume(const Channel& ch, int volume);
    void writeLoop(const Channel& ch);
    void portaUp(Channel& ch, int amount);
    void portaDown(Channel& ch, int amount);
    void arpeggio(Channel& ch);
    void vibrato(Channel& ch);
    void tremolo(Channel& ch);
    void volumeSlide(Channel& ch);
    void invertLoop(Channel& ch, int speed);
    bool isSynth(const Channel& ch) const { return slotKind[ch.track] == 1; }

    TickEvents events_;
    uint64_t liveChanges_ = 0;
};

}  // namespace vk77
