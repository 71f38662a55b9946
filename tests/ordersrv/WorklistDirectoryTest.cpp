// The called AE title becomes a directory name below the base directory:
// only a plain title may, so that a peer can never name another place.

#include <gtest/gtest.h>

#include <string>

#include "apps/ordersrv/WorklistDirectory.h"

TEST(WorklistDirectory, OnlyPlainTitlesNameADirectoryBelowTheBase)
{
    struct Case { std::string title; bool accepted; const char* directory; };
    const Case cases[] = {
        {"DEMO", true, "/srv/wl/DEMO"},
        {"  DEMO  ", true, "/srv/wl/DEMO"},
        {"MY AE", true, "/srv/wl/MY AE"},
        {"A", true, "/srv/wl/A"},
        {"ABCDEFGHIJKLMNOP", true, "/srv/wl/ABCDEFGHIJKLMNOP"},
        {" ABCDEFGHIJKLMNOP ", true, "/srv/wl/ABCDEFGHIJKLMNOP"},
        {"a.b", true, "/srv/wl/a.b"},
        {".hidden", true, "/srv/wl/.hidden"},
        {"ABCDEFGHIJKLMNOPQ", false, ""},
        {"", false, ""},
        {"    ", false, ""},
        {".", false, ""},
        {"..", false, ""},
        {"...", false, ""},
        {" .. ", false, ""},
        {"../x", false, ""},
        {"a/b", false, ""},
        {"/etc", false, ""},
        {"a\\b", false, ""},
        {"..\\..", false, ""},
        {"AE*", false, ""},
        {"AE?", false, ""},
        {"AE\tX", false, ""},
        {"AE\nX", false, ""},
        {"AE\x1b", false, ""},
        {"AE\x7f", false, ""},
        {"AE\xc3\xa9", false, ""},
        {"\x80", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("title [" + c.title + "]");
        std::string directory = "left over";
        EXPECT_EQ(c.accepted, worklistDirectoryFor("/srv/wl", c.title.c_str(), directory));
        EXPECT_EQ(c.directory, directory);
        EXPECT_EQ(c.accepted, isPlainAETitle(c.title.c_str()));
    }
}

TEST(WorklistDirectory, BasePathFormsAndMissingInput)
{
    std::string directory;
    EXPECT_TRUE(worklistDirectoryFor("/srv/wl/", "DEMO", directory));
    EXPECT_EQ("/srv/wl/DEMO", directory);
    EXPECT_TRUE(worklistDirectoryFor("/", "DEMO", directory));
    EXPECT_EQ("/DEMO", directory);
    EXPECT_TRUE(worklistDirectoryFor("relative", "DEMO", directory));
    EXPECT_EQ("relative/DEMO", directory);
    // Without a base the title would name a directory at the root.
    EXPECT_FALSE(worklistDirectoryFor("", "DEMO", directory));
    EXPECT_EQ("", directory);
    EXPECT_FALSE(worklistDirectoryFor("/srv/wl", nullptr, directory));
    EXPECT_FALSE(isPlainAETitle(nullptr));

    // An embedded NUL ends the title as the C string it is handed as.
    const char withNul[] = "AB\0../x";
    EXPECT_TRUE(worklistDirectoryFor("/srv/wl", withNul, directory));
    EXPECT_EQ("/srv/wl/AB", directory);

    std::string trimmed = "old";
    EXPECT_TRUE(isPlainAETitle("  CT1 ", &trimmed));
    EXPECT_EQ("CT1", trimmed);
    EXPECT_FALSE(isPlainAETitle("../CT1", &trimmed));
    EXPECT_EQ("", trimmed);
}
