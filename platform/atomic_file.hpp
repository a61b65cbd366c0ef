// Whole-file writing for notes and cached pictures. A file is never left
// half-written: the new bytes go to a temporary file beside the target,
// reach the disk, and only then take the target's place. (Reading:
// read_file.hpp.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What tells one state of a file from another without reading it: the
// device and file number, the size and the modification time. A file that
// another program rewrote, or replaced by a new one, has another identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the platform's finest unit
    bool operator==(const FileIdentity &) const = default;
};

// The identity of the file `path` names (a link is followed); nullopt when
// there is none.
std::optional<FileIdentity> fileIdentity(const std::filesystem::path &path);

// Replaces `target` with `bytes`, or creates it. The earlier file stays
// as it was, byte for byte, until the new one is complete and flushed; a
// replaced file keeps its permissions. On failure the temporary file is
// removed and std::runtime_error("cannot write TARGET: why") is thrown.
// A read-only target is not replaced: "cannot write TARGET: the file is
// read-only". Windows says so by the file's read-only attribute; on POSIX
// a file is read-only when its owner has no write permission on it (so
// also for the superuser, whom the permission bits do not stop) or when
// the user may not write it.
// The temporary file has one name per target, so a save that was killed
// leaves at most one behind, and the next save of the same file takes it
// over. Returns the identity of the file written.
FileIdentity replaceFileAtomically(const std::filesystem::path &target, std::string_view bytes);

}  // namespace platform
