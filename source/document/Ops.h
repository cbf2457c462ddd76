// The panel's operations. Each reads its arguments from one JSON command,
// edits the document through a step it commits or sends the engine a live
// request, and returns the message for the user, empty on success; `delta`
// (optional) receives the delta message when a step was committed.
// A new operation is a function declared here, written in the file of its
// group, and one line in the table of Ops.cpp.
#pragma once

#include <string>
#include <string_view>

namespace vk77 {

class Document;
struct Json;

namespace ops {

using Op = std::string (*)(Document& doc, const Json& op, std::string* delta);

// Frees what the engine handed back, parses `text` and runs the operation its "type" names.
std::string dispatch(Document& doc, std::string_view text, std::string* delta);

// Pattern edits (PatternOps.cpp).
std::string cell(Document& doc, const Json& op, std::string* delta);
std::string block(Document& doc, const Json& op, std::string* delta);
std::string clear(Document& doc, const Json& op, std::string* delta);
std::string transpose(Document& doc, const Json& op, std::string* delta);
std::string insertRow(Document& doc, const Json& op, std::string* delta);
std::string deleteRow(Document& doc, const Json& op, std::string* delta);
// Blocks to and from other trackers through the clipboard's text.
std::string copy(Document& doc, const Json& op, std::string* delta);
std::string cut(Document& doc, const Json& op, std::string* delta);
std::string paste(Document& doc, const Json& op, std::string* delta);

// The order list, the song's length and name, slot headers (SongOps.cpp).
std::string order(Document& doc, const Json& op, std::string* delta);
std::string songLength(Document& doc, const Json& op, std::string* delta);
std::string insertOrder(Document& doc, const Json& op, std::string* delta);
std::string deleteOrder(Document& doc, const Json& op, std::string* delta);
std::string songName(Document& doc, const Json& op, std::string* delta);
std::string sampleHeader(Document& doc, const Json& op, std::string* delta);
std::string clearSample(Document& doc, const Json& op, std::string* delta);

// Synth instruments in slots (SynthOps.cpp).
std::string synth(Document& doc, const Json& op, std::string* delta);
// A slot's sample: the re-import from the kept source and the destructive edits (SampleOps.cpp).
std::string reimport(Document& doc, const Json& op, std::string* delta);
std::string sampleEdit(Document& doc, const Json& op, std::string* delta);

// Slices: markers and their settings, the slice keys, writing slices into a
// pattern and into slots (SliceOps.cpp).
std::string slice(Document& doc, const Json& op, std::string* delta);
std::string sliceWrite(Document& doc, const Json& op, std::string* delta);
std::string sliceToSamples(Document& doc, const Json& op, std::string* delta);

// Live requests, which reach the engine at once and touch neither the song nor its history (LiveOps.cpp).
std::string transport(Document& doc, const Json& op, std::string* delta);
std::string cursor(Document& doc, const Json& op, std::string* delta);
std::string launch(Document& doc, const Json& op, std::string* delta);
std::string jam(Document& doc, const Json& op, std::string* delta);

}  // namespace ops
}  // namespace vk77
