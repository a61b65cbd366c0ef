// The picture library on the Windows Imaging Component.
//
// The file is read once into memory and everything works on those bytes,
// so what was checked is what gets decoded. Before WIC sees them, our own
// reading of the header decides the format (JPEG or PNG, by signature),
// the size (refused from pictureRefusedFromPixels on, before a single pixel
// is decoded: some decoders decode the whole picture as soon as they are
// given it) and whether the file is whole. WIC then decodes with the
// decoder of that one format, converts to 32-bit BGRA and shrinks; the
// EXIF orientation is applied to the small result here, and WIC encodes it
// as PNG (without alpha when every pixel is opaque).
#include "platform/image.hpp"

#include "platform/win32/bitmap_png.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/wide.hpp"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
namespace {

using win32::ComPtr;

// Larger files are refused unread; no photograph comes near this.
constexpr long long largestPictureFile = 512LL * 1024 * 1024;

enum class Format { jpeg, png, bmp };

struct Header {
    Format format;
    uint32_t width = 0;
    uint32_t height = 0;
    int orientation = 1;  // EXIF: 1 as stored, 2 to 8 flipped and/or turned
};

class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refuse(const std::string &why) { throw Refusal(why); }

uint32_t bigEndian16(const unsigned char *p) { return (uint32_t(p[0]) << 8) | p[1]; }
uint32_t bigEndian32(const unsigned char *p) { return (bigEndian16(p) << 16) | bigEndian16(p + 2); }

// The orientation tag (274) of the first image directory of an EXIF
// block; 1 when there is none or it makes no sense.
int exifOrientation(std::string_view exif)
{
    if (exif.size() < 8) return 1;
    const auto *tiff = reinterpret_cast<const unsigned char *>(exif.data());
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](size_t at) -> uint32_t { return little ? tiff[at] | (tiff[at + 1] << 8) : bigEndian16(tiff + at); };
    auto u32 = [&](size_t at) -> uint32_t { return little ? u16(at) | (u16(at + 2) << 16) : bigEndian32(tiff + at); };
    if (u16(2) != 42) return 1;
    const size_t directory = u32(4);
    if (directory > exif.size() - 2) return 1;
    const size_t entries = u16(directory);
    for (size_t i = 0; i < entries; ++i) {
        const size_t entry = directory + 2 + i * 12;
        if (entry > exif.size() - 12) return 1;
        if (u16(entry) != 274) continue;
        const uint32_t value = u16(entry + 8);
        return u16(entry + 2) == 3 && value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

Header jpegHeader(std::string_view bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t size = bytes.size();
    Header header{Format::jpeg};
    bool sized = false;
    size_t at = 2;
    while (true) {
        if (at >= size) refuse("the JPEG file ends inside its header");
        if (data[at] != 0xFF) refuse("the JPEG header is damaged");
        while (at < size && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) refuse("the JPEG file ends inside its header");
        const unsigned char marker = data[at++];
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9) refuse("the JPEG file holds no picture");
        if (at + 2 > size) refuse("the JPEG file ends inside its header");
        const size_t length = bigEndian16(data + at);
        if (length < 2 || at + length > size) refuse("the JPEG file ends inside its header");
        const unsigned char *segment = data + at + 2;
        const size_t segmentSize = length - 2;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !sized) {
            if (segmentSize < 6) refuse("the JPEG frame header is damaged");
            header.height = bigEndian16(segment + 1);
            header.width = bigEndian16(segment + 3);
            if (header.width == 0 || header.height == 0) refuse("the JPEG picture has no size in its header");
            sized = true;
        } else if (marker == 0xE1 && segmentSize > 6 && std::memcmp(segment, "Exif\0\0", 6) == 0) {
            header.orientation = exifOrientation(std::string_view(reinterpret_cast<const char *>(segment) + 6,
                                                                  segmentSize - 6));
        } else if (marker == 0xDA) {
            if (!sized) refuse("the JPEG file has no frame header");
            // Inside the compressed data every 0xFF is followed by 0x00 or a
            // restart marker, so the end-of-picture marker cannot appear by
            // chance: without it the file was cut short.
            if (bytes.find("\xFF\xD9", at + length) == std::string_view::npos) refuse("the JPEG file is truncated");
            return header;
        }
        at += length;
    }
}

