// The demo song: a short four-track piece in A minor written by code, with
// drums, bass, lead and arpeggio chords, using the common ProTracker effects.
#pragma once

#include "song/Module.h"

namespace vk77::demo {

Module composeDemo();

}  // namespace vk77::demo
