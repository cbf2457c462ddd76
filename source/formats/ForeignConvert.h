// Folds an XM, S3M or IT song into the four-track model: the chosen channels,
// patterns cut into 64-row blocks, the 31 most-played samples resampled to
// 8-bit at periods that fit the notes they play, and the source's commands
// translated, with everything that changed or was lost counted.
#pragma once

#include <string>

#include "formats/ChannelPick.h"
#include "formats/ForeignSong.h"
#include "song/Module.h"

namespace vk77 {

struct ForeignReport {
    std::string format;
    int channels = 0;        // of the source song
    int slots = 0;           // samples that became slots
    int samplesLeftOut = 0;  // played samples beyond the 31 most used
    int notesLeftOut = 0;    // notes whose instrument or sample was missing, empty or left out
    int folded = 0;          // notes moved by octaves into their slot's range
    int converted = 0;       // commands written as a different ProTracker command
    int dropped = 0;         // commands, tempo settings and jump rows lost
    int envelopes = 0;       // instruments with a volume envelope that the song uses
    int samplesCut = 0;      // slots cut to the longest sample
    int unsupported = 0;     // cells that would have played an AdLib instrument
    int conflicts = 0;       // rows where both of a track's channels were busy
    int jumps = 0;           // jumps and breaks whose target had to change
    bool songCut = false;    // the song was cut at 100 patterns or 128 positions

    std::string json() const;
};

// `song` read without error, `pick` valid for its channels. Cannot fail:
// what does not fit is counted in `report` and left out.
void convertForeign(const FSong& song, const ChannelPick& pick, Module& module, ForeignReport& report);

}  // namespace vk77
