// Steps that the POSIX writers of new files share: writing a whole buffer,
// and giving a finished file its name without replacing another.
#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// Writes all of `bytes` to `fd`, retrying after signals. False, with errno
// set, when a write fails.
bool writeAll(int fd, std::string_view bytes);

// Renames `from` to `to` unless `to` exists: one step through renameat2's
// RENAME_NOREPLACE, or a hard link and an unlink where the file system
// lacks it. False with errno EEXIST when `to` exists, with another errno
// when the rename fails.
bool renameWithoutReplacing(const std::filesystem::path &from, const std::filesystem::path &to);

}  // namespace platform
