// Whole-file writing for notes and cached pictures. A file is never left
// half-written: the new bytes go to a temporary file beside the target,
// reach the disk, and only then take the target's place. (Reading:
// read_file.hpp.)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Replaces `target` with `bytes`, or creates it. The earlier file stays
// as it was, byte for byte, until the new one is complete and flushed; a
// replaced file keeps its permissions. On failure the temporary file is
// removed and std::runtime_error("cannot write TARGET: why") is thrown.
// A read-only target is not replaced: "cannot write TARGET: the file is
// read-only". Windows says so by the file's read-only attribute; on POSIX
// a file is read-only when its owner has no write permission on it (so
// also for the superuser, whom the permission bits do not stop) or when
// the user may not write it.
void replaceFileAtomically(const std::filesystem::path &target, std::string_view bytes);

}  // namespace platform
