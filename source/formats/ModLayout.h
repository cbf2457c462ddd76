// The MOD family's format tags and the layout probe that describes any
// MOD-family image, multi-channel ones included, without reading its song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk77 {

// The four-track tag groups that differ in how their effects must be read.
enum class ModGroup { None, ProTracker, StarTrekker, NoiseTracker };

struct ModTag {
    bool known = false;
    ModGroup group = ModGroup::None;  // None: more than four tracks, or a foreign layout
    std::string tracker;
    int channels = 0;
    bool paired = false;
    uint64_t patternOffset = 1084;  // bytes
};

struct ModLayout {
    std::string error;  // empty when the image is usable
    std::string tag;
    std::string tracker;
    int32_t channels = 0;
    uint64_t patternOffset = 0;  // bytes
    // 8-channel patterns stored as two 4-channel blocks; order entries count blocks.
    bool paired = false;
    int32_t storedPatterns = 0;
    int32_t patternCount = 0;
};

ModTag modTag(std::string_view tag);

// Fills every field but `error` as far as the probe got.
ModLayout modLayout(const uint8_t* data, size_t size);

// Where channel `channel`'s cell of `row` in song pattern `pattern` lies in a
// usable image of that layout.
uint64_t modCellOffset(const ModLayout& layout, int pattern, int row, int channel);

}  // namespace vk77
