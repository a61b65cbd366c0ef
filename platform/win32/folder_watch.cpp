// Windows: ReadDirectoryChangesW on each watched folder, waited for by one
// thread of each note window's watch. The thread sleeps in the kernel until
// a folder changes, then hands what changed to the event loop's thread as
// a Tcl event (Tcl_ThreadQueueEvent), which wakes its notifier: a folder
// where nothing changes costs nothing.
//
// Windows has no "written and closed": a file written in place tells of
// each write. The window lets a change settle before it reads the file
// (app/outside_changes.cpp); sync tools and our own saves replace a note
// by a rename, which is told once.
#include "platform/folder_watch.hpp"

#include "platform/tcl.hpp"
#include "platform/utf8_paths.hpp"
#include "platform/win32/wide.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

// One folder's handle and the read of its changes in flight.
struct WatchedFolder {
    fs::path path;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    // DWORD-aligned, as the system writes FILE_NOTIFY_INFORMATION records.
    std::vector<DWORD> buffer = std::vector<DWORD>(16384 / sizeof(DWORD));
    bool reading = false;
};

HANDLE openFolder(const fs::path &folder)
{
    // Every sharing mode: the folder's files and the folder itself may
    // still be renamed and deleted by anyone while it is watched.
    return CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

struct FolderWatch::Watches {
    using Change = std::pair<fs::path, std::string>;

    std::string changeCommand;
    std::vector<WatchedFolder> folders;
    Tcl_ThreadId loopThread = Tcl_GetCurrentThread();
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE armed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread waiter;

    std::mutex mutex;
    std::vector<Change> told;  // guarded by `mutex`
    bool eventQueued = false;  // guarded by `mutex`
    // Folders the thread could not read any more: the next watch() tries them again.
    std::atomic<int> lostFolders{0};

    Watches() = default;
    Watches(const Watches &) = delete;
    Watches &operator=(const Watches &) = delete;
    ~Watches()
    {
        stopWaiting();
        for (WatchedFolder &folder : folders) close(folder);
        // A change handed over and not yet taken goes with the watch.
        Tcl_DeleteEvents(isOurs, this);
        if (stop) CloseHandle(stop);
        if (armed) CloseHandle(armed);
    }

    static void close(WatchedFolder &folder)
    {
        if (folder.handle == INVALID_HANDLE_VALUE) return;
        CancelIoEx(folder.handle, &folder.overlapped);
        if (folder.reading) {
            DWORD ignored = 0;
            GetOverlappedResult(folder.handle, &folder.overlapped, &ignored, TRUE);
        }
        CloseHandle(folder.handle);
        if (folder.overlapped.hEvent) CloseHandle(folder.overlapped.hEvent);
        folder.handle = INVALID_HANDLE_VALUE;
        folder.overlapped.hEvent = nullptr;
        folder.reading = false;
    }

    void startWaiting()
    {
        if (folders.empty()) return;
        ResetEvent(stop);
        ResetEvent(armed);
        waiter = std::thread([this] { waitForChanges(); });
        // The system gathers a folder's changes from its first read on, and
        // a read is completed by the thread that asked for it: watch()
        // returns once the thread has asked, so that nothing that happens
        // after it is missed.
        WaitForSingleObject(armed, 5000);
    }

    void stopWaiting()
    {
        if (!waiter.joinable()) return;
        SetEvent(stop);
        waiter.join();
    }

    // ---- the waiting thread: no Tcl here but handing over ---------------------

    // Asks for the folder's next changes; false when the folder cannot be
    // read any more (deleted, or its drive gone).
    static bool readNext(WatchedFolder &folder)
    {
        ResetEvent(folder.overlapped.hEvent);
        folder.reading = ReadDirectoryChangesW(folder.handle, folder.buffer.data(),
                                               static_cast<DWORD>(folder.buffer.size() * sizeof(DWORD)), FALSE,
                                               watchedChanges, nullptr, &folder.overlapped, nullptr) != 0;
        return folder.reading;
    }

    void hand(std::vector<Change> changes)
    {

        if (changes.empty()) return;
        std::lock_guard<std::mutex> lock(mutex);
        for (Change &change : changes)
            if (std::find(told.begin(), told.end(), change) == told.end()) told.push_back(std::move(change));
        if (eventQueued) return;
        eventQueued = true;
        auto *event = static_cast<ChangeEvent *>(static_cast<void *>(Tcl_Alloc(sizeof(ChangeEvent))));
        event->header.proc = onChangeEvent;
        event->header.nextPtr = nullptr;
        event->watches = this;
        Tcl_ThreadQueueEvent(loopThread, &event->header, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(loopThread);
    }

    // What one completed read tells: each name that changed, or the folder
    // alone (an empty name) when the changes were too many to list.
    static std::vector<Change> changesOf(const WatchedFolder &folder, DWORD length)
    {
        std::vector<Change> changes;
        if (length == 0) {
            changes.emplace_back(folder.path, std::string());
            return changes;
        }
        const auto *bytes = reinterpret_cast<const char *>(folder.buffer.data());
        for (DWORD at = 0; at < length;) {
            const auto *record = reinterpret_cast<const FILE_NOTIFY_INFORMATION *>(bytes + at);
            const std::wstring_view name(record->FileName, record->FileNameLength / sizeof(wchar_t));
            // Changes below a folder inside this one are not ours.
            if (name.find(L'\\') == std::wstring_view::npos) changes.emplace_back(folder.path, win32::utf8(name));
            if (record->NextEntryOffset == 0) break;
            at += record->NextEntryOffset;
        }
        return changes;
    }

    // The folder went (or its drive): anything in it may have changed.
    void lose(const WatchedFolder &folder)
    {
        ++lostFolders;
        hand({{folder.path, std::string()}});
    }

    void waitForChanges()
    {
        for (WatchedFolder &folder : folders)
            if (!readNext(folder)) lose(folder);
        SetEvent(armed);
        for (;;) {
            std::vector<HANDLE> waited{stop};
            std::vector<WatchedFolder *> of{nullptr};
            for (WatchedFolder &folder : folders) {
                if (!folder.reading) continue;
                waited.push_back(folder.overlapped.hEvent);
                of.push_back(&folder);
            }
            const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(waited.size()), waited.data(), FALSE, INFINITE);
            if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED || woken >= WAIT_OBJECT_0 + waited.size()) return;
            WatchedFolder &folder = *of[woken - WAIT_OBJECT_0];
            DWORD length = 0;
            const bool read = GetOverlappedResult(folder.handle, &folder.overlapped, &length, FALSE) != 0;
            folder.reading = false;
            if (!read) {
                lose(folder);
                continue;
            }
            hand(changesOf(folder, length));
            if (!readNext(folder)) lose(folder);
        }
    }

    // ---- the event loop's thread ------------------------------------------------

    struct ChangeEvent {
        Tcl_Event header;
        Watches *watches;
    };

    static int isOurs(Tcl_Event *event, ClientData watches)
    {
        return event->proc == onChangeEvent && reinterpret_cast<ChangeEvent *>(event)->watches == watches;
    }

    static int onChangeEvent(Tcl_Event *event, int flags)
    {
        if (!(flags & TCL_FILE_EVENTS)) return 0;
        try {
            reinterpret_cast<ChangeEvent *>(event)->watches->tell();
        } catch (const std::exception &error) {
            tk::reportError(error.what());
        }
        return 1;
    }

    void tell()
    {

        std::vector<Change> changes;
        {
            std::lock_guard<std::mutex> lock(mutex);
            changes.swap(told);
            eventQueued = false;
        }
        // A command may change what is watched, and so end this watch's
        // thread.
        tellFolderChanges(std::string(changeCommand), changes);
    }
};

