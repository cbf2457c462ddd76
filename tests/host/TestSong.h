// A busy four-track song written to a file for the host tests: every track
// plays a looped sample with effects on many rows.
#pragma once

#include <string>

#include "song/Module.h"

namespace vk77::test {

Module busySong();
// Writes `song` as a MOD file (or, with chunks, as a song blob) and returns `path`.
std::string writeSongFile(const Module& song, const std::string& path, bool asBlob = false);

}  // namespace vk77::test
