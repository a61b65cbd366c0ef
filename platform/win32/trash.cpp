// Windows: the Recycle Bin, through SHFileOperationW with FOF_ALLOWUNDO,
// asking nothing and showing nothing. A file that the Recycle Bin cannot
// take (a drive without one, a file too large for it) the shell deletes
// itself, and does not tell.
#include "platform/trash.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>
#include <shellapi.h>

namespace platform {

std::string trashName() { return "the Recycle Bin"; }

bool moveToTrash(const std::filesystem::path &file, std::string &why)
{
    // A list of paths, each ended by a null, the list by a second one.
    std::wstring from = std::filesystem::absolute(file).make_preferred().native();
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NO_UI;
    const int result = SHFileOperationW(&operation);
    if (result == 0 && !operation.fAnyOperationsAborted) return true;
    why = result == 0 ? "the Recycle Bin refused it" : win32::systemMessage(static_cast<DWORD>(result));
    return false;
}

}  // namespace platform
