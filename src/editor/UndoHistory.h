#pragma once

#include "editor/Annotation.h"
#include "editor/CanvasDocument.h"

#include <cstddef>
#include <deque>
#include <optional>

// Undo and redo as whole snapshots: deep copies of the marks, safe against later edits of the
// live ones, and the picture they lie on, which a crop replaces. At most `limit` snapshots are
// kept in all.
class UndoHistory {
public:
    using State = CanvasDocument::State;
    static constexpr std::size_t limit = 100;

    static AnnotationList snapshot(const AnnotationList& list);

    // Records `current` before a change; empties the redo side.
    void push(const State& current);

    // The state to show after one step back (or forward), given what is shown now; nothing when
    // there is no step.
    std::optional<State> undo(const State& current);
    std::optional<State> redo(const State& current);

    std::size_t undoDepth() const { return undoStack_.size(); }
    std::size_t redoDepth() const { return redoStack_.size(); }

private:
    static State snapshot(const State& state);

    std::deque<State> undoStack_;
    std::deque<State> redoStack_;
};
