// The command line of vk77-host, parsed into plain options.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vk77host {

// One piece of input for the window: text typed as it reads, one named key
// such as "Down", "F1" or "ctrl+shift+Left", or a click of the left button.
struct EditorInput {
    enum class Kind { Type, Key, Click };
    Kind kind = Kind::Type;
    std::string text;
    int x = 0, y = 0;  // a click's window pixels from the window's top-left corner
};

struct HostOptions {
    enum class Mode { Info, Render, Editor };
    Mode mode = Mode::Info;
    std::string bundle;
    std::string outWav;
    double seconds = 4.0;
    double rate = 48000.0;
    int block = 512;
    int prepareBlock = 0;      // block size given to prepareToPlay; 0: the same as `block`
    bool hostPosition = true;  // false: the play head reports no position
    double bpm = 125.0;
    std::optional<std::pair<double, double>> tempoChange;  // seconds, new bpm (from the next block on)
    double ppqStart = 0.0;
    bool hostPlaying = true;
    std::optional<std::pair<double, double>> loop;            // quarter notes
    std::optional<std::pair<double, double>> bypass;          // seconds: the blocks starting in it
    std::vector<std::pair<std::string, std::string>> params;  // ID or name, plain value
    std::string midiIn;
    std::string midiOut;  // every MIDI event the plug-in sent, as text lines
    std::string stateIn;
    std::string stateOut;
    std::string songOut;      // the song blob from the plug-in's state after the run
    std::string song;         // a MOD or song file restored as a saved state
    std::string pluginState;  // the plug-in's own state bytes, wrapped as a host would
    // The editor cursor's recording flags and options, armed for the run.
    bool record = false;
    bool edit = false;
    bool recTick = false;
    bool recVel = false;
    bool allBuses = false;
    bool floatWav = true;
    std::string screenshot;
    std::vector<EditorInput> editorInput;  // sent to the window after the handshake, in order
    int editorOpens = 1;                   // windows opened one after the other in this process
    int editorTimeoutMs = 20000;
    int editorSettleMs = 2000;  // for the page to draw and answer what was typed
    std::string holdUntil;      // the window stays open after the input until this file exists
};

// Empty when `name` is a key --key accepts, else the message.
std::string checkKeyName(const std::string& name);

// Fills `out` or returns an error message (empty on success).
std::string parseHostOptions(const std::vector<std::string>& args, HostOptions& out);

extern const char* const kHostUsage;

}  // namespace vk77host
