// The host and plug-in tests' song: every track plays a looped sample with
// effects on many rows (the engine tests' busySong is another, denser one).
#pragma once

#include <string>

#include "song/Module.h"

namespace vk77::test {

Module loopedSong();
// loopedSong and everything its MOD image cannot hold: a pattern the order list
// misses, a 14-bit low plane, a synth instrument and slice markers.
Module richSong();
// Writes `song` as a MOD file (or, with chunks, as a song blob) and returns `path`.
std::string writeSongFile(const Module& song, const std::string& path, bool asBlob = false);

}  // namespace vk77::test
