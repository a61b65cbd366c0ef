// The local files of a dragged `text/uri-list`. Only file:// URIs of this
// machine count; anything else a drag source offers stays data that is
// never opened.
#include "platform/file_drop.hpp"

#include "platform/utf8.hpp"

#include <optional>

namespace platform {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes `encoded` stands for; nullopt for a broken escape.
std::optional<std::string> percentDecoded(std::string_view encoded)
{
    std::string decoded;
    decoded.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            decoded += encoded[i];
            continue;
        }
        if (i + 2 >= encoded.size()) return std::nullopt;
        const int high = hexValue(encoded[i + 1]), low = hexValue(encoded[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The local path of one URI, or nullopt.
std::optional<std::string> localPath(std::string_view uri)
{
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equalIgnoringCase(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.substr(0, 2) == "//") {
        // file://host/path: this machine only.
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !equalIgnoringCase(host, "localhost")) return std::nullopt;
        rest.remove_prefix(slash);
    }
    // A query or fragment is no part of a file's name.
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    std::optional<std::string> path = percentDecoded(rest);
    if (!path || path->empty() || path->front() != '/') return std::nullopt;
    if (path->find('\0') != std::string::npos || utf8::firstInvalid(*path) != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace

std::vector<std::string> filesOfUriList(std::string_view uriList)
{
    std::vector<std::string> files;
    while (!uriList.empty()) {
        const size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList.remove_prefix(end == std::string_view::npos ? uriList.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (std::optional<std::string> path = localPath(line)) files.push_back(std::move(*path));
    }
    return files;
}

}  // namespace platform
