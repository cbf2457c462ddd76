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
    {"synth", synth},
    {"sampleEdit", sampleEdit},
    {"reimport", reimport},
    {"slice", slice},
    {"sliceWrite", sliceWrite},
    {"sliceToSamples", sliceToSamples},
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
