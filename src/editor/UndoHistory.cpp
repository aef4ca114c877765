#include "editor/UndoHistory.h"

AnnotationList UndoHistory::snapshot(const AnnotationList& list) {
    AnnotationList copies;
    copies.reserve(list.size());
    for (const AnnotationRef& a : list) {
        copies.push_back(a->copy());
    }
    return copies;
}

void UndoHistory::push(const AnnotationList& current) {
    undoStack_.push_back(snapshot(current));
    redoStack_.clear();
    if (undoStack_.size() > limit) {
        undoStack_.pop_front();
    }
}

std::optional<AnnotationList> UndoHistory::undo(const AnnotationList& current) {
    if (undoStack_.empty()) {
        return std::nullopt;
    }
    AnnotationList previous = std::move(undoStack_.back());
    undoStack_.pop_back();
    redoStack_.push_back(snapshot(current));
    return previous;
}

std::optional<AnnotationList> UndoHistory::redo(const AnnotationList& current) {
    if (redoStack_.empty()) {
        return std::nullopt;
    }
    AnnotationList next = std::move(redoStack_.back());
    redoStack_.pop_back();
    undoStack_.push_back(snapshot(current));
    return next;
}
