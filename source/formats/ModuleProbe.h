// Describes a module file before its channels are picked: what it is, and per
// channel how many notes and busy cells it holds and how often two channels
// are busy on the same row, which the panel's channel picker shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/ModLayout.h"

namespace vk77 {

// For XM, S3M and IT the layout fields carry the reader's error, the format
// (in `tag`), tracker, channels and patterns (in `patternCount`).
struct ModProbe : ModLayout {
    std::string name;
    int songLength = 0;
    std::vector<int> notes;                   // per channel: cells with a note
    std::vector<int> busyRows;                // per channel: cells that hold anything
    std::vector<std::vector<int>> conflicts;  // [i][j]: rows on which both are busy
    bool foreign = false;                     // XM, S3M or IT
};

ModProbe probeModule(const uint8_t* data, size_t size);

// {"ok":true,"name":...,"needsPicker":...,"notes":[...],...}, or {"ok":false,"error":...}.
std::string probeJson(const ModProbe& probe);

}  // namespace vk77
