// The document's undo and redo histories: the steps it can take back and
// forward again, the undo side kept within a byte budget.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "document/Step.h"

namespace vk77 {

class History {
public:
    // A step just committed: the redo side empties, and while the undo side is
    // over budget its oldest steps go, though never the newest, so the edit
    // just made can always be undone.
    void record(Step&& step);
    // The newest step to undo, or the last one undone, moved out; none when empty.
    std::optional<Step> takeUndo();
    std::optional<Step> takeRedo();
    // Where a step goes once it has been applied backward, or forward again.
    void undone(Step&& step);
    void redone(Step&& step);
    void clear();

    const std::deque<Step>& undoSteps() const { return undo_; }   // newest at the back
    const std::vector<Step>& redoSteps() const { return redo_; }  // next to redo at the back
    uint64_t undoBytes() const { return undoBytes_; }             // the undo steps' weights
    uint64_t budget() const { return budget_; }
    void setBudget(uint64_t bytes) { budget_ = bytes; }

private:
    std::deque<Step> undo_;
    std::vector<Step> redo_;
    uint64_t undoBytes_ = 0;
    uint64_t budget_ = 64ull << 20;  // bytes
};

}  // namespace vk77
