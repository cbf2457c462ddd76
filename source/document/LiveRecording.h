// Live recording, the message thread's half: every entry the engine recorded
// becomes one committed, undoable step of the document.
#pragma once

#include <array>
#include <string>

#include "document/Document.h"
#include "engine/Recorder.h"

namespace vk77 {

class LiveRecording {
public:
    // Writes one entry into the song and commits it as one step; `delta`
    // (optional) receives the message. Entries that find no place in the song
    // are skipped and commit nothing.
    void write(Document& doc, const RecordedNote& entry, std::string* delta);

private:
    bool appendPattern(const Document& doc, const RecordedNote& entry, Step& step) const;
    bool writeCut(const Document& doc, const RecordedNote& entry, Step& step) const;
    bool writeNote(Document& doc, const RecordedNote& played, Step& step);

    // Whether each track's last note went to its exact place; a gate's cut
    // follows its note there.
    std::array<bool, kTracks> exact_{};
};

}  // namespace vk77
