// Reads four-track MOD images into a song, repairing the effects in which
// ProTracker's relatives differ from it, and cleans names for MOD name fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/ModLayout.h"
#include "song/Module.h"

namespace vk77 {

// Empty on success, else the message. `song` is reset once the tag is
// accepted, so a failure after that leaves a partial song: load into a scratch copy.
std::string loadMod(const uint8_t* data, size_t size, Module& song);

// Rewrites a cell written by a relative of ProTracker's as ProTracker plays it.
void repairEffect(Note& note, ModGroup group);

// Printable ASCII for a MOD name field: one '?' per other character, at most `maxChars` bytes.
std::string modName(std::string_view text, size_t maxChars);

}  // namespace vk77
