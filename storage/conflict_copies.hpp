// Conflict copies: the files a sync tool makes beside a note when the note
// changed on two computers at once, and the ones this program makes when a
// note's file changed elsewhere under an edit. Each names the note it
// belongs to in its own file name.
#pragma once

#include <optional>
#include <string>

// Who made a conflict copy.
enum class ConflictMaker { thisProgram, syncTool };

struct ConflictCopy {
    std::string noteName;  // the file name of the note it belongs to
    ConflictMaker maker;
};

// When the file name `name` is that of a conflict copy, the name of the
// note it belongs to and who made it:
// "NAME.sync-conflict-YYYYMMDD-HHMMSS-DEVICE.EXT",
// "NAME (conflicted copy YYYY-MM-DD HHMMSS).EXT",
// "NAME (COMPUTER's conflicted copy YYYY-MM-DD).EXT" (sync tools), and
// "NAME (conflict YYYY-MM-DD HH.MM.SS).EXT", possibly numbered (ours).
std::optional<ConflictCopy> conflictCopyOf(const std::string &name);
