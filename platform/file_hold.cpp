/*
 * Moving a hold empties its source, so each handle has one owner and is released once, by
 * destruction or replacement.
 */
#include "platform/file_hold.hpp"

#include <utility>

namespace platform {

FileHold::FileHold(FileHold &&other) noexcept : handle_(std::exchange(other.handle_, none)) {}

FileHold &FileHold::operator=(FileHold &&other) noexcept
{
    // Without this test, a self-move would release the very hold it should keep.
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, none);
    }
    return *this;
}

FileHold::~FileHold() { release(); }

}  // namespace platform
