/*
 * Tests the joining of error output to standard output and the unbuffering of a stream. Each
 * scenario runs in a child process, because it changes descriptors or loses buffered text on
 * purpose. The child reports through its exit code, and the parent compares the captured output.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "platform/PlatformConsole.h"
#include "tests/platform/TestSupport.h"

TEST(PlatformConsole, ErrorDescriptorJoinsOutputInOrder)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    testsupport::ChildOutcome r = testsupport::runInChild(tree, [] {
        if (platformMapErrorToOutput() != 0)
            ::_exit(1);
        ::write(2, "e1\n", 3);
        ::write(1, "o1\n", 3);
        ::write(2, "e2\n", 3);
        ::_exit(0);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "e1\no1\ne2\n");
    EXPECT_EQ(r.err, "");
}

TEST(PlatformConsole, MappingWithoutOutputDescriptorFails)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    testsupport::ChildOutcome r = testsupport::runInChild(tree, [] {
        ::close(1);
        // The error number is the return value itself, not errno.
        int rc = platformMapErrorToOutput();
        ::write(2, "still here\n", 11);
        ::_exit(rc == EBADF ? 0 : 1);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "still here\n");  // descriptor 2 is left as it was
}

TEST(PlatformConsole, UnbufferedStreamWritesAtOnce)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    // _exit does not flush C streams: what is not written at once is lost.
    testsupport::ChildOutcome r = testsupport::runInChild(tree, [] {
        // Written while the stream still buffers, so the switch must not drop text already
        // waiting.
        std::fputs("pending ", stdout);
        if (platformUnbufferStream(stdout) != 0)
            ::_exit(1);
        std::fputs("direct", stdout);
        ::_exit(0);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "pending direct");

    // The same write without the switch: the text stays in the buffer and ends with the process.
    testsupport::ChildOutcome buffered = testsupport::runInChild(tree, [] {
        std::fputs("lost", stdout);
        ::_exit(0);
    });
    EXPECT_EQ(buffered.out, "");  // shows that the check above can fail

    // A null stream is answered with EINVAL.
    EXPECT_EQ(platformUnbufferStream(nullptr), EINVAL);
}
