// Whole-file reading and writing for notes and cached pictures. A file is
// never left half-written: the new bytes go to a temporary file beside the
// target, reach the disk, and only then take the target's place.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The bytes of `file`. Throws std::runtime_error("cannot read FILE: why").
std::string readWholeFile(const std::filesystem::path &file);

// Replaces `target` with `bytes`, or creates it. The earlier file stays
// as it was, byte for byte, until the new one is complete and flushed; a
// replaced file keeps its permissions. On failure the temporary file is
// removed and std::runtime_error("cannot write TARGET: why") is thrown.
void replaceFileAtomically(const std::filesystem::path &target, std::string_view bytes);

}  // namespace platform
