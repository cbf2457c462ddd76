#include "document/Step.h"

namespace vk77 {

namespace {

uint64_t byteCount(const SharedBytes& bytes) {
    return bytes ? bytes->size() : 0;
}

// Approximates the memory a step keeps alive, sample bytes counted in full.
uint64_t weightOf(const Change& c) {
    uint64_t weight = sizeof(Change);
    if (c.kind == CommandKind::SampleData)
        weight +=
            byteCount(c.dataBefore) + byteCount(c.dataAfter) + byteCount(c.lowBefore) + byteCount(c.lowAfter);
    else if (c.kind == CommandKind::Slices)
        weight += 2 * sizeof(SliceSet);
    else if (c.kind == CommandKind::Synth)
        weight += 2 * sizeof(SynthIns);
    return weight;
}

}  // namespace

void Step::add(Change&& change) {
    weight += weightOf(change);
    changes.push_back(std::move(change));
}

}  // namespace vk77
