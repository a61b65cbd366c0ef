// Windows: the clipboard through the Win32 clipboard calls, which take any
// form (Tk's own clipboard takes text alone). A copy puts every form on at
// once, as data rather than promises, so that the clipboard keeps it after
// the note window closes:
//   CF_UNICODETEXT                 the text, with CR LF line ends
//   "HTML Format"                  the HTML in the CF_HTML envelope (UTF-8)
//   "application/x-scrivlet-note"  the program's own form (UTF-8)
// A paste takes, best first, the program's own form, a picture ("PNG", as
// browsers and office programs put it, then CF_DIB, which Windows also
// makes from any CF_BITMAP), "HTML Format" and the text.
#include "platform/clipboard.hpp"

#include "platform/win32/bitmap_png.hpp"
#include "platform/win32/wide.hpp"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {
namespace {

// The window that opens the clipboard and owns what a copy put there: a
// message-only window of our own, never shown, so that the toolkit's
// windows see nothing of it.
HWND clipboardWindow(const std::string &doing)
{
    static HWND window = CreateWindowExW(0, L"STATIC", L"Scrivlet clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    if (!window) throw std::runtime_error(doing + ": " + win32::systemMessage(GetLastError()));
    return window;
}

// The clipboard, open while this lives. Another program may hold it open
// for a moment (a clipboard manager reading what was just copied): opening
// is tried again for a while before it is given up.
class OpenedClipboard {
public:
    explicit OpenedClipboard(const std::string &doing)
    {
        HWND window = clipboardWindow(doing);
        for (int tries = 0; tries < 50; ++tries) {
            if (OpenClipboard(window)) return;
            Sleep(10);
        }
        throw std::runtime_error(doing + ": another program keeps the clipboard open (" +
                                 win32::systemMessage(GetLastError()) + ")");
    }
    ~OpenedClipboard() { CloseClipboard(); }
    OpenedClipboard(const OpenedClipboard &) = delete;
    OpenedClipboard &operator=(const OpenedClipboard &) = delete;
};

UINT registeredFormat(const wchar_t *name, const std::string &doing)
{
    const UINT format = RegisterClipboardFormatW(name);
    if (!format) throw std::runtime_error(doing + ": " + win32::systemMessage(GetLastError()));
    return format;
}

UINT noteFormat(const std::string &doing) { return registeredFormat(L"application/x-scrivlet-note", doing); }
UINT htmlFormat(const std::string &doing) { return registeredFormat(L"HTML Format", doing); }
UINT pngFormat(const std::string &doing) { return registeredFormat(L"PNG", doing); }

// Puts `size` bytes on the open clipboard as `format`; the clipboard owns
// the memory from then on.
void put(UINT format, const void *data, size_t size, const std::string &doing)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!memory) throw std::runtime_error(doing + ": " + win32::systemMessage(GetLastError()));
    if (void *into = GlobalLock(memory)) {
        std::memcpy(into, data, size);
        GlobalUnlock(memory);
    }
    if (!SetClipboardData(format, memory)) {
        const DWORD error = GetLastError();
        GlobalFree(memory);
        throw std::runtime_error(doing + ": " + win32::systemMessage(error));
    }
}

// The bytes of `format` on the open clipboard.
std::string take(UINT format, const std::string &doing)
{
    HANDLE memory = GetClipboardData(format);
    if (!memory) throw std::runtime_error(doing + ": " + win32::systemMessage(GetLastError()));
    const size_t size = GlobalSize(memory);
    if (size > largestClipboardData)
        throw std::runtime_error(doing + ": it is larger than " + std::to_string(largestClipboardData >> 20) + " MB");
    const void *data = GlobalLock(memory);
    if (!data) throw std::runtime_error(doing + ": " + win32::systemMessage(GetLastError()));
    std::string bytes(static_cast<const char *>(data), size);
    GlobalUnlock(memory);
    return bytes;
}

// Text forms end at their terminating NUL; the memory around them may be
// larger than they are.
std::string untilNul(std::string bytes)
{
    if (const size_t end = bytes.find('\0'); end != std::string::npos) bytes.resize(end);
    return bytes;
}

// A PNG ends with its IEND chunk and that chunk's check sum.
std::string untilPngEnd(std::string bytes)
{
    constexpr std::string_view end("IEND\xAE\x42\x60\x82", 8);
    if (const size_t at = bytes.rfind(end); at != std::string::npos) bytes.resize(at + end.size());
    return bytes;
}

