// Windows: the clipboard through Tk, which puts text on it and takes text
// from it (CF_UNICODETEXT). The richer forms are X11's alone for now.
#include "platform/clipboard.hpp"

#include "platform/tcl.hpp"

namespace platform {

void offerClipboard(const ClipboardOffer &offer)
{
    tk::call({"clipboard", "clear"});
    tk::call({"clipboard", "append", "--", offer.text});
}

void offerSelectionForms(const std::string &, const std::string &, const std::string &) {}

ClipboardContent readClipboard(Selection)
{
    try {
        const tk::Obj text = tk::call({"clipboard", "get"});
        if (text.empty()) return {};
        return {ClipboardContent::Kind::text, text.str()};
    } catch (const tk::TclError &) {
        return {};  // nothing in a form of text
    }
}

}  // namespace platform
