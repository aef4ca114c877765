/*
 * Keeps two deques of deep-copied states: push records the state before an edit and clears redo,
 * while undo and redo pop one side and push a snapshot of what is shown onto the other.
 */
#include "editor/UndoHistory.h"

AnnotationList UndoHistory::snapshot(const AnnotationList& list) {
    AnnotationList copies;
    copies.reserve(list.size());
    for (const AnnotationRef& a : list) {
        // copy() per mark, so later edits of the live marks leave stored states untouched.
        copies.push_back(a->copy());
    }
    return copies;
}

UndoHistory::State UndoHistory::snapshot(const State& state) {
    State copy = state;
    copy.annotations = snapshot(state.annotations);
    return copy;
}

void UndoHistory::push(const State& current) {
    undoStack_.push_back(snapshot(current));
    redoStack_.clear();
    // Trims the front, dropping the oldest step once more than limit are stored.
    if (undoStack_.size() > limit) {
        undoStack_.pop_front();
    }
}

std::optional<UndoHistory::State> UndoHistory::undo(const State& current) {
    if (undoStack_.empty()) {
        return std::nullopt;
    }
    State previous = std::move(undoStack_.back());
    undoStack_.pop_back();
    // current is a const reference the caller still holds, so it is deep-copied onto the redo
    // side.
    redoStack_.push_back(snapshot(current));
    return previous;
}

std::optional<UndoHistory::State> UndoHistory::redo(const State& current) {
    if (redoStack_.empty()) {
        return std::nullopt;
    }
    State next = std::move(redoStack_.back());
    redoStack_.pop_back();
    undoStack_.push_back(snapshot(current));
    return next;
}
