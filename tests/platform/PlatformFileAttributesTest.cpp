/*
 * Checks what the three path questions answer for files, directories, links and names that lead
 * nowhere, each in a scratch tree of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformFileAttributes.h"
#include "tests/platform/TestSupport.h"

TEST(PlatformFileAttributes, ExistsDirectoryReadable)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("file.dcm"));
    ASSERT_TRUE(tree.dir("dir"));
    // The target is relative, so the system resolves it from the link's own directory, not from
    // the working directory.
    ASSERT_TRUE(tree.symlink("file.dcm", "link"));
    ASSERT_TRUE(tree.symlink("gone", "dangling"));

    struct Case { std::string path; bool exists, directory, readable; };
    // Links are judged by their target, so a dangling one counts as missing, as does a path that
    // runs through a plain file.
    const Case cases[] = {
        {tree.path("file.dcm"), true, false, true},
        {tree.path("dir"), true, true, true},
        {tree.path("link"), true, false, true},
        {tree.path("dangling"), false, false, false},
        {tree.path("missing"), false, false, false},
        {tree.path("file.dcm/below"), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platformFileExists(c.path.c_str()), c.exists) << c.path;
        EXPECT_EQ(platformIsDirectory(c.path.c_str()), c.directory) << c.path;
        EXPECT_EQ(platformIsReadable(c.path.c_str()), c.readable) << c.path;
    }
    for (const char* nothing : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_FALSE(platformFileExists(nothing));
        EXPECT_FALSE(platformIsDirectory(nothing));
        EXPECT_FALSE(platformIsReadable(nothing));
    }
}

TEST(PlatformFileAttributes, UnreadableFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser may read every file";
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("secret"));
    // Mode 0 takes away the right to read, but asking whether the file exists needs only search
    // permission on its directory, so the two answers differ.
    ASSERT_EQ(::chmod(tree.path("secret").c_str(), 0), 0);
    EXPECT_TRUE(platformFileExists(tree.path("secret").c_str()));
    EXPECT_FALSE(platformIsReadable(tree.path("secret").c_str()));
}
