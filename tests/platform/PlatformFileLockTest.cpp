// The shared lock with a bounded wait, against a writer in another process
// that holds the file exclusively for a while.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/PlatformClock.h"
#include "platform/PlatformFileLock.h"
#include "TestSupport.h"
#include "tests/support/LockHolder.h"

namespace {

TEST(PlatformFileLock, SharedLockWaitsNoLongerThanItsBound)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.file("lockfile", ""));
    const std::string path = tree.path("lockfile");
    struct Case
    {
        const char* what;
        int holdMs;     // 0: nobody holds the file
        int timeoutMs;
        bool granted;
        std::int64_t atLeastMs, atMostMs;
    };
    // The upper limits tell a bounded wait from one ended by the writer: in the third case the
    // writer holds on for 5000 ms, so returning between 600 and 3000 ms means the bound of 600 ms
    // ended it. The second case accepts 250 ms for a hold of 300 ms, as part of the hold may pass
    // before the clock starts.
    const Case cases[] = {
        {"a free file is locked at once", 0, 1000, true, 0, 500},
        {"a writer that lets go within the bound", 300, 3000, true, 250, 2500},
        {"a writer that holds on past the bound", 5000, 600, false, 600, 3000},
        {"no wait at all", 5000, 0, false, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<lockholder::ExclusiveLockHolder> holder;
        if (c.holdMs > 0) {
            holder.reset(new lockholder::ExclusiveLockHolder(path, c.holdMs));
            // The clock may start only once the writer has the lock, or the shared lock could be
            // granted at once.
            ASSERT_TRUE(holder->holds());
        }
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        errno = 0;
        const std::int64_t start = platformMonotonicMilliseconds();
        const int result = platformLockFileSharedWithin(fd, c.timeoutMs);
        // Saved at once, because the clock call and the checks below may change errno.
        const int error = errno;
        const std::int64_t took = platformMonotonicMilliseconds() - start;
        EXPECT_GE(took, c.atLeastMs);
        EXPECT_LE(took, c.atMostMs);
        if (c.granted) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(platformUnlockFile(fd), 0);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, EWOULDBLOCK);
            // A lock that was not granted is not there to release.
            EXPECT_EQ(platformUnlockFile(fd), -1);
            EXPECT_EQ(errno, ENOLCK);
        }
        ::close(fd);
    }
}

TEST(PlatformFileLock, BoundedSharedLockNeedsAnOpenDescriptor)
{
    errno = 0;
    // A bad descriptor is told apart from a wait that ran out, which gives EWOULDBLOCK.
    EXPECT_EQ(platformLockFileSharedWithin(-1, 100), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
