// The note's undo history: every change to the note's content, typing and
// commands alike, as steps that undo and redo take back and put back whole.
// How it works is told in undo_history.cpp.
#pragma once

class NoteWindow;

namespace undo {

struct History;

// Puts the history of `window` in front of its text area `widgets::notes`,
// just created: from then on every edit of the text area, whoever makes it, goes
// through the history, and the text area's own "edit" subcommands (undo,
// redo, separator, reset, canundo, canredo) are the history's. Starts an
// empty history.
void installHistory(NoteWindow &window);

// While one lives, a command runs as one step of its own: the steps before
// and after it are closed, and every change it makes, tag changes
// included, joins that one step. Nested ones make no further steps.
class CommandStep {
public:
    explicit CommandStep(NoteWindow &window);
    ~CommandStep();
    CommandStep(const CommandStep &) = delete;
    CommandStep &operator=(const CommandStep &) = delete;

private:
    History &history_;
};

// While one lives, edits of the text area are not recorded: replacing the
// whole note on opening another, after which the history starts anew.
class Unrecorded {
public:
    explicit Unrecorded(NoteWindow &window);
    ~Unrecorded();
    Unrecorded(const Unrecorded &) = delete;
    Unrecorded &operator=(const Unrecorded &) = delete;

private:
    History &history_;
};

}  // namespace undo
