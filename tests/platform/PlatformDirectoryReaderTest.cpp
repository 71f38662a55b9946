/*
 * Tests the directory reader against a temporary tree. The caller loops on next(), reads name()
 * and isRegularFile() for the current entry, and asks error() after the loop, since next() returns
 * false both at the end and on failure.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

#include "platform/PlatformDirectoryReader.h"
#include "tests/platform/TestSupport.h"

// Every entry once, "." and ".." never, and each one's type as a path to it
// would show it: links followed, a dangling link no regular file.
TEST(PlatformDirectoryReader, EntriesAndWhetherEachIsARegularFile)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("plain.wl"));
    ASSERT_TRUE(tree.file(".hidden.wl"));
    // The name ends like a worklist file, so only the type can tell it apart.
    ASSERT_TRUE(tree.dir("folder.wl"));
    ASSERT_EQ(0, ::symlink((tree.path() + "/plain.wl").c_str(), (tree.path() + "/link-to-file.wl").c_str()));
    ASSERT_EQ(0, ::symlink((tree.path() + "/folder.wl").c_str(), (tree.path() + "/link-to-folder.wl").c_str()));
    ASSERT_EQ(0, ::symlink((tree.path() + "/missing").c_str(), (tree.path() + "/dangling.wl").c_str()));

    std::map<std::string, bool> seen;
    PlatformDirectoryReader reader(tree.path());
    while (reader.next()) {
        // A map would hide a repeated entry, so each name is looked up before it is stored.
        EXPECT_EQ(0u, seen.count(reader.name())) << reader.name();
        seen[reader.name()] = reader.isRegularFile();
    }
    EXPECT_EQ(0, reader.error());
    // Asking again after the end still gives false.
    EXPECT_FALSE(reader.next());
    const std::map<std::string, bool> expected = {
        {"plain.wl", true},          {".hidden.wl", true},         {"folder.wl", false},
        {"link-to-file.wl", true},   {"link-to-folder.wl", false}, {"dangling.wl", false},
    };
    EXPECT_EQ(expected, seen);
}

TEST(PlatformDirectoryReader, ADirectoryThatCannotBeReadSaysWhy)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("file"));
    struct Case { std::string path; int error; };
    const Case cases[] = {
        {tree.path() + "/missing", ENOENT},
        {tree.path() + "/file", ENOTDIR},
    };
    for (const Case& c : cases) {
        PlatformDirectoryReader reader(c.path);
        // The error is known right after construction, before next() is called.
        EXPECT_EQ(c.error, reader.error()) << c.path;
        EXPECT_FALSE(reader.next()) << c.path;
        // Without a current entry the name is an empty string, not null, and the type is false.
        EXPECT_STREQ("", reader.name());
        EXPECT_FALSE(reader.isRegularFile());
    }
    // An empty directory ends at once, without an error.
    ASSERT_TRUE(tree.dir("empty"));
    PlatformDirectoryReader empty(tree.path() + "/empty");
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(0, empty.error());
}
