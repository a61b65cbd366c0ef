// Unicode general categories from ICU. ICU is loaded the first time a
// character has to be classified (the writer classifies only characters
// above ASCII): a note window that never writes one does not pay for ICU.
#include "platform/unicode_category.hpp"

#include "platform/loaded_library.hpp"

#include <unicode/uchar.h>
#include <unicode/uvernum.h>

#include <stdexcept>
#include <string>

static_assert(category::unassigned == U_UNASSIGNED && category::spaceSeparator == U_SPACE_SEPARATOR &&
              category::lineSeparator == U_LINE_SEPARATOR &&
              category::paragraphSeparator == U_PARAGRAPH_SEPARATOR &&
              category::control == U_CONTROL_CHAR && category::format == U_FORMAT_CHAR &&
              category::privateUse == U_PRIVATE_USE_CHAR && category::surrogate == U_SURROGATE);

namespace {

#define SCRIVLET_TEXT(x) #x
#define SCRIVLET_EXPANDED_TEXT(x) SCRIVLET_TEXT(x)

using CharType = int8_t (*)(UChar32);

// The ICU we were built against: its library and its versioned entry.
CharType loadCharType()
{
    static CharType charType = [] {
        std::string why;
        const platform::LoadedLibrary library =
            platform::LoadedLibrary::load("libicuuc.so." SCRIVLET_EXPANDED_TEXT(U_ICU_VERSION_MAJOR_NUM), why);
        CharType found = nullptr;
        if (!library || !library.find(SCRIVLET_EXPANDED_TEXT(u_charType), found, &why))
            throw std::runtime_error("cannot load ICU: " + why);
        return found;
    }();
    return charType;
}

}  // namespace

int unicodeCategory(char32_t code)
{
    return loadCharType()(static_cast<UChar32>(code));
}
