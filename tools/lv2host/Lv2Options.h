// The command line of vk77-lv2host, parsed into plain options.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vk77lv2 {

struct Lv2Options {
    enum class Mode { Render, Values };
    // How often the host sends time:Position: in every block, as Ardour 7.3
    // does; once, at the start, as hosts that send it only when it changes;
    // or never.
    enum class Position { Every, Once, None };
    Mode mode = Mode::Values;
    std::string bundle;  // the bundle's directory
    std::string outWav;
    double seconds = 4.0;
    double rate = 48000.0;
    int block = 512;
    double bpm = 125.0;
    double ppqStart = 0.0;
    bool hostPlaying = true;
    Position position = Position::Every;
    bool ardourTicks = false;  // the beat rounded to 1,920 ticks, the frame exact, as Ardour 7.3 sends them
    bool ask = false;          // send patch:Get for every parameter in the first block
    bool askEach = false;      // one patch:Get per parameter, naming it
    std::vector<std::pair<std::string, std::string>> params;  // label, plain value
    std::string song;      // a MOD file or song blob, restored as the plug-in's state
    std::string stateIn;   // a state bundle written by --state-out
    std::string stateOut;  // a state bundle to write after the run
    std::string songOut;   // the song blob held in the plug-in's state after the run
};

// Fills `out` or returns an error message (empty on success).
std::string parseLv2Options(const std::vector<std::string>& args, Lv2Options& out);

extern const char* const kLv2Usage;

}  // namespace vk77lv2
