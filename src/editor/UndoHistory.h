#pragma once

#include "editor/Annotation.h"

#include <cstddef>
#include <deque>
#include <optional>

// Undo and redo as whole-list snapshots of deep copies: simple, and safe against later edits of
// the live marks. At most `limit` snapshots are kept in all.
class UndoHistory {
public:
    static constexpr std::size_t limit = 100;

    static AnnotationList snapshot(const AnnotationList& list);

    // Records `current` before a change; empties the redo side.
    void push(const AnnotationList& current);

    // The list to show after one step back (or forward), given what is shown now; nothing when
    // there is no step.
    std::optional<AnnotationList> undo(const AnnotationList& current);
    std::optional<AnnotationList> redo(const AnnotationList& current);

    std::size_t undoDepth() const { return undoStack_.size(); }
    std::size_t redoDepth() const { return redoStack_.size(); }

private:
    std::deque<AnnotationList> undoStack_;
    std::deque<AnnotationList> redoStack_;
};
