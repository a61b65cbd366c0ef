// Conflict copies, told by their names: one table of patterns, each with
// the note name's part and the extension's part.
#include "storage/conflict_copies.hpp"

#include <regex>
#include <vector>

namespace {

struct ConflictPattern {
    std::regex name;  // group 1: the note's stem; group 2: its extension
    ConflictMaker maker;
};

const std::vector<ConflictPattern> &conflictPatterns()
{
    static const std::vector<ConflictPattern> patterns{
        // Syncthing
        {std::regex(R"(^(.+)\.sync-conflict-\d{8}-\d{6}-[A-Za-z0-9]+(\.[^.]*)?$)"), ConflictMaker::syncTool},
        // Nextcloud and ownCloud
        {std::regex(R"(^(.+) \(conflicted copy \d{4}-\d{2}-\d{2} \d{6}\)(\.[^.]*)?$)"), ConflictMaker::syncTool},
        // Dropbox (the computer's name may hold anything)
        {std::regex(R"(^(.+) \(.+(?:'|’)s conflicted copy \d{4}-\d{2}-\d{2}(?: \(\d+\))?\)(\.[^.]*)?$)"),
         ConflictMaker::syncTool},
        // this program (storage/note_file.hpp's saveNoteFile)
        {std::regex(R"(^(.+) \(conflict \d{4}-\d{2}-\d{2} \d{2}\.\d{2}\.\d{2}\)(?: \d+)?(\.[^.]*)?$)"),
         ConflictMaker::thisProgram},
    };
    return patterns;
}

}  // namespace

std::optional<ConflictCopy> conflictCopyOf(const std::string &name)
{
    for (const ConflictPattern &pattern : conflictPatterns()) {
        std::smatch parts;
        if (std::regex_match(name, parts, pattern.name)) return ConflictCopy{parts[1].str() + parts[2].str(), pattern.maker};
    }
    return std::nullopt;
}
