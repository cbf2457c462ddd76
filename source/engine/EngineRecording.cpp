// The engine's part in live recording: which notes are recorded, and where
// they fall in the song at the sample they are played.
#include "engine/Engine.h"

namespace vk77 {

void Engine::placeRecorded(RecordedNote& note) const {
    placeNote(note, replayer_, place());
}

// While stopped a note is a step entry, written wherever the editor cursor
// is; while the song runs it has places in the song, and a slice note's gate
// becomes cuts that follow the note into the ring.
void Engine::recordNote(const PlayedNote& played) {
    const bool running = clock_.state() != RunState::Stopped;
    if (!recorder_.recordsNotes(running)) return;
    RecordedNote note = recordedEntry(played);
    std::array<RecordedNote, 2> cuts;
    int cutCount = 0;
    if (running) {
        placeRecorded(note);
        if (played.gateSamples > 0.0)
            cutCount = gateCuts(note, played.gateSamples, tickLength(), int(replayer_.speed), cuts);
    } else {
        note.stepEntry = true;
    }
    recorder_.publish(note);
    for (int i = 0; i < cutCount; ++i) recorder_.publish(cuts[size_t(i)]);
}

// In PATTERN sync the patterns heard are appended to the order list. Those
// a relocation passes over were not heard: a host looping over a stretch
// would otherwise append everything before the loop on every pass.
void Engine::recordPattern(int pattern) {
    if (replayer_.patternMode && params.sync == SyncMode::Pattern && recorder_.recordsPatterns())
        recorder_.publish(patternEntry(pattern));
}

}  // namespace vk77
