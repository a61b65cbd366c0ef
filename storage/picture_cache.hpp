// The picture cache on disk: the names of cached pictures, writing a new
// one under a name of its own, and what clearing the cache removes. No
// window and no global state: the folders come in as arguments.
#pragma once

#include "platform/file_hold.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// How a note names the picture cache: its stems read
// "./res/cache_images_/NAME", relative to the program directory, wherever
// the cache is on disk and whatever the working directory is. This
// spelling is part of the note file format.
inline constexpr const char *pictureCacheFolder = "./res/cache_images_";

// True for a path stem that names a file directly inside the picture
// cache: "./res/cache_images_/NAME" with no folder, "..", drive or control
// character in NAME (the folders' letter case counts as the system's file
// names count it). Only such stems are ever read.
bool isCachedPictureStem(std::string_view stem);

// The file a stem that isCachedPictureStem accepts names: NAME.png in
// `cacheFolder`, the cache's place on disk. Throws std::invalid_argument
// for any other stem.
std::filesystem::path cachedPictureFile(const std::filesystem::path &cacheFolder, std::string_view stem);

// The cache name of a picture inserted at `when`, local time:
// "2021_05_01_093015123456", without the microseconds when they are 0.
std::string pictureTimeStamp(std::chrono::system_clock::time_point when);

// A file name as the cache's own pictures have: a time stamp with ".png".
bool isCachedPictureName(const std::string &name);

// A picture just written into the cache, held (platform/file_hold.hpp).
struct NewCachedPicture {
    std::string stem;            // as the note names it: "./res/cache_images_/" and the time stamp
    std::filesystem::path file;  // the file on disk
    platform::FileHold hold;
};

// Writes `png` into `cacheFolder` (the cache's place on disk) under the
// time stamp of `when`; when another window has taken that name, under the
// next microsecond that is free. The name is claimed with the complete
// file, in one step. Throws std::runtime_error naming the file and the
// cause.
NewCachedPicture cacheNewPicture(const std::filesystem::path &cacheFolder,
                                 std::chrono::system_clock::time_point when, std::string_view png);

// The cached pictures that no note names: files in `cacheFolder` named as
// cached pictures (regular files, not links), named by no ".scrvlt" file
// in `notesFolder` or any folder below it, and not in `kept` (stems, as
// notes name them). Every note is read first. Throws
// std::runtime_error("cannot clear the picture cache: ...; nothing was
// deleted") when a note cannot be read, there is no notes folder, or the
// cache folder is a link.
std::vector<std::filesystem::path> unusedCachedPictures(const std::filesystem::path &notesFolder,
                                                        const std::filesystem::path &cacheFolder,
                                                        const std::set<std::string> &kept);

// What clearing the cache did.
struct CacheClearing {
    size_t trashed = 0;  // moved to the desktop's trash
    size_t deleted = 0;  // deleted, as no trash could take them
    size_t inUse = 0;    // left alone: a note window shows them
    std::string trashName;
    std::string lastTrashRefusal;  // why the trash refused the last one it refused
    std::string failure;           // why it stopped early; empty when it did not
    size_t left = 0;  // left in the cache: no trash took them, and they are not deleted instead
};

// Removes the unused cached pictures (unusedCachedPictures), except those
// a note window holds, into the desktop's trash, or deletes them where no
// trash can take them (or leaves them, where the platform keeps what no
// trash takes: `left`). A file that can be neither trashed nor deleted
// stops it there: `failure` says why, and what was removed before stays
// removed. Throws std::runtime_error, having removed nothing, when the
// notes cannot all be read (unusedCachedPictures).
CacheClearing clearPictureCache(const std::filesystem::path &notesFolder, const std::filesystem::path &cacheFolder,
                                const std::set<std::string> &kept);

// One sentence saying what `clearing` did, for the message after it.
std::string describeCacheClearing(const CacheClearing &clearing);
