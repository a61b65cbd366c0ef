// Unicode general categories from ICU.
#include "storage/list_notation.hpp"

#include <unicode/uchar.h>

// The category constants are checked against ICU's at compile time, because unicodeCategory
// returns ICU's number unconverted and callers compare it with them.
static_assert(category::unassigned == U_UNASSIGNED && category::spaceSeparator == U_SPACE_SEPARATOR &&
              category::lineSeparator == U_LINE_SEPARATOR &&
              category::paragraphSeparator == U_PARAGRAPH_SEPARATOR &&
              category::control == U_CONTROL_CHAR && category::format == U_FORMAT_CHAR &&
              category::privateUse == U_PRIVATE_USE_CHAR && category::surrogate == U_SURROGATE);

int unicodeCategory(char32_t code)
{
    // ICU numbers pass straight through.
    return u_charType(static_cast<UChar32>(code));
}
