// The song as the host's saved state carries it: a plain MOD image that any
// MOD tracker opens, followed by tagged chunks for what a MOD cannot hold
// (unordered patterns, slice markers, 14-bit low planes, synth instruments).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/Module.h"

namespace vk77 {

// Every chunk is its payload, a 4-byte little-endian payload length and an
// 8-byte tag, so a reader peels chunks off the end.
std::vector<uint8_t> songBlob(const Module& song);

// True when the bytes end in one of the blob's chunks, as every blob does: a
// song whose name spells another format's signature is still a song blob.
bool endsInSongChunk(const uint8_t* data, size_t size);

// Reads a song blob or a plain MOD image. Empty on success, else the message
// for the user; `song` is meaningful only on success.
std::string readSongBlob(const uint8_t* data, size_t size, Module& song);

}  // namespace vk77
