// The Windows clipboard: what a copy leaves there for other programs, and
// which of the forms other programs leave there a paste takes.
#include "platform/clipboard.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/wide.hpp"
#include "tests/windows/windows_tests.hpp"

#include <gtest/gtest.h>
#include <wincodec.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Kind = platform::ClipboardContent::Kind;

// Windows returns the same number for the same name to every program in the session, so
// registering a name here also finds the format that another program registered.
UINT format(const wchar_t *name) { return RegisterClipboardFormatW(name); }

// What the clipboard holds as `format`, as bytes; empty when it holds none.
std::string raw(UINT format)
{
    // An empty result also stands for a clipboard that could not be opened or memory that could
    // not be locked, so callers comparing with expected bytes fail in those cases too.
    std::string bytes;
    if (!OpenClipboard(nullptr)) return bytes;
    if (HANDLE memory = GetClipboardData(format)) {
        if (const void *data = GlobalLock(memory)) {
            // The size is that of the memory block, not of the text in it, so a text's closing
            // zero is among the bytes. That is why utf16 below adds one to what it is compared
            // with.
            bytes.assign(static_cast<const char *>(data), GlobalSize(memory));
            GlobalUnlock(memory);
        }
    }
    // Once opened, the clipboard stays locked to other windows until it is closed, so this runs
    // whether or not the format was found.
    CloseClipboard();
    return bytes;
}

// Puts the forms on the clipboard as another program would, each as bytes.
void putForms(const std::vector<std::pair<UINT, std::string>> &forms)
{
    // EmptyClipboard makes the window that opened the clipboard its owner, and with no window
    // SetClipboardData would fail. A message-only window is enough; being static, it is made at
    // the first call and serves all later ones.
    static HWND owner = CreateWindowExW(0, L"STATIC", L"other program", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    // A failure here leaves putForms alone, not the calling test, which goes on with whatever the
    // clipboard held before.
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    for (const auto &[form, bytes] : forms) {
        // SetClipboardData requires movable global memory, which has to be locked to get an
        // address for the copy.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
        // After a successful call the memory belongs to the system, which is why nothing here
        // frees it.
        EXPECT_TRUE(SetClipboardData(form, memory)) << form;
    }
    CloseClipboard();
}

// Counts the closing zero, at two bytes for each unit: L"ab" gives six bytes.
std::string utf16(const wchar_t *text) { return {reinterpret_cast<const char *>(text), (wcslen(text) + 1) * 2}; }

// A CF_HTML envelope as browsers write it, with real offsets.
std::string browserHtml(const std::string &document, const std::string &fragment)
{
    char header[200];
    const char *form = "Version:0.9\r\nStartHTML:%08zu\r\nEndHTML:%08zu\r\nStartFragment:%08zu\r\nEndFragment:%08zu\r\n";
    // The offsets count from the start of the header, so its length has to be known before they
    // can be written. This first pass with zeros measures it: eight digits for each number make it
    // 97 bytes, and the second pass has the same length as long as no offset needs more than eight
    // digits.
    const size_t length = size_t(std::snprintf(header, sizeof header, form, size_t(0), size_t(0), size_t(0), size_t(0)));
    // The fragment must occur in the document, and its first occurrence is the one marked. For
    // "<i>leaning</i> text" inside "<html><body>...</body></html>" it is found at 12, so
    // StartFragment is 97 + 12 = 109, EndFragment 109 + 19 = 128 and EndHTML 97 + 45 = 142.
    const size_t at = document.find(fragment);
    std::snprintf(header, sizeof header, form, length, length + document.size(), length + at,
                  length + at + fragment.size());
    return header + document + '\0';
}

// A bottom-up 24-bit bitmap, as CF_DIB holds it; `colour` gives each
// pixel's 0xRRGGBB, the top row first.
std::string bitmap(int width, int height, const std::function<unsigned(int x, int y)> &colour)
{
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // Rows of a DIB are padded to a multiple of four bytes: a width of 5 gives 15 bytes, rounded
    // up to 16, while a width of 4 gives 12 and needs no padding.
    const int stride = (width * 3 + 3) & ~3;
    std::string dib(reinterpret_cast<const char *>(&info), sizeof info);
    // A positive biHeight means the bottom row is stored first. The row number passed to `colour`
    // still counts from the top.
    for (int row = height - 1; row >= 0; --row) {
        std::string line(size_t(stride), '\0');
        for (int x = 0; x < width; ++x) {
            const unsigned rgb = colour(x, row);
            // The bytes of a pixel go blue, green, red: 0x2060C0 is stored as C0 60 20. The
            // padding at the end of the line keeps the zeros it was filled with.
            line[size_t(x) * 3] = char(rgb & 0xFF);
            line[size_t(x) * 3 + 1] = char(rgb >> 8 & 0xFF);
            line[size_t(x) * 3 + 2] = char(rgb >> 16 & 0xFF);
        }
        dib += line;
    }
    return dib;
}

// A failed decoding returns this with zero sizes and no pixels, so checking the sizes first also
// guards the indexing into `rgb`.
struct Decoded {
    UINT width = 0, height = 0;
    std::vector<unsigned> rgb;  // the top row first
};

// Runs the PNG through the imaging component of Windows: a stream over the bytes, a decoder, its
// first frame, then a converter to four bytes per pixel. This checks the pasted picture with a
// decoder independent of the test's own bitmap code.
Decoded decodePng(const std::string &png)
{
    using platform::win32::ComPtr;
    platform::win32::startCom();
    Decoded decoded;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    // Each step uses the object made by the one before, so the chain must keep this order, and ||
    // stops it at the first failure.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.put()))) ||
        FAILED(factory->CreateStream(stream.put())) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE *>(const_cast<char *>(png.data())), DWORD(png.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) ||
        FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&decoded.width, &decoded.height)) ||
        FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return {};
    std::vector<BYTE> bgra(size_t(decoded.width) * decoded.height * 4);
    if (FAILED(converter->CopyPixels(nullptr, decoded.width * 4, UINT(bgra.size()), bgra.data()))) return {};
    // The converted pixels are in the order blue, green, red, alpha. They are packed back into
    // 0xRRGGBB to compare with `colour`, and alpha is dropped.
    for (size_t i = 0; i < bgra.size(); i += 4) decoded.rgb.push_back(bgra[i + 2] << 16 | bgra[i + 1] << 8 | bgra[i]);
    return decoded;
}