std::string withCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string withoutCrLf(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

// ---- the CF_HTML envelope ------------------------------------------------------

constexpr std::string_view fragmentStart = "<!--StartFragment-->", fragmentEnd = "<!--EndFragment-->";

// `html` with the header that gives, as byte offsets, where the document
// and the copied part of it (the body) start and end.
std::string inHtmlEnvelope(std::string_view html)
{
    size_t from = 0, to = html.size();
    if (const size_t body = html.find("<body"); body != std::string_view::npos)
        if (const size_t open = html.find('>', body); open != std::string_view::npos) from = open + 1;
    if (const size_t close = html.rfind("</body>"); close != std::string_view::npos && close >= from) to = close;
    std::string document(html.substr(0, from));
    document += fragmentStart;
    document += html.substr(from, to - from);
    document += fragmentEnd;
    document += html.substr(to);

    constexpr const char *form = "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                                 "StartFragment:%010zu\r\nEndFragment:%010zu\r\n";
    const size_t header = size_t(std::snprintf(nullptr, 0, form, size_t(0), size_t(0), size_t(0), size_t(0)));
    const size_t fragment = header + from + fragmentStart.size();
    std::string envelope(header + 1, '\0');
    std::snprintf(envelope.data(), envelope.size(), form, header, header + document.size(), fragment,
                  fragment + (to - from));
    envelope.resize(header);
    return envelope + document;
}

// The number after `key` in a CF_HTML header; -1 when it is not there.
long long headerNumber(std::string_view header, std::string_view key)
{
    for (size_t at = header.find(key); at != std::string_view::npos; at = header.find(key, at + 1)) {
        if (at > 0 && header[at - 1] != '\n') continue;
        at += key.size();
        if (at >= header.size() || header[at] != ':') continue;
        long long number = 0;
        bool digits = false;
        for (++at; at < header.size() && header[at] >= '0' && header[at] <= '9'; ++at) {
            if (number > (1LL << 40)) return -1;
            number = number * 10 + (header[at] - '0');
            digits = true;
        }
        return digits ? number : -1;
    }
    return -1;
}

// The HTML document in a CF_HTML envelope: the part its header names, or
// everything from the first tag when the header names nothing that fits.
std::string_view outOfHtmlEnvelope(std::string_view data)
{
    const size_t firstTag = data.find('<');
    const std::string_view header = data.substr(0, firstTag);
    for (const auto &[start, end] : {std::pair{"StartHTML", "EndHTML"}, std::pair{"StartFragment", "EndFragment"}}) {
        const long long from = headerNumber(header, start), to = headerNumber(header, end);
        if (from >= 0 && to > from && size_t(to) <= data.size()) return data.substr(size_t(from), size_t(to - from));
    }
    return firstTag == std::string_view::npos ? std::string_view() : data.substr(firstTag);
}

}  // namespace

void offerClipboard(const ClipboardOffer &offer)
{
    const std::string doing = "cannot copy to the clipboard";
    const std::wstring text = win32::wide(withCrLf(offer.text));
    const std::string html = offer.html.empty() ? std::string() : inHtmlEnvelope(offer.html);
    OpenedClipboard clipboard(doing);
    if (!EmptyClipboard()) throw std::runtime_error(doing + ": " + win32::systemMessage(GetLastError()));
    put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t), doing);
    if (!html.empty()) put(htmlFormat(doing), html.c_str(), html.size() + 1, doing);
    if (!offer.note.empty()) put(noteFormat(doing), offer.note.c_str(), offer.note.size() + 1, doing);
}

// The PRIMARY selection is X11's; Windows has none.
void offerSelectionForms(const std::string &, const std::string &, const std::string &) {}

ClipboardContent readClipboard(Selection)
{
    using Kind = ClipboardContent::Kind;
    const std::string doing = "cannot paste from the clipboard";
    OpenedClipboard clipboard(doing);
    if (const UINT note = noteFormat(doing); IsClipboardFormatAvailable(note))
        return {Kind::note, untilNul(take(note, doing))};
    if (const UINT png = pngFormat(doing); IsClipboardFormatAvailable(png))
        return {Kind::png, untilPngEnd(take(png, doing))};
    if (IsClipboardFormatAvailable(CF_DIB)) {
        try {
            return {Kind::png, win32::bitmapAsPng(take(CF_DIB, doing))};
        } catch (const std::exception &error) {
            throw std::runtime_error(doing + ": " + error.what());
        }
    }
    if (const UINT html = htmlFormat(doing); IsClipboardFormatAvailable(html)) {
        const std::string envelope = untilNul(take(html, doing));
        return {Kind::html, std::string(outOfHtmlEnvelope(envelope))};
    }
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        const std::string bytes = take(CF_UNICODETEXT, doing);
        std::wstring_view text(reinterpret_cast<const wchar_t *>(bytes.data()), bytes.size() / sizeof(wchar_t));
        text = text.substr(0, text.find(L'\0'));
        if (text.empty()) return {};
        return {Kind::text, withoutCrLf(win32::utf8(text))};
    }
    return {};
}

}  // namespace platform
