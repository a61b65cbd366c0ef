// Windows: the Recycle Bin, through SHFileOperationW with FOF_ALLOWUNDO,
// asking nothing and showing nothing. A file that the Recycle Bin cannot
// take (a drive without one, a file too large for it) the shell deletes
// instead, and does not tell. So the file first gets a second name (a hard
// link beside it): a file that went to the Recycle Bin keeps both its bin
// entry and that name, one that was deleted has only that name left, and
// takes its own name back from it.
#include "platform/trash.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>
#include <shellapi.h>

namespace platform {
namespace {

// How many names the file has; 0 when it cannot be told.
DWORD linkCount(const std::wstring &file)
{
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION information{};
    const DWORD count = GetFileInformationByHandle(handle, &information) ? information.nNumberOfLinks : 0;
    CloseHandle(handle);
    return count;
}

}  // namespace

std::string trashName() { return "the Recycle Bin"; }

bool deletesWhatTrashRefuses() { return false; }

bool moveToTrash(const std::filesystem::path &file, std::string &why)
{
    const std::wstring path = std::filesystem::absolute(file).make_preferred().native();
    const std::wstring spare = path + L".recycling";
    DeleteFileW(spare.c_str());  // left by a run that was killed
    const bool linked = CreateHardLinkW(spare.c_str(), path.c_str(), nullptr) != FALSE;

    // A list of paths, each ended by a null, the list by a second one.
    std::wstring from = path;
    from.push_back(L'\0');
    from.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_ALLOWUNDO | FOF_NO_UI;
    const int result = SHFileOperationW(&operation);
    if (result != 0 || operation.fAnyOperationsAborted) {
        if (linked) DeleteFileW(spare.c_str());
        why = result == 0 ? "the Recycle Bin refused it" : win32::systemMessage(static_cast<DWORD>(result));
        return false;
    }
    // Without a second name (a drive without hard links) the shell's word
    // is all there is.
    if (!linked) return true;
    if (linkCount(spare) >= 2) {
        DeleteFileW(spare.c_str());
        return true;
    }
    if (!MoveFileExW(spare.c_str(), path.c_str(), 0)) {
        const DWORD error = GetLastError();
        why = "the Recycle Bin did not take it, and it could not be put back from " + win32::utf8(spare) + ": " +
              win32::systemMessage(error);
        return false;
    }
    why = "the Recycle Bin does not take files from this drive, or not this large";
    return false;
}

}  // namespace platform
