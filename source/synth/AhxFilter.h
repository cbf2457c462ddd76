// The fixed-point state-variable filter shared by the waveform table and the
// voice's resonant path: 16.16 integrators kept to a signed byte above.
#pragma once

#include <cstdint>

namespace vk77::ahx {

struct SvfState {
    int32_t band = 0;
    int32_t low = 0;
};

// Values past a signed byte in the upper 16 bits land on its ends, with the
// low bits of the upper end cleared as the original filter does.
inline int32_t svfLimit(int32_t v) {
    // One rarely taken branch: conditional moves would lengthen the filter's
    // serial chain on every byte.
    if (uint32_t(v + 0x800000) > 0xFFFFFF) [[unlikely]]
        return v > 0 ? 0x7F0000 : -0x800000;
    return v;
}

// One byte through the table's filter (no resonance, unity gain); returns the
// high-pass value, the low-pass one being the new `s.low`.
inline int32_t waveFilterStep(SvfState& s, int8_t x, int32_t a) {
    const int32_t h = svfLimit(int32_t(x) * 65536 - s.band - s.low);
    s.band = svfLimit(s.band + a * (h >> 8));
    s.low = svfLimit(s.low + a * (s.band >> 8));
    return h;
}

}  // namespace vk77::ahx