TEST(WindowsClipboard, ACopyLeavesTextHtmlAndTheNotesOwnFormThatOutliveTheWindow)
{
    // The literal is split before the "e" because a hex escape takes as many hex digits as follow:
    // "\x9fe" would be read as one number.
    const std::string html = "<html><head><meta charset=\"utf-8\"></head><body><b>Gr\xc3\xbc\xc3\x9f" "e</b></body></html>";
    platform::offerClipboard({"Gr\xc3\xbc\xc3\x9f" "e\nzwei", html, "own form\n"});

    // Text with the line ends of Windows.
    EXPECT_EQ(raw(CF_UNICODETEXT), utf16(L"Gr\u00fc\u00dfe\r\nzwei"));
    // CF_HTML: the header's offsets name the document and, in it, the body.
    const std::string envelope = raw(format(L"HTML Format"));
    // Reads the number after "KEY:" in the header; stoull stops at the line end. A missing key
    // gives 0, which cannot be a real StartHTML because the header itself stands at the start, so
    // the assertion below catches it.
    auto offset = [&](const char *key) {
        const size_t at = envelope.find(std::string(key) + ":");
        return at == std::string::npos ? size_t(0) : size_t(std::stoull(envelope.substr(at + std::strlen(key) + 1)));
    };
    ASSERT_NE(offset("StartHTML"), 0u) << envelope;
    // The offsets count bytes from the start of the envelope, not characters, so the two-byte
    // letters here would expose a count of characters.
    EXPECT_EQ(envelope.substr(offset("StartHTML"), offset("EndHTML") - offset("StartHTML")),
              "<html><head><meta charset=\"utf-8\"></head><body><!--StartFragment--><b>Gr\xc3\xbc\xc3\x9f"
              "e</b><!--EndFragment--></body></html>");
    EXPECT_EQ(envelope.substr(offset("StartFragment"), offset("EndFragment") - offset("StartFragment")),
              "<b>Gr\xc3\xbc\xc3\x9f" "e</b>");

    // Our own form comes first, and a paste gets it back as it went.
    const platform::ClipboardContent pasted = platform::readClipboard(platform::Selection::clipboard);
    EXPECT_EQ(pasted.kind, Kind::note);
    EXPECT_EQ(pasted.data, "own form\n");

    // Without our own form, the HTML is read back out of its envelope.
    platform::offerClipboard({"text", html, ""});
    const platform::ClipboardContent asHtml = platform::readClipboard(platform::Selection::clipboard);
    EXPECT_EQ(asHtml.kind, Kind::html);
    EXPECT_NE(asHtml.data.find("<b>Gr\xc3\xbc\xc3\x9f" "e</b>"), std::string::npos) << asHtml.data;
    EXPECT_TRUE(asHtml.data.starts_with("<html>")) << asHtml.data;
}

