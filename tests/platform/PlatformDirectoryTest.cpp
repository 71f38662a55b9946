/*
 * Tests wildcard matching on plain strings, then directory listing and filtered listing on
 * temporary trees. Both listings replace the content of the caller's vector and return false when
 * the directory cannot be read. An empty path means the current directory.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PlatformDirectory.h"
#include "tests/platform/TestSupport.h"

TEST(PlatformWildcardMatch, Patterns)
{
    struct Case { const char* pattern; const char* name; bool match; };
    // For "a*b*c" against "abcbc" the second star has to take "cb" (or the first one "bc") so that
    // the final c meets the end of the name. The row with a long run of a's has no b, so it makes
    // the matcher try and give up many splits.
    const Case cases[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a", "", false},
        {"?", "a", true},
        {"?", "", false},
        {"??", "a", false},
        {"*.dcm", "image.dcm", true},
        {"*.dcm", "image.dcm.bak", false},
        {"*.dcm", ".dcm", true},
        {"im*ge.d?m", "image.dcm", true},
        {"im*ge.d?m", "imge.dcm", true},
        {"im*ge.d?m", "image.dc", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "abcbc", true},
        {"a*b*c", "acb", false},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"**x", "x", true},
        {"x**", "x", true},
        {"A*", "abc", false},  // names compare case-sensitively
        {"[ab]", "a", false},  // brackets are plain characters
        {"[ab]", "[ab]", true},
        {"a?c", "a*c", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformWildcardMatch(c.pattern, c.name), c.match)
            << "'" << c.pattern << "' against '" << c.name << "'";
    // Null on either side is no match.
    EXPECT_FALSE(platformWildcardMatch(nullptr, "a"));
    EXPECT_FALSE(platformWildcardMatch("*", nullptr));
}

TEST(PlatformListDirectory, SortedWithoutDotEntries)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("b.dcm"));
    ASSERT_TRUE(tree.file("a.dcm"));
    ASSERT_TRUE(tree.file(".hidden"));
    ASSERT_TRUE(tree.dir("sub"));
    ASSERT_TRUE(tree.file("sub/inner.dcm"));
    ASSERT_TRUE(tree.file("B.txt"));

    // The old entry must be gone afterwards, which shows that the list is replaced, not added to.
    std::vector<std::string> names{"stale"};
    ASSERT_TRUE(platformListDirectory(tree.path(), names));
    // Byte order: '.' sorts before 'B', and capitals before small letters. The file inside "sub"
    // is not listed.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "B.txt", "a.dcm", "b.dcm", "sub"}));

    // A trailing slash on the directory makes no difference.
    ASSERT_TRUE(platformListMatches(tree.path() + "/", "*.dcm", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a.dcm", "b.dcm"}));
    // No match is still success, with an empty list.
    ASSERT_TRUE(platformListMatches(tree.path(), "nothing*", names));
    EXPECT_TRUE(names.empty());
}

TEST(PlatformListDirectory, UnreadableDirectoryIsReported)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("plain"));
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(platformListDirectory(tree.path("missing"), names));
    EXPECT_TRUE(names.empty());
    // Filled again, so the second failure has something to clear too.
    names.push_back("stale");
    EXPECT_FALSE(platformListDirectory(tree.path("plain"), names));  // a file, not a directory
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(platformListMatches(tree.path("missing"), "*", names));
}

TEST(PlatformListDirectory, EmptyNameIsTheCurrentDirectory)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("only.dcm"));
    // The working directory belongs to the whole process. It is restored before the result is
    // checked, so a failed listing cannot leave later tests inside the temporary tree.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(tree.path().c_str()), 0);
    std::vector<std::string> names;
    const bool listed = platformListDirectory("", names);
    ASSERT_EQ(::chdir(previous), 0);
    ASSERT_TRUE(listed);
    EXPECT_EQ(names, (std::vector<std::string>{"only.dcm"}));
}
