// A synth instrument's JSON form: the form the panel edits and the presets are
// written in. Reading rounds and clamps every value; only a broken performance
// list is refused.
#pragma once

#include <string>

#include "json/Json.h"
#include "song/SynthIns.h"

namespace vk77 {

std::string synthJson(const SynthIns& ins);
// True with `ins` active and sanitised; false with the message in `error`.
bool synthFromJson(const Json& json, SynthIns& ins, std::string& error);

}  // namespace vk77
