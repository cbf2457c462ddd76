// One track's synth voice: plays a synth instrument one frame at a time
// (envelope, vibrato, performance list, sweeps and the extension's LFO, wheel,
// velocity and wavetable) and writes the wave that Paula loops.
#pragma once

#include <array>
#include <cstdint>

#include "song/SynthIns.h"

namespace vk77 {

constexpr int kSynthBufferBytes = 640;  // the wave Paula loops: 320 words

struct SynthVoice {
    // Waveforms, as the performance list selects them (minus one).
    enum Waveform : int { Triangle = 0, Sawtooth = 1, Square = 2, Noise = 3, Wavetable = 4 };

    // A limit-to-limit sweep of the pulse width or the filter position.
    struct Sweep {
        bool on = false;
        bool firstRun = false;  // the next run picks its direction from where it starts
        int counter = 0;        // frames until the next move
        int lower = 0, upper = 0;
        int position = 0;
        int direction = 1;
    };

    bool playing = false;

    // Envelope: level in 8.8 (64 x 256 full), phases counted down in frames.
    int32_t level = 0;
    int attackFrames = 0, decayFrames = 0, sustainFrames = 0, releaseFrames = 0;
    int32_t attackDelta = 0, decayDelta = 0, releaseDelta = 0;

    int playedNote = 0;  // 1..60; ProTracker C-1 is 25
    int listNote = 0;    // set by the performance list; 0 none
    bool listFixed = false;
    int waveLengthIndex = 0;                                  // wave of 4 << index bytes
    int insVolume = 64, trackVolume = 64, masterVolume = 64;  // 0..64 each

    int vibratoDelay = 0, vibratoSpeed = 0, vibratoDepth = 0, vibratoPos = 0;
    int vibratoOffset = 0;  // periods

    bool slideOn = false;
    int slideSpeed = 0;   // periods taken off per frame: positive slides up
    int slideOffset = 0;  // periods

    int hardCutFrames = 0;  // frames before the row's end
    bool hardCutRelease = false;
    bool cutArmed = false;
    int cutCountdown = 0;      // frames until the cut acts
    int cutReleaseFrames = 0;  // length of the release it starts

    Sweep square;  // position in the wave length's own width steps
    Sweep filter{.position = 32};
    int filterSpeed = 0;      // 0..63
    bool squareSkip = false;  // a wave offset set the width: the list's next width command yields

    int plPos = 0;
    int plWait = 0;  // frames, read as a signed byte
    int plSpeed = 1;

    int waveform = Triangle;
    bool newWave = false;  // the buffer no longer holds the present wave
    uint32_t noiseState = 640;
    int noiseOffset = 0;  // bytes into a set's noise

    int outPeriod = 428;  // Amiga period of the wave's byte rate
    int outVolume = 0;    // 0..64

    // Extension.
    bool extActive = false;
    int velocity = 127;  // 0..127
    int wheel = 0;       // modulation wheel 0..127
    int lfoPhase = 0;    // 1/1,024 of a cycle
    int lfoAmount = 0;   // the LFO value after the wheel, -256..256
    int randomValue = 0;
    uint32_t randomState = 0x2545F491;
    int effFilter = 32;  // filter position after envelope, velocity, LFO and wheel
    int reso = 0;        // 0..63
    int effSquare = 0;   // pulse width 0..32 after the LFO and mirroring
    int wavePos = 0;     // wavetable position, frames in 8.8
    int effWavePos = 0;  // after the LFO
    int scanDirection = 1;
    int waveFrames = 1;         // frames the wavetable sample is divided into
    bool extendedPath = false;  // the wave is computed (resonant filter, wavetable), not read from the table

    // Song reset.
    void reset() { *this = SynthVoice{}; }
    // Starts an instrument; `note` is 25 + the kNotePeriods index of the tracker note.
    void noteOn(const SynthIns& ins, int note);
    // One frame. `framesPerRow` times the hard cut from the end of the row.
    void frame(const SynthIns& ins, bool nextRowHasSlot, int framesPerRow);
    // Recomputes the output volume (also between frames, when the track's volume moves).
    void updateVolume(const SynthIns& ins);
    // The tracker's 9xx on a synth note: the pulse width, which the list's next width command yields to.
    void waveOffset(int param);
    // One performance-list effect.
    void plistCommand(int fx, int param);
    // Writes the 640-byte wave for the present state; `sample` is the wavetable
    // slot's data (`length` bytes), or null.
    void writeBuffer(int8_t* dst, const int8_t* sample, int32_t length);

    // The resonant filter of the computed waves: `length` bytes, run until settled, filtered once more.
    static void filterCycle(const int8_t* src, int length, int position, int resonance, int8_t* dst);
    // The filter's damping at a resonance 0..63 (256: none).
    static int filterQ(int resonance);

private:
    void hardCut(const SynthIns& ins, bool nextRowHasSlot, int framesPerRow);
    void envelope(const SynthIns& ins);
    void vibrato();
    void performanceList(const SynthIns& ins);
    void sweepSquare(const SynthIns& ins);
    void sweepFilter();
    void extension(const SynthIns& ins);
    void scanWavetable(const SynthIns& ins);
    int lfoValue(int shape) const;
    int nextRandom();
    void chooseWave(const SynthIns& ins);
    void updatePeriod();
    void writeTableWave(int8_t* dst) const;
    void writeComputedWave(int8_t* dst, const int8_t* sample, int32_t length) const;
    void writeFilteredNoise(int8_t* dst) const;
    void wavetableFrame(const int8_t* sample, int32_t length, int8_t* wave) const;
};

}  // namespace vk77
