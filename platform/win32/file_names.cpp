// Windows ignores letter case in file names, by the simple (one character
// to one character) upper-casing that CompareStringOrdinal applies; "ß" and
// "SS" stay different names, as they do on NTFS.
#include "platform/file_names.hpp"

#include "platform/win32/wide.hpp"

#include <windows.h>

#include <climits>

namespace platform {

bool sameFileName(std::string_view a, std::string_view b)
{
    if (a == b) return true;
    std::wstring wideA, wideB;
    try {
        wideA = win32::wide(a);
        wideB = win32::wide(b);
    } catch (const std::exception &) {
        return false;  // not UTF-8: only the same bytes are the same name
    }
    if (wideA.size() != wideB.size() || wideA.size() > static_cast<size_t>(INT_MAX)) return false;
    const int length = static_cast<int>(wideA.size());
    return CompareStringOrdinal(wideA.data(), length, wideB.data(), length, TRUE) == CSTR_EQUAL;
}

std::string shownName(const std::string &path)
{
    return shownNameDriveC(path);
}

}  // namespace platform
