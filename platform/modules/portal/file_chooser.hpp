// The edge between the program and its desktop-portal module
// (file_chooser.cpp here, loaded by platform/x11/file_chooser.cpp the first time
// a file dialog is shown). Only plain C crosses it.
#pragma once

#include <cstddef>

extern "C" {

struct ScrivletPortalType {
    const char *label;
    const char *const *patterns;
    size_t patternCount;
    const char *const *mimeTypes;
    size_t mimeTypeCount;
};

struct ScrivletPortalRequest {
    int save;                  // SaveFile instead of OpenFile
    const char *parentWindow;  // "x11:<window id in hex>", or ""
    const char *title;
    const char *folder;  // absolute
    const ScrivletPortalType *types;
    size_t typeCount;
};

// Where a request stands.
enum ScrivletPortalState {
    scrivletPortalWaitingForReply = 0,  // the call went out; the portal has not answered it yet
    scrivletPortalDialogShown = 1,      // the portal took the call; its dialog is up
    scrivletPortalChosen = 2,           // result: the chosen path
    scrivletPortalCancelled = 3,
    scrivletPortalFailed = 4,  // result: what failed
    scrivletPortalAbsent = 5,  // no session bus, or no portal on it
};

// Starts one request (one at a time). Returns its state; on success
// scrivletPortalWaitingForReply, with *wakeup a descriptor that turns
// readable whenever the state may have changed (the reader drains it).
// Otherwise *result is a malloc'd message.
using ScrivletPortalStart = int (*)(const ScrivletPortalRequest *request, int *wakeup, char **result);
// The state of the current request; for Chosen and Failed *result is a
// malloc'd text, otherwise null.
using ScrivletPortalPoll = int (*)(char **result);
// Forgets the current request (answered or not); a late answer is dropped.
using ScrivletPortalForget = void (*)();
}
