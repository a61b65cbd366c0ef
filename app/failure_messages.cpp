#include "app/failure_messages.hpp"

#include "app/dialog_titles.hpp"
#include "note/widgets.hpp"
#include "platform/tcl.hpp"

#include <exception>

namespace {

// Program-wide on purpose: while the process ends (the session's end, the
// display gone) no message box may wait for a click, whichever part of the
// program fails; it is a state of the process, not of its note.
bool heldBack = false;

}  // namespace

HeldBackFailureMessages::HeldBackFailureMessages() : before_(heldBack) { heldBack = true; }
HeldBackFailureMessages::~HeldBackFailureMessages() { heldBack = before_; }

void reportFailure(const std::string &message)
{
    tk::reportError(message);
    showFailure(message);
}

namespace {

std::vector<tk::Obj> messageBox(const std::string &message)
{
    std::vector<tk::Obj> words{"tk_messageBox", "-type", "ok", "-icon", "error", "-title", messageTitle,
                               "-message", message};
    if (tk::call({"winfo", "exists", widgets::window}).toBool())
        words.insert(words.end(), {"-parent", widgets::window});
    return words;
}

}  // namespace

void showFailure(const std::string &message)
{
    if (heldBack) return;
    try {
        tk::call(messageBox(message));
    } catch (const std::exception &error) {
        // The note may have ended while its message was up (the session
        // ended): the message went with it, and the line above stays.
        if (tk::applicationAlive()) tk::reportError(std::string("cannot show the message above: ") + error.what());
    }
}

void showFailureSoon(const std::string &message)
{
    if (heldBack) return;
    try {
        tk::call({"after", "idle", tk::Obj::list(messageBox(message))});
    } catch (const std::exception &error) {
        tk::reportError(std::string("cannot show the message: ") + error.what());
    }
}

void FailureEpisode::failed(const std::string &message)
{
    if (message == last_) return;
    last_ = message;
    reportFailure(message);
}
