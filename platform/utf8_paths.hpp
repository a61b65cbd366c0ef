// File paths as UTF-8 text and back: the program keeps every path it shows
// or stores as UTF-8, whatever the system's own encoding of file names.
#pragma once

#include <filesystem>
#include <string>

inline std::filesystem::path utf8Path(const std::string &text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8Text(const std::filesystem::path &path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
