// The loader of the program's modules and of the system libraries loaded on
// first use: what a caller is told when a library or one of its functions
// is missing, which is what the program then reports.
#include "platform/loaded_library.hpp"

#include <gtest/gtest.h>

#include <string>

using platform::LoadedLibrary;

namespace {

using PictureEntry = int (*)(const char *, int, char **, size_t *);

TEST(LoadedLibrary, AMissingLibraryIsEmptyWithTheLoadersMessage)
{
    std::string why;
    const LoadedLibrary library = LoadedLibrary::load("libscrivlet-no-such-library.so", why);
    EXPECT_FALSE(library);
    EXPECT_NE(why.find("libscrivlet-no-such-library.so"), std::string::npos) << why;
}

TEST(LoadedLibrary, AMissingFunctionIsNullWithTheLoadersMessage)
{
    std::string why;
    const LoadedLibrary library = LoadedLibrary::load("libgio-2.0.so.0", why);
    ASSERT_TRUE(library) << why;
    void (*function)() = nullptr;
    EXPECT_TRUE(library.find("g_file_trash", function));
    EXPECT_NE(function, nullptr);
    EXPECT_FALSE(library.find("scrivlet_no_such_function", function, &why));
    EXPECT_EQ(function, nullptr);
    EXPECT_NE(why.find("scrivlet_no_such_function"), std::string::npos) << why;
}

TEST(LoadedLibrary, AModuleFoundNowhereNamesEachPlaceItWasLookedFor)
{
    std::string errors;
    EXPECT_FALSE(platform::loadModule(
        "libscrivlet-no-such-module.so", [](const LoadedLibrary &) { return true; }, errors));
    // The program's folder, an installation's module folder, the build's
    // program folder.
    size_t places = 0;
    for (size_t at = 0; (at = errors.find("libscrivlet-no-such-module.so", at)) != std::string::npos; ++at) ++places;
    EXPECT_EQ(places, 3u) << errors;
}

TEST(LoadedLibrary, AModuleWithoutItsFunctionsIsNamedAndPassedOver)
{
    std::string errors;
    EXPECT_FALSE(platform::loadModule(
        "libscrivlet-pictures.so",
        [](const LoadedLibrary &library) {
            PictureEntry entry = nullptr;
            return library.find("scrivletNoSuchEntry", entry);
        },
        errors, "has no entry"));
    EXPECT_NE(errors.find("libscrivlet-pictures.so has no entry"), std::string::npos) << errors;

    PictureEntry entry = nullptr;
    errors.clear();
    EXPECT_TRUE(platform::loadModule(
        "libscrivlet-pictures.so",
        [&](const LoadedLibrary &library) { return library.find("scrivletShrunkPicturePng", entry); }, errors));
    EXPECT_NE(entry, nullptr);
}

}  // namespace
