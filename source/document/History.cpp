#include "document/History.h"

#include <utility>

namespace vk77 {

void History::record(Step&& step) {
    redo_.clear();
    redone(std::move(step));
    while (undoBytes_ > budget_ && undo_.size() >= 2) {
        undoBytes_ -= undo_.front().weight;
        undo_.pop_front();
    }
}

std::optional<Step> History::takeUndo() {
    if (undo_.empty()) return std::nullopt;
    std::optional<Step> step(std::move(undo_.back()));
    undo_.pop_back();
    undoBytes_ -= step->weight;
    return step;
}

std::optional<Step> History::takeRedo() {
    if (redo_.empty()) return std::nullopt;
    std::optional<Step> step(std::move(redo_.back()));
    redo_.pop_back();
    return step;
}

void History::undone(Step&& step) {
    redo_.push_back(std::move(step));
}

// The budget is left to the next record: a redo only gives back what an undo took.
void History::redone(Step&& step) {
    undoBytes_ += step.weight;
    undo_.push_back(std::move(step));
}

void History::clear() {
    undo_.clear();
    redo_.clear();
    undoBytes_ = 0;
}

}  // namespace vk77
