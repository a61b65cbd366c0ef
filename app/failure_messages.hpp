// Failures that touch the user's notes (a save, save-as, autosave, rescue,
// picture insert or open that failed) reach the screen as well as stderr.
#pragma once

#include <string>

// Writes `message` to stderr as one line and shows it in a message box,
// unless messages are held back (the session is ending, the display may be
// gone): then stderr alone has it.
void reportFailure(const std::string &message);

// Shows `message` in a message box alone, unless messages are held back.
void showFailure(const std::string &message);
// The same, once the command running now has ended and its error has
// reached stderr: for a command that fails by throwing.
void showFailureSoon(const std::string &message);

// While one lives, messages are held back: the session is ending, and a
// dialog could wait for a display that is gone.
class HeldBackFailureMessages {
public:
    HeldBackFailureMessages();
    ~HeldBackFailureMessages();
    HeldBackFailureMessages(const HeldBackFailureMessages &) = delete;
    HeldBackFailureMessages &operator=(const HeldBackFailureMessages &) = delete;

private:
    bool before_;
};

// One failure episode of a repeated step (the autosave tick): its first
// failure is reported; the same failure again, before the step next
// succeeds, is not. A different failure starts a new episode.
class FailureEpisode {
public:
    void failed(const std::string &message);
    void succeeded() { last_.clear(); }
    bool failing() const { return !last_.empty(); }

private:
    std::string last_;
};
