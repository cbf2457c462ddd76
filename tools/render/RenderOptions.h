// The command line of vk77-render.
#pragma once

#include <optional>
#include <string>

#include "engine/Params.h"
#include "formats/ChannelPick.h"

namespace vk77 {

struct RenderOptions {
    std::string song;  // the MOD, XM, S3M or IT file, or a song blob
    std::string out;   // the WAV file; empty with --trace and --probe
    bool trace = false;
    bool probe = false;               // print what the file holds, as the channel picker sees it
    std::optional<ChannelPick> pick;  // the file's channels for the four tracks; none: as a host restores it
    int rate = 48000;                 // Hz
    double seconds = 0.0;             // 0: until the song ends or repeats
    bool floatSamples = false;
    Params params;  // the board settings; the sync mode is always FREE
};

extern const char* const kRenderUsage;

// Empty on success, else the message for the user.
std::string parseRenderOptions(int argc, const char* const* argv, RenderOptions& options);

}  // namespace vk77