Header pngHeader(std::string_view bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    // Signature, then the IHDR chunk: length 13, type, width, height.
    if (bytes.size() < 33 || bigEndian32(data + 8) != 13 || bytes.substr(12, 4) != "IHDR")
        refuse("the PNG header is damaged");
    Header header{Format::png};
    header.width = bigEndian32(data + 16);
    header.height = bigEndian32(data + 20);
    if (header.width == 0 || header.height == 0) refuse("the PNG picture has no size in its header");
    if (bytes.find(std::string_view("\0\0\0\0IEND", 8), 33) == std::string_view::npos)
        refuse("the PNG file is truncated");
    return header;
}

Header readHeader(std::string_view bytes)
{
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return jpegHeader(bytes);
    if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1A\n") return pngHeader(bytes);
    refuse("it is not a JPEG or PNG picture");
}

void checkSize(uint32_t width, uint32_t height)
{
    const long long pixels = static_cast<long long>(width) * height;
    if (pixels >= pictureRefusedFromPixels)
        refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels is too large (the limit is " +
               std::to_string(pictureRefusedFromPixels / 1'000'000) + " megapixels)");
}

std::string readFile(const std::filesystem::path &file)
{
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) refuse(win32::systemMessage(GetLastError()));
    std::string bytes;
    LARGE_INTEGER size{};
    DWORD error = 0;
    if (!GetFileSizeEx(handle, &size)) {
        error = GetLastError();
    } else if (size.QuadPart > largestPictureFile) {
        CloseHandle(handle);
        refuse("the file is larger than " + std::to_string(largestPictureFile / (1024 * 1024)) + " MB");
    } else {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        size_t done = 0;
        while (done < bytes.size()) {
            DWORD got = 0;
            if (!ReadFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
                error = GetLastError();
                break;
            }
            if (got == 0) break;
            done += got;
        }
        bytes.resize(done);
    }
    CloseHandle(handle);
    if (error) refuse(win32::systemMessage(error));
    return bytes;
}

void check(HRESULT result, const char *step)
{
    if (FAILED(result)) refuse(std::string(step) + ": " + win32::systemMessage(static_cast<DWORD>(result)));
}

// The largest size within box x box with the picture's aspect ratio, and
// the picture's own size when it already fits.
std::pair<uint32_t, uint32_t> fittedSize(uint32_t width, uint32_t height, uint32_t box)
{
    if (width <= box && height <= box) return {width, height};
    auto scaled = [box](uint64_t side, uint64_t longest) {
        return static_cast<uint32_t>(std::max<uint64_t>(1, (side * box * 2 + longest) / (longest * 2)));
    };
    if (width >= height) return {box, scaled(height, width)};
    return {scaled(width, height), box};
}

struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bgra;  // rows top to bottom, 4 bytes a pixel
};

// Turns and flips the picture as its EXIF orientation says, so that it
// shows upright.
Pixels oriented(const Pixels &stored, int orientation)
{
    if (orientation == 1) return stored;
    const uint32_t w = stored.width, h = stored.height;
    const bool turned = orientation >= 5;
    Pixels result;
    result.width = turned ? h : w;
    result.height = turned ? w : h;
    result.bgra.resize(stored.bgra.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t toX = x, toY = y;
            switch (orientation) {
            case 2: toX = w - 1 - x; break;                  // mirrored
            case 3: toX = w - 1 - x; toY = h - 1 - y; break; // upside down
            case 4: toY = h - 1 - y; break;                  // mirrored upside down
            case 5: toX = y; toY = x; break;                 // mirrored, turned
            case 6: toX = h - 1 - y; toY = x; break;         // turned clockwise
            case 7: toX = h - 1 - y; toY = w - 1 - x; break; // mirrored, turned the other way
            case 8: toX = y; toY = w - 1 - x; break;         // turned anticlockwise
            }
            std::memcpy(&result.bgra[(size_t(toY) * result.width + toX) * 4], &stored.bgra[(size_t(y) * w + x) * 4], 4);
        }
    return result;
}

