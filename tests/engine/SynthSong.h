// Songs whose tracks play synth instruments: every frame clock, the resonant
// and wavetable paths, noise, the tracker's effects on synth notes, and a
// sample note that ends a synth on its track. Both halves of its
// one pattern play the same 32 rows.
#pragma once

#include <string>

#include "song/Module.h"
#include "synth/SynthPresets.h"

namespace vk77::test {

inline SynthIns presetIns(int index) {
    SynthIns ins;
    std::string err;
    synthPreset(index, ins, err);
    return ins;
}

// Slots: 1 ACID LINE (clock 1, resonant, LFO), 2 KICK (clock 2, noise), 3 the
// "new" instrument at clock 0 (square and filter sweeps), 4 ZAP (clock 4), 5 a
// wavetable scanned at clock 3 from the sample in slot 6, 7 a plain sample.
inline Module synthSong() {
    Module song;
    song.synths[0] = presetIns(0);
    song.synths[1] = presetIns(33);
    song.synths[2] = newSynth();
    song.synths[3] = presetIns(38);
    SynthIns table = newSynth();
    table.clock = 3;
    table.reso = 20;
    table.waveSlot = 6;
    table.waveFrames = 4;
    table.waveScan = 9;
    table.lfoWave = 20;
    table.lfoRate = 40;
    table.plist[0] = PlistStep{.note = 1, .waveform = 5};
    song.synths[4] = table;
    for (int s = 0; s < 5; ++s) song.samples[size_t(s)].volume = 64;
    SampleHdr& wave = song.samples[5];
    wave.length = wave.loopLength = 2048;
    wave.volume = 64;
    for (int k = 0; k < 2048; ++k)
        song.chip[slotAddress(5) + uint32_t(k)] = int8_t((k * (1 + k / 512)) % 200 - 100);
    SampleHdr& plain = song.samples[6];
    plain.length = 3000;
    plain.volume = 50;
    for (int k = 0; k < 3000; ++k) song.chip[slotAddress(6) + uint32_t(k)] = int8_t((k / 7) % 2 ? 70 : -70);

    struct Cell {
        int row, track;
        uint16_t period;
        uint8_t slot, cmd, param;
    };
    const Cell cells[] = {
        {0, 0, 428, 1, 0x0, 0x00},  {0, 1, 856, 2, 0x0, 0x00},  {0, 2, 320, 3, 0xC, 0x30},
        {0, 3, 214, 5, 0x0, 0x00},  {2, 0, 0, 0, 0x1, 0x04},    {4, 1, 570, 2, 0x9, 0x10},
        {5, 2, 0, 0, 0xA, 0x03},    {6, 0, 381, 1, 0x4, 0x46},  {8, 3, 285, 4, 0x0, 0x37},
        {9, 1, 428, 7, 0x0, 0x00},  {11, 2, 254, 3, 0x9, 0x05}, {12, 0, 339, 1, 0xE, 0xC4},
        {13, 1, 226, 2, 0xE, 0xD2}, {14, 3, 160, 5, 0x3, 0x08}, {16, 0, 428, 1, 0xE, 0x92},
        {17, 2, 0, 0, 0xF, 0x03},   {18, 3, 856, 4, 0x2, 0x02}, {20, 1, 428, 2, 0x7, 0x44},
        {24, 0, 214, 1, 0xC, 0x18}, {26, 2, 480, 3, 0x0, 0x00}, {28, 3, 0, 0, 0xA, 0x20},
    };
    for (const Cell& c : cells) {
        for (int half : {0, 32})
            song.patterns[size_t(cellIndex(0, c.row + half, c.track))] =
                Note{c.period, c.slot, c.cmd, c.param};
    }
    return song;
}

}  // namespace vk77::test
