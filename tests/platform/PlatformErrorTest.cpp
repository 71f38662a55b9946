/*
 * Checks that error numbers turn into the system's message texts, both for a number passed in and
 * for the one errno holds.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/PlatformError.h"

TEST(PlatformError, TextsOfErrorNumbers)
{
    struct Case { int number; const char* text; };
    const Case cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {EBADF, "Bad file descriptor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platformErrorText(c.number), c.text) << c.number;
    // A number the system does not know still gives a text that names it.
    EXPECT_NE(platformErrorText(987654).find("987654"), std::string::npos);
    EXPECT_NE(platformErrorText(-1).find("-1"), std::string::npos);
}

TEST(PlatformError, LastErrorFollowsErrno)
{
    errno = ENOENT;
    EXPECT_EQ(platformLastErrorText(), "No such file or directory");
    // A second value shows that the text follows errno at each call and is not kept from the
    // first.
    errno = EACCES;
    EXPECT_EQ(platformLastErrorText(), "Permission denied");
}
