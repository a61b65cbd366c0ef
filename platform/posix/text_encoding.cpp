// Note files on Linux: UTF-8 with LF line ends. A file that is not valid
// UTF-8 is taken as Windows-1252, the ANSI code page that notes written on
// Windows in Western Europe and the Americas use.
#include "platform/text_encoding.hpp"

#include "platform/tcl.hpp"
#include "platform/utf8.hpp"

#include <climits>
#include <stdexcept>

std::string decodeNoteBytes(const std::string &bytes)
{
    if (utf8::firstInvalid(bytes) == std::string_view::npos) return bytes;
    if (bytes.size() > static_cast<size_t>(INT_MAX)) throw std::runtime_error("note file is too large to read");

    Tcl_Encoding windows1252 = Tcl_GetEncoding(nullptr, "cp1252");
    if (!windows1252) throw std::runtime_error("note file is not UTF-8, and Tcl has no cp1252 encoding to read it with");
    Tcl_DString converted;
    Tcl_ExternalToUtfDString(windows1252, bytes.data(), static_cast<int>(bytes.size()), &converted);
    // Tcl's own form writes NUL as two bytes; make it real UTF-8 again.
    std::string text = tk::toUtf8(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
    Tcl_DStringFree(&converted);
    Tcl_FreeEncoding(windows1252);
    return text;
}

std::string encodeNoteText(const std::string &text)
{
    if (const size_t bad = utf8::firstInvalid(text); bad != std::string_view::npos)
        throw std::runtime_error("note text cannot be written as UTF-8: invalid byte sequence at byte " +
                                 std::to_string(bad));
    return text;
}