Pixels decodeShrunk(IWICImagingFactory *factory, std::string_view bytes, const Header &header, uint32_t box)
{
    ComPtr<IWICStream> stream;
    check(factory->CreateStream(stream.put()), "cannot make a stream");
    check(stream->InitializeFromMemory(reinterpret_cast<BYTE *>(const_cast<char *>(bytes.data())),
                                       static_cast<DWORD>(bytes.size())),
          "cannot make a stream");
    ComPtr<IWICBitmapDecoder> decoder;
    const CLSID decoderOfFormat = header.format == Format::jpeg  ? CLSID_WICJpegDecoder
                                  : header.format == Format::png ? CLSID_WICPngDecoder
                                                                 : CLSID_WICBmpDecoder;
    check(CoCreateInstance(decoderOfFormat, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(decoder.put())),
          "cannot start the decoder");
    check(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand), "cannot decode the picture");
    ComPtr<IWICBitmapFrameDecode> frame;
    check(decoder->GetFrame(0, frame.put()), "cannot decode the picture");
    UINT width = 0, height = 0;
    check(frame->GetSize(&width, &height), "cannot decode the picture");
    checkSize(width, height);

    ComPtr<IWICFormatConverter> converter;
    check(factory->CreateFormatConverter(converter.put()), "cannot convert the picture");
    // Premultiplied, so that shrinking blends no colour in from pixels
    // that cannot be seen.
    check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                                WICBitmapPaletteTypeCustom),
          "cannot convert the picture");
    const auto [fitWidth, fitHeight] = fittedSize(width, height, box);
    IWICBitmapSource *source = converter.get();
    ComPtr<IWICBitmapScaler> scaler;
    if (fitWidth != width || fitHeight != height) {
        check(factory->CreateBitmapScaler(scaler.put()), "cannot shrink the picture");
        check(scaler->Initialize(converter.get(), fitWidth, fitHeight, WICBitmapInterpolationModeFant),
              "cannot shrink the picture");
        source = scaler.get();
    }
    Pixels pixels;
    pixels.width = fitWidth;
    pixels.height = fitHeight;
    pixels.bgra.resize(size_t(fitWidth) * fitHeight * 4);
    check(source->CopyPixels(nullptr, fitWidth * 4, static_cast<UINT>(pixels.bgra.size()), pixels.bgra.data()),
          "cannot decode the picture");
    // PNG keeps colours whole.
    for (size_t i = 0; i < pixels.bgra.size(); i += 4) {
        const unsigned alpha = pixels.bgra[i + 3];
        if (alpha == 0xFF) continue;
        for (size_t c = i; c < i + 3; ++c)
            pixels.bgra[c] = alpha == 0 ? 0 : static_cast<uint8_t>(std::min(255u, (pixels.bgra[c] * 255u + alpha / 2) / alpha));
    }
    return pixels;
}

std::string encodePng(IWICImagingFactory *factory, const Pixels &pixels)
{
    const bool opaque = [&] {
        for (size_t i = 3; i < pixels.bgra.size(); i += 4)
            if (pixels.bgra[i] != 0xFF) return false;
        return true;
    }();
    // Opaque pictures go without the alpha channel: a quarter smaller.
    std::vector<uint8_t> rows;
    UINT stride = pixels.width * 4;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    if (opaque) {
        format = GUID_WICPixelFormat24bppBGR;
        stride = (pixels.width * 3 + 3) & ~3u;
        rows.assign(size_t(stride) * pixels.height, 0);
        for (uint32_t y = 0; y < pixels.height; ++y)
            for (uint32_t x = 0; x < pixels.width; ++x)
                std::memcpy(&rows[size_t(y) * stride + x * 3], &pixels.bgra[(size_t(y) * pixels.width + x) * 4], 3);
    } else {
        rows = pixels.bgra;
    }

    ComPtr<IStream> stream;
    check(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()), "cannot make a stream");
    ComPtr<IWICBitmapEncoder> encoder;
    check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put()), "cannot start the PNG encoder");
    check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "cannot start the PNG encoder");
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    check(encoder->CreateNewFrame(frame.put(), options.put()), "cannot encode PNG");
    check(frame->Initialize(options.get()), "cannot encode PNG");
    check(frame->SetSize(pixels.width, pixels.height), "cannot encode PNG");
    WICPixelFormatGUID accepted = format;
    check(frame->SetPixelFormat(&accepted), "cannot encode PNG");
    if (!IsEqualGUID(accepted, format)) refuse("the PNG encoder does not take the picture's pixel format");
    check(frame->WritePixels(pixels.height, stride, static_cast<UINT>(rows.size()), rows.data()), "cannot encode PNG");
    check(frame->Commit(), "cannot encode PNG");
    check(encoder->Commit(), "cannot encode PNG");

    STATSTG status{};
    check(stream->Stat(&status, STATFLAG_NONAME), "cannot encode PNG");
    HGLOBAL memory = nullptr;
    check(GetHGlobalFromStream(stream.get(), &memory), "cannot encode PNG");
    const void *data = GlobalLock(memory);
    if (!data) refuse("cannot encode PNG: " + win32::systemMessage(GetLastError()));
    std::string png(static_cast<const char *>(data), static_cast<size_t>(status.cbSize.QuadPart));
    GlobalUnlock(memory);
    return png;
}