FolderWatch::FolderWatch() : watches_(std::make_unique<Watches>()) {}
FolderWatch::~FolderWatch() = default;

void FolderWatch::watch(const std::vector<fs::path> &folders, const char *command)
{
    Watches &w = *watches_;
    w.changeCommand = command;
    bool same = folders.size() == w.folders.size();
    for (size_t i = 0; same && i < folders.size(); ++i)
        same = folders[i] == w.folders[i].path && w.folders[i].handle != INVALID_HANDLE_VALUE;
    if (same && w.waiter.joinable() && w.lostFolders == 0) return;

    // The thread waits on a fixed set of folders: a new set, a new thread.
    w.stopWaiting();
    for (WatchedFolder &folder : w.folders) Watches::close(folder);
    w.folders.clear();
    w.lostFolders = 0;
    if (!w.stop || !w.armed) {
        tk::reportError("cannot watch the notes' folders for changes made elsewhere: " +
                        win32::systemMessage(GetLastError()));
        return;
    }
    // MAXIMUM_WAIT_OBJECTS, less the stop event: more folders than a note
    // window ever watches.
    for (const fs::path &path : folders) {
        if (w.folders.size() + 1 >= MAXIMUM_WAIT_OBJECTS) break;
        WatchedFolder folder;
        folder.path = path;
        folder.handle = openFolder(path);
        if (folder.handle == INVALID_HANDLE_VALUE) {
            tk::reportError("cannot watch " + utf8Text(path) + " for changes made elsewhere: " +
                            win32::systemMessage(GetLastError()));
            continue;
        }
        folder.overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        w.folders.push_back(std::move(folder));
    }
    w.startWaiting();
}

// The folder is held open with every sharing mode, so that holding it
// keeps no one from deleting or renaming it.
HeldFolder::HeldFolder(const fs::path &folder) : path_(folder)
{
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    descriptor_ = handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<std::intptr_t>(handle);
}

HeldFolder::~HeldFolder()
{
    if (descriptor_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(descriptor_));
}

HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1))
{
}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(descriptor_));
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

bool HeldFolder::stillThere() const
{
    if (descriptor_ < 0) return false;
    HANDLE held = reinterpret_cast<HANDLE>(descriptor_);
    // A deleted folder that someone still holds open waits to go.
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(held, FileStandardInfo, &standard, sizeof standard) || standard.DeletePending)
        return false;
    HANDLE named = CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const bool same = GetFileInformationByHandle(held, &a) && GetFileInformationByHandle(named, &b) &&
                      a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                      a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(named);
    return same;
}

}  // namespace platform
