#include "formats/PtSafe.h"

#include <algorithm>

#include "json/Json.h"

namespace vk77 {

namespace {

constexpr int32_t kPt23MaxLength = 65534;  // bytes ProTracker 2.3D keeps of a sample

std::string numberList(const std::vector<int>& numbers) {
    std::string out;
    for (size_t k = 0; k < numbers.size(); ++k) {
        if (k > 0) out += ", ";
        out += std::to_string(numbers[k]);
    }
    return out;
}

// "synth slot 3" or "synth slots 3, 12"; nothing when the list is empty.
void addListed(std::vector<std::string>& out, const char* noun, const std::vector<int>& numbers,
               const char* rest) {
    if (numbers.empty()) return;
    out.push_back(std::string(noun) + (numbers.size() == 1 ? " " : "s ") + numberList(numbers) + rest);
}

std::string jsonArray(const std::vector<std::string>& entries) {
    std::string out = "[";
    for (size_t k = 0; k < entries.size(); ++k) {
        if (k > 0) out += ',';
        out += jsonStr(entries[k]);
    }
    return out + "]";
}

}  // namespace

std::vector<int> unorderedPatterns(const Module& song) {
    std::vector<int> found;
    for (int p = std::max(song.numPatterns, 0); p < kMaxPatterns; ++p) {
        const auto first = song.patterns.begin() + cellIndex(p, 0, 0);
        if (std::any_of(first, first + kCellsPerPattern, [](const Note& n) { return n != Note{}; }))
            found.push_back(p);
    }
    return found;
}

std::string ptSafeJson(const Module& song, bool fourteenBit) {
    std::vector<int> deepSlots, synthSlots;
    int64_t chipBytes = 0;
    for (int s = 0; s < kSlots; ++s) {
        if (fourteenBit && slotIs14Bit(song, s)) deepSlots.push_back(s + 1);
        if (song.synths[s].active) synthSlots.push_back(s + 1);
        chipBytes += song.samples[s].length;
    }

    std::vector<std::string> issues;
    addListed(issues, "14-bit sample", deepSlots, " will export as 8-bit (a .mod holds 8 bits)");
    addListed(issues, "synth slot", synthSlots,
              " will export as a sample rendered at C-3 (other notes by resampling, no live modulation)");
    for (int s = 0; s < kSlots; ++s) {
        const int32_t length = song.samples[s].length;
        if (length > kPt23MaxLength)
            issues.push_back("sample " + std::to_string(s + 1) + " is " + std::to_string(length) +
                             " bytes; ProTracker 2.3D keeps the first 65534");
    }

    std::vector<std::string> notes;
    if (song.numPatterns > 64)
        notes.push_back(std::to_string(song.numPatterns) +
                        " patterns: saved as M!K!, which needs ProTracker 2.3 or later");
    addListed(notes, "pattern", unorderedPatterns(song),
              " not in the order list: not exported (kept in the project)");
    notes.push_back(std::to_string(chipBytes) + " bytes of samples in chip RAM");

    return std::string("{\"safe\":") + (issues.empty() ? "true" : "false") +
           ",\"issues\":" + jsonArray(issues) + ",\"notes\":" + jsonArray(notes) + "}";
}

}  // namespace vk77
