// The table of the panel's operations by "type", and the history's own two.
#include "document/Ops.h"

#include <algorithm>

#include "document/Document.h"
#include "json/Json.h"

namespace vk77::ops {

namespace {

std::string undo(Document& doc, const Json&, std::string* delta) {
    doc.undo(delta);
    return {};
}

std::string redo(Document& doc, const Json&, std::string* delta) {
    doc.redo(delta);
    return {};
}

std::string later(Document&, const Json& op, std::string*) {
    return op.str("type", "") + " is not available yet";
}

// Slicing refuses a synth slot before anything else, so the panel learns why at once.
std::string slotLater(Document& doc, const Json& op, std::string* delta) {
    const int slot = std::clamp(op.i("slot", doc.cursor.sample), 1, kSlots) - 1;
    if (doc.song.synths[size_t(slot)].active)
        return op.str("type", "") == "slice" ? "a synth slot has no sample to slice"
                                             : "a synth slot has no slices";
    return later(doc, op, delta);
}

struct Entry {
    std::string_view type;
    Op run;
};

constexpr Entry kOps[] = {
    {"cell", cell},
    {"block", block},
    {"clear", clear},
    {"transpose", transpose},
    {"insertRow", insertRow},
    {"deleteRow", deleteRow},
    {"order", order},
    {"songLength", songLength},
    {"insertOrder", insertOrder},
    {"deleteOrder", deleteOrder},
    {"sampleHeader", sampleHeader},
    {"clearSample", clearSample},
    {"songName", songName},
    {"transport", transport},
    {"cursor", cursor},
    {"launch", launch},
    {"jam", jam},
    {"undo", undo},
    {"redo", redo},
    {"copy", copy},
    {"cut", cut},
    {"paste", paste},
    {"synth", later},
    {"sampleEdit", later},
    {"reimport", later},
    {"slice", slotLater},
    {"sliceWrite", slotLater},
    {"sliceToSamples", slotLater},
};

}  // namespace

std::string dispatch(Document& doc, std::string_view text, std::string* delta) {
    if (delta != nullptr) delta->clear();
    doc.link.freeReturned();
    Json op;
    std::string err;
    if (!parseJson(text, op, &err)) return "bad JSON: " + err;
    const std::string type = op.str("type", "");
    for (const Entry& e : kOps)
        if (e.type == type) return e.run(doc, op, delta);
    return "unknown op '" + type + "'";
}

}  // namespace vk77::ops
