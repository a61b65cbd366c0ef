// Holds on files that a note window shows, so that clearing the picture
// cache in any window leaves them alone: a shared advisory lock (flock) on
// POSIX, an open handle that refuses deletion on Windows. A hold lasts as
// long as its FileHold; a process that ends drops its holds with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace platform {

// What removeUnlessHeld did.
enum class Removal { removed, held, gone };

class FileHold {
public:
    FileHold() = default;
    FileHold(FileHold &&other) noexcept;
    FileHold &operator=(FileHold &&other) noexcept;
    FileHold(const FileHold &) = delete;
    FileHold &operator=(const FileHold &) = delete;
    ~FileHold();

    bool holds() const { return handle_ != none; }

private:
    friend std::optional<FileHold> createHeldFile(const std::filesystem::path &, std::string_view);
    friend FileHold holdFile(const std::filesystem::path &);
    friend Removal removeUnlessHeld(const std::filesystem::path &, const std::function<void()> &);
    static constexpr std::intptr_t none = -1;
    explicit FileHold(std::intptr_t handle);  // takes over `handle`; POSIX counts it
    void release();
    std::intptr_t handle_ = none;  // a descriptor on POSIX, a HANDLE on Windows
};

// Writes `bytes` into a new file `path`, unless a file of that name exists:
// the name is claimed in one step with the complete file (POSIX) or
// created exclusively (Windows), and the file is held from the moment it
// has its name, so no other window can take it away in between. nullopt
// when the name is taken. Throws std::runtime_error("cannot write PATH:
// why") for any other failure; then no file of that name was made. On
// POSIX the hold is let go once the file has its name if the process
// already holds as many files as it may keep descriptors open for (see
// holdFile).
std::optional<FileHold> createHeldFile(const std::filesystem::path &path, std::string_view bytes);

// Holds the existing file `path`. Throws std::runtime_error("cannot hold
// PATH: why") when it cannot be opened. On POSIX a hold is an open
// descriptor, and holds keep within a share of the process's descriptor
// limit; past it this returns a FileHold that holds nothing (holds() is
// false), and the file is shown unheld.
FileHold holdFile(const std::filesystem::path &path);

// Runs `remove` on `file` unless some window, this process's included,
// holds it: `held` when one does (then `remove` has not run), `gone` when
// there was no such file any more. On POSIX
// `remove` runs under a non-blocking exclusive lock, so that no window can
// take a hold between the test and the removal. On Windows a holder's
// handle makes the removal fail; a removal that fails while the file is
// held counts as held. Exceptions from `remove` pass through otherwise.
Removal removeUnlessHeld(const std::filesystem::path &file, const std::function<void()> &remove);

}  // namespace platform