ComPtr<IWICImagingFactory> imagingFactory()
{
    win32::startCom();
    ComPtr<IWICImagingFactory> factory;
    check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(factory.put())),
          "cannot start the Windows Imaging Component");
    return factory;
}

}  // namespace

std::string shrunkPicturePng(const std::filesystem::path &file, int box)
{
    try {
        if (box <= 0) refuse("the box to fit is empty");
        const std::string bytes = readFile(file);
        const Header header = readHeader(bytes);
        checkSize(header.width, header.height);
        const ComPtr<IWICImagingFactory> factory = imagingFactory();
        const Pixels pixels = decodeShrunk(factory.get(), bytes, header, static_cast<uint32_t>(box));
        return encodePng(factory.get(), oriented(pixels, header.orientation));
    } catch (const std::exception &error) {
        throw std::runtime_error("cannot use picture " + win32::pathText(file) + ": " + error.what());
    }
}

namespace win32 {

std::string bitmapAsPng(std::string_view dib)
{
    try {
        // Every later form of the header starts as BITMAPINFOHEADER does.
        BITMAPINFOHEADER info{};
        if (dib.size() < sizeof info) refuse("its header is cut short");
        std::memcpy(&info, dib.data(), sizeof info);
        if (info.biSize < sizeof info || info.biSize > dib.size()) refuse("its header is damaged");
        if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == LONG_MIN) refuse("it has no size");
        const auto width = static_cast<uint32_t>(info.biWidth);
        const auto height = static_cast<uint32_t>(info.biHeight < 0 ? -info.biHeight : info.biHeight);
        checkSize(width, height);
        // The pixels follow the header, the colour table and (for a plain
        // header with bit fields) the three colour masks.
        const size_t colours = info.biClrUsed ? info.biClrUsed : info.biBitCount <= 8 ? size_t(1) << info.biBitCount : 0;
        size_t pixelsAt = info.biSize + colours * 4;
        if (info.biCompression == BI_BITFIELDS && info.biSize == sizeof info) pixelsAt += 12;
        if (colours > 256 || pixelsAt > dib.size()) refuse("its header is damaged");

        // As a BMP file, which WIC reads.
        BITMAPFILEHEADER fileHeader{};
        fileHeader.bfType = 0x4D42;  // "BM"
        fileHeader.bfSize = static_cast<DWORD>(sizeof fileHeader + dib.size());
        fileHeader.bfOffBits = static_cast<DWORD>(sizeof fileHeader + pixelsAt);
        std::string file(reinterpret_cast<const char *>(&fileHeader), sizeof fileHeader);
        file.append(dib);

        const ComPtr<IWICImagingFactory> factory = imagingFactory();
        const Header header{Format::bmp, width, height};
        return encodePng(factory.get(), decodeShrunk(factory.get(), file, header, std::max(width, height)));
    } catch (const std::exception &error) {
        throw std::runtime_error(std::string("the bitmap cannot be read: ") + error.what());
    }
}

}  // namespace win32
}  // namespace platform
