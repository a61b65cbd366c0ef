// Files that must never take another's place: the note a window keeps when
// its file was changed elsewhere (a conflict copy), a rescued note, and the
// save of a bound note that another note window may be saving at the same
// moment. Many notes end together at a logout; each keeps a file of its own.
#pragma once

#include "platform/atomic_file.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct NewFile {
    std::filesystem::path path;
    FileIdentity identity;
};

// Writes `bytes` into a new file in `folder` named `stem` + `extension`,
// or `stem 2` + `extension`, `stem 3` ... when the name is taken: the name
// is claimed in one step with the complete file (no other process can take
// it between a test and the write, and no file is ever replaced). A stem
// too long for the file system's name limit is shortened (at a character
// boundary), so a long name never fails the write. Throws
// std::runtime_error("cannot write FOLDER/NAME: why").
NewFile writeNewFile(const std::filesystem::path &folder, const std::string &stem, const std::string &extension,
                     std::string_view bytes);

// Replaces `target` with `bytes` as replaceFileAtomically does, provided
// the file there still has the identity `expected`: another note window's
// save of the same file in between is never replaced unseen. On POSIX the
// check and the replacement are one step for every note window (each
// holds a lock on the file across both); a program that takes no lock is
// still caught by the check. Returns nullopt, and writes nothing, when
// the file is another one now.
std::optional<FileIdentity> replaceFileIfUnchanged(const std::filesystem::path &target, std::string_view bytes,
                                                   const FileIdentity &expected);

// `stem` cut at a UTF-8 character boundary so that `stem` + `suffix`
// takes at most `limit` bytes.
std::string shortenedStem(const std::string &stem, const std::string &suffix, size_t limit);

}  // namespace platform
