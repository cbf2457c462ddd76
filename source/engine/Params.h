// The host parameters in the engine's own terms, refreshed before every block.
#pragma once

#include <array>
#include <cstdint>

#include "chip/OutputStage.h"
#include "song/Module.h"

namespace vk77 {

enum class SyncMode : uint8_t { Free = 0, Song = 1, Pattern = 2 };
enum class LedMode : uint8_t { Song = 0, Off = 1, On = 2 };
enum class OutMode : uint8_t { Audio = 0, Midi = 1, Both = 2 };

constexpr int kBuses = 4;

struct Params {
    SyncMode sync = SyncMode::Song;
    BoardModel model = BoardModel::A500;
    LedMode led = LedMode::Song;
    bool ntsc = false;
    bool measured = true;  // MEASURED voicing, else SCHEMATIC
    bool pcStereo = false;
    int lpb = 4;                                     // rows per beat
    std::array<uint8_t, kTracks> route{1, 1, 1, 1};  // bit b sends the track to bus b + 1
    std::array<bool, kTracks> mute{};
    std::array<bool, kTracks> solo{};
    std::array<OutMode, kTracks> outMode{};
    std::array<uint8_t, kTracks> midiChannel{0, 1, 2, 3};  // 0..15
    std::array<bool, kBuses> busMono{false, true, true, true};
    int c2Note = 60;
    int startBar = 1;
    int bendRange = 12;       // semitones
    int volumeCc = 7;         // 128 turns it off
    int patternChannel = 15;  // 0..15
    bool bits14 = false;
};

}  // namespace vk77