TEST(WindowsClipboard, APasteTakesTheBestFormOtherProgramsLeft)
{
    const UINT html = format(L"HTML Format"), png = format(L"PNG");
    const std::string document = "<html><body><i>leaning</i> text</body></html>";
    const std::string pngBytes = wintest::readFile(wintest::fixtures() / "tall.png");
    ASSERT_FALSE(pngBytes.empty());
    const std::string redDib = bitmap(4, 3, [](int, int) { return 0xFF0000u; });
    // In the case with the fragment alone, -1 says that no document is marked. Its header is 89
    // bytes and "<html><body>" 12 more, so the fragment starts at 101 and its 11 bytes end at 112.
    // Moving or rewording anything in that string means working out both numbers again.
    const struct {
        const char *what;
        std::vector<std::pair<UINT, std::string>> forms;
        Kind kind;
        // The bitmap case leaves this empty because the bytes of the PNG made from it depend on
        // the encoder; the next test compares its pixels instead.
        std::string data;  // empty: not compared
    } cases[] = {
        {"nothing", {}, Kind::nothing, ""},
        {"text alone, CR LF made LF", {{CF_UNICODETEXT, utf16(L"one\r\ntwo\r\n")}}, Kind::text, "one\ntwo\n"},
        {"HTML before text",
         {{CF_UNICODETEXT, utf16(L"leaning text")}, {html, browserHtml(document, "<i>leaning</i> text")}},
         Kind::html, document},
        {"HTML whose header names the fragment alone",
         {{html, "Version:1.0\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000000101\r\nEndFragment:0000000112\r\n"
                 "<html><body><b>bold</b></body></html>"}},
         Kind::html, "<b>bold</b>"},
        {"HTML with a header that fits nothing", {{html, "Version:0.9\r\nStartHTML:9999\r\n<p>x</p>"}}, Kind::html,
         "<p>x</p>"},
        {"a PNG before a bitmap, HTML and text",
         {{CF_UNICODETEXT, utf16(L"picture")}, {html, browserHtml(document, "text")}, {CF_DIB, redDib}, {png, pngBytes}},
         Kind::png, pngBytes},
        {"a bitmap before HTML", {{html, browserHtml(document, "text")}, {CF_DIB, redDib}}, Kind::png, ""},
    };
    for (const auto &c : cases) {
        // Empties the clipboard before filling it, so no form is left over from the case before.
        putForms(c.forms);
        const platform::ClipboardContent pasted = platform::readClipboard(platform::Selection::clipboard);
        EXPECT_EQ(pasted.kind, c.kind) << c.what;
        if (!c.data.empty()) EXPECT_EQ(pasted.data, c.data) << c.what;
    }
}

TEST(WindowsClipboard, ABitmapIsPastedAsAPngOfItsOwnPixels)
{
    // Colours that tell rows and columns apart, in a width whose rows need
    // padding.
    const auto colour = [](int x, int y) { return unsigned(0x400000 * (y + 1) + 0x30 * x); };
    // The top left pixel is 0x400000, its right neighbour 0x400030, and the rows below begin with
    // 0x800000 and 0xC00000. A picture upside down, mirrored or with red and blue swapped would
    // therefore differ.
    putForms({{CF_DIB, bitmap(5, 3, colour)}});
    const platform::ClipboardContent pasted = platform::readClipboard(platform::Selection::clipboard);
    ASSERT_EQ(pasted.kind, Kind::png);
    const Decoded decoded = decodePng(pasted.data);
    // Fatal, since the loop below indexes `rgb` by these sizes and a failed decoding leaves it
    // empty.
    ASSERT_EQ(decoded.width, 5u);
    ASSERT_EQ(decoded.height, 3u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(decoded.rgb[size_t(y) * 5 + x], colour(x, y)) << x << "," << y;

    // A damaged bitmap is refused with the reason.
    putForms({{CF_DIB, std::string(10, '\x01')}});
    // Ten bytes are fewer than the 40 of a BITMAPINFOHEADER, so reading must stop before any field
    // is used, and it must throw rather than fall back to an empty paste.
    try {
        platform::readClipboard(platform::Selection::clipboard);
        ADD_FAILURE() << "a damaged bitmap was taken";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "cannot paste from the clipboard: the bitmap cannot be read: its header is cut short");
    }
}

}  // namespace

namespace wintest {

// Leaves a two-coloured chequered picture on the clipboard: 0xF0A030 where x + y is even, as at
// the top left, and 0x2060C0 where it is odd. putForms reports problems as test failures, so the
// result is taken from those: 1 after any failure in the current test, else 0.
int putBitmapOnClipboard(int width, int height)
{
    putForms({{CF_DIB, bitmap(width, height, [](int x, int y) { return (x + y) % 2 ? 0x2060C0u : 0xF0A030u; })}});
    return ::testing::Test::HasFailure() ? 1 : 0;
}

}  // namespace wintest
