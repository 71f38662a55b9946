/*
 * Runs each case in a child process, because the set-up changes process-wide streams and
 * descriptors, and then compares what the parent captured. The children leave through _exit, so
 * text still held in a buffer is lost and shows as a difference.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "foundation/FndPrepareConsole.h"
#include "tests/platform/TestSupport.h"

using testsupport::ChildOutcome;
using testsupport::runInChild;

TEST(FndPrepareConsole, BothStreamsReachStandardOutputInOrder)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ChildOutcome r = runInChild(tree, [] {
        int argc = 1;
        char name[] = "prog";
        char* argv[] = {name, nullptr};
        FndPrepareConsole(&argc, argv, "prog");
        // C++ and C streams take turns, so a separate buffer for one of them would change the
        // order.
        std::cerr << "e1\n";
        std::cout << "o1\n";
        std::printf("c1\n");
        std::fprintf(stderr, "c2\n");
        std::cout << "o2 ";
        // The last two writes have no newline, so flushing at line ends alone would lose them.
        std::fputs("c3", stdout);
        // _exit flushes nothing: all of it must be written already.
        ::_exit(0);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "e1\no1\nc1\nc2\no2 c3");
    EXPECT_EQ(r.err, "");
}

TEST(FndPrepareConsole, WithoutTheSetUpOutputWaitsInBuffers)
{
    // The same writes without the set-up lose the buffered output stream's
    // text, which shows that the test above can fail.
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ChildOutcome r = runInChild(tree, [] {
        std::cerr << "e1\n";
        std::printf("c1\n");
        ::_exit(0);
    });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "e1\n");
}

TEST(FndPrepareConsole, MappingFailureIsReportedAndOutputKept)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ChildOutcome r = runInChild(tree, [] {
        ::close(1);
        FndPrepareConsole(nullptr, nullptr, nullptr);
        // Descriptor 1 is closed, yet this text is expected on standard error, after the message.
        std::cout << "after\n";
        ::_exit(0);
    });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "INTERNAL ERROR: cannot map stderr to stdout: Bad file descriptor\nafter\n");
}
