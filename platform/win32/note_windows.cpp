// Windows: a note window is the toolkit's wrapper window (the top-level
// window Windows manages) carrying the window property "Scrivlet.Note".
// Window properties are kept by the window system, so every process reads
// them with GetProp. A property holds a handle-sized number, not text: the
// note file a window shows is published as a 64-bit hash of its absolute,
// canonical path, lower-cased as Windows compares paths
// ("Scrivlet.NoteFile", absent while the window is unbound).
//
// Hiding a note hides its window (not minimising it: Windows keeps a
// minimised window without a taskbar button on the desktop, as a small
// title bar) and puts "Scrivlet.Hidden" on it, so that its own stacking
// tick, which otherwise shows the note again, leaves it hidden. Showing takes the mark away, restores the window and
// brings it to the front; the process that asks (the one the user just
// started, which Windows lets take the foreground) first allows the note's
// process to take it too (AllowSetForegroundWindow).
//
// The toolkit makes the wrapper when the window is first mapped, and makes
// it anew when its frame style changes: the marks are put on the wrapper
// at every map and at every change of the note file.

#include "platform/note_windows.hpp"

#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"
#include "platform/win32/wide.hpp"

#include <windows.h>

#include <tk.h>
#include <tkPlatDecls.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace platform {
namespace {

constexpr const wchar_t *noteMark = L"Scrivlet.Note";
constexpr const wchar_t *noteFileMark = L"Scrivlet.NoteFile";
constexpr const wchar_t *hiddenMark = L"Scrivlet.Hidden";

// This process's note window, while it exists.
struct OwnWindow {
    Tk_Window tkwin = nullptr;
    std::uintptr_t file = 0;  // the published hash; 0 while unbound
    bool hiddenSeen = false;  // seen hidden while marked so
};
OwnWindow own;

// The identity of a note file: FNV-1a over its absolute, canonical path,
// lower-cased. Never 0, which stands for "unbound".
std::uintptr_t fileKey(const std::string &file)
{
    std::error_code error;
    std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::absolute(utf8Path(file)), error);
    if (error) path = std::filesystem::absolute(utf8Path(file), error).lexically_normal();
    std::wstring text = path.make_preferred().wstring();
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    std::uint64_t hash = 14695981039346656037ull;
    for (wchar_t c : text) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    return hash == 0 ? 1 : static_cast<std::uintptr_t>(hash);
}

HANDLE asHandle(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::vector<HWND> noteWindows()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (GetPropW(window, noteMark)) reinterpret_cast<std::vector<HWND> *>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

DWORD processOf(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

void showWindow(HWND window, bool activate)
{
    RemovePropW(window, hiddenMark);
    AllowSetForegroundWindow(processOf(window));
    if (IsIconic(window)) ShowWindowAsync(window, activate ? SW_RESTORE : SW_SHOWNOACTIVATE);
    else if (!IsWindowVisible(window)) ShowWindowAsync(window, activate ? SW_SHOW : SW_SHOWNA);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | (activate ? 0 : SWP_NOACTIVATE));
    if (activate) SetForegroundWindow(window);
}

void hideWindow(HWND window)
{
    SetPropW(window, hiddenMark, asHandle(1));
    ShowWindowAsync(window, SW_HIDE);
}

// The wrapper of our note window, or null while the toolkit has made none.
HWND ownWrapper()
{
    if (!own.tkwin || !Tk_WindowId(own.tkwin)) return nullptr;
    HWND child = Tk_GetHWND(Tk_WindowId(own.tkwin));
    return child ? GetAncestor(child, GA_ROOT) : nullptr;
}

void putMarks()
{
    HWND wrapper = ownWrapper();
    if (!wrapper) return;
    SetPropW(wrapper, noteMark, asHandle(1));
    if (own.file) SetPropW(wrapper, noteFileMark, asHandle(own.file));
    else RemovePropW(wrapper, noteFileMark);
}

void onStructure(ClientData, XEvent *event)
{
    if (event->type == MapNotify) putMarks();
    // The window goes (with its wrapper and the marks on it); a later one
    // is marked anew.
    else if (event->type == DestroyNotify) own = {};
}

Tk_Window toplevelOf(const char *path)
{
    Tcl_Interp *interp = tk::interp();
    Tk_Window main = interp ? Tk_MainWindow(interp) : nullptr;
    Tk_Window tkwin = main ? Tk_NameToWindow(interp, path, main) : nullptr;
    if (!tkwin) throw tk::TclError(std::string("bad window path name \"") + path + "\"");
    return tkwin;
}

}  // namespace

int gatherNoteWindows(NoteWindowsAction action)
{
    const std::vector<HWND> notes = noteWindows();
    for (size_t i = 0; i < notes.size(); ++i) {
        if (action == NoteWindowsAction::showAll)
            showWindow(notes[i], i + 1 == notes.size());  // the last one shown keeps the foreground
        else
            hideWindow(notes[i]);
    }
    return static_cast<int>(notes.size());
}

bool raiseWindowShowing(const std::string &file)
{
    const std::uintptr_t wanted = fileKey(file);
    const DWORD self = GetCurrentProcessId();
    for (HWND window : noteWindows()) {
        if (reinterpret_cast<std::uintptr_t>(GetPropW(window, noteFileMark)) != wanted) continue;
        if (processOf(window) == self) continue;
        showWindow(window, true);
        return true;
    }
    return false;
}

void markNoteWindow(const char *path)
{
    Tk_Window tkwin = toplevelOf(path);
    Tk_MakeWindowExist(tkwin);
    if (own.tkwin != tkwin) {
        if (own.tkwin) Tk_DeleteEventHandler(own.tkwin, StructureNotifyMask, onStructure, nullptr);
        Tk_CreateEventHandler(tkwin, StructureNotifyMask, onStructure, nullptr);
        own = {tkwin, 0, false};
    }
    putMarks();
}

void publishNoteFile(const char *path, const std::string &file)
{
    if (toplevelOf(path) != own.tkwin) markNoteWindow(path);
    own.file = file.empty() ? 0 : fileKey(file);
    putMarks();
}

bool keptHidden()
{
    HWND wrapper = ownWrapper();
    if (!wrapper || !GetPropW(wrapper, hiddenMark)) {
        own.hiddenSeen = false;
        return false;
    }
    if (!IsWindowVisible(wrapper) || IsIconic(wrapper)) {
        own.hiddenSeen = true;
        return true;
    }
    // Not hidden yet: the hiding is on its way. Hidden and shown again since
    // by other means: the mark no longer holds.
    if (!own.hiddenSeen) return true;
    own.hiddenSeen = false;
    RemovePropW(wrapper, hiddenMark);
    return false;
}

}  // namespace platform
