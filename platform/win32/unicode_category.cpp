// Unicode general categories from the ICU that Windows ships: icu.dll since
// Windows 10 version 1903, icuuc.dll in the versions just before it.
#include "platform/unicode_category.hpp"

#include <windows.h>

#include <cstdint>
#include <initializer_list>

namespace {

using CharType = int8_t(__cdecl *)(int32_t);

CharType loadCharType()
{
    for (const wchar_t *library : {L"icu.dll", L"icuuc.dll"}) {
        HMODULE module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!module) continue;
        if (FARPROC function = GetProcAddress(module, "u_charType"))
            return reinterpret_cast<CharType>(reinterpret_cast<void *>(function));
    }
    return nullptr;
}

}  // namespace

int unicodeCategory(char32_t code)
{
    // Without a table every character beyond ASCII counts as not printable
    // and is written as an escape, which reads back the same.
    static const CharType charType = loadCharType();
    if (!charType) return category::unknown;
    return charType(static_cast<int32_t>(code));
}
