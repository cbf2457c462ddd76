// The command line of vk77-render.
#pragma once

#include <string>

#include "engine/Params.h"

namespace vk77 {

struct RenderOptions {
    std::string song;  // the MOD file or song blob
    std::string out;   // the WAV file; empty with --trace
    bool trace = false;
    int rate = 48000;      // Hz
    double seconds = 0.0;  // 0: until the song ends or repeats
    bool floatSamples = false;
    Params params;  // the board settings; the sync mode is always FREE
};

extern const char* const kRenderUsage;

// Empty on success, else the message for the user.
std::string parseRenderOptions(int argc, const char* const* argv, RenderOptions& options);

}  // namespace vk77
