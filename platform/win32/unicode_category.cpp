// Unicode general categories from the ICU that Windows ships: icu.dll since
// Windows 10 version 1903, icuuc.dll in the versions just before it.
#include "platform/unicode_category.hpp"

#include "platform/loaded_library.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

using CharType = int8_t(__cdecl *)(int32_t);

CharType loadCharType()
{
    for (const wchar_t *name : {L"icu.dll", L"icuuc.dll"}) {
        std::string why;
        const platform::LoadedLibrary library = platform::LoadedLibrary::load(name, why);
        CharType charType = nullptr;
        if (library && library.find("u_charType", charType)) return charType;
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
