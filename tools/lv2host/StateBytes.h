// The plug-in's saved state as bytes, and the two encodings it travels in:
// the framework's text form of a memory block (the LV2 state string) and the
// plug-in's own state (magic, length, XML with the song blob in Base64).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vk77lv2 {

// The framework's text form: the byte count, '.', then six bits per
// character, lowest bits first, from the framework's own alphabet.
std::string encodeFrameworkText(const std::vector<uint8_t>& bytes);
// Returns an error message, empty on success.
std::string decodeFrameworkText(const std::string& text, std::vector<uint8_t>& bytes);

// The plug-in's state holding `song` (a MOD file or song blob) and no parameters.
std::vector<uint8_t> stateForSong(const std::vector<uint8_t>& song);
// The song blob inside the plug-in's state. Returns an error message, empty on success.
std::string songOfState(const std::vector<uint8_t>& state, std::vector<uint8_t>& song);

}  // namespace vk77lv2
