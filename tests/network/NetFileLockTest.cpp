/*
 * Checks lockWholeFile and printLastSystemError against a real file. The fixture gives each test a
 * fresh temporary directory holding an empty lock file, and removes both afterwards. Where a
 * second holder matters, a test forks a child that runs one of the free functions below and
 * reports through its exit status. A pipe tells the parent when a child has its lock, and plain
 * non-blocking flock calls probe the lock state independently of the function being tested.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>

#include "network/NetFileLock.h"

namespace {

class FileLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char dir[] = "/tmp/netlockXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        directory = dir;
        path = directory + "/lockfile";
        const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override
    {
        unlink(path.c_str());
        rmdir(directory.c_str());
    }

    int openFile() const { return open(path.c_str(), O_RDONLY); }

    // Runs body in a child process that holds the file open; body's result
    // is the exit status.  The child is killed if it hangs.
    pid_t child(int (*body)(const std::string&, int), int notifyFd) const
    {
        const pid_t pid = fork();
        if (pid == 0) {
            // An unhandled SIGALRM ends the process. _exit then keeps the child from flushing
            // stdio buffers copied from the parent and from returning into the test runner.
            alarm(10);
            _exit(body(path, notifyFd));
        }
        return pid;
    }

    // Reaps the child and folds both ways of ending into one number: exit code 2 gives 2, while
    // death by SIGALRM (signal 14) gives 114, well apart from the small codes the bodies return.
    static int exitStatus(pid_t pid)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }

    std::string directory;
    std::string path;
};

TEST_F(FileLockTest, UnknownOperationFailsWithoutTouchingErrno)
{
    const int fd = openFile();
    // None of these is exactly LOCK_SH (1), LOCK_EX (2) or LOCK_UN (8): 3 combines the first two
    // and 4 is LOCK_NB alone. errno is preset to EDOM so that a change to it would show.
    for (int operation : {0, 3, 4, 7, 16, -1}) {
        errno = EDOM;
        EXPECT_EQ(lockWholeFile(fd, operation), -1) << operation;
        EXPECT_EQ(errno, EDOM) << operation;
    }
    close(fd);
}

// flock itself accepts LOCK_UN on an unlocked file, but lockWholeFile must report it as a failure.
// The sequence unlock, lock, unlock, unlock therefore gives -1, 0, 0, -1.
TEST_F(FileLockTest, UnlockNeedsALock)
{
    const int fd = openFile();
    EXPECT_EQ(lockWholeFile(fd, LOCK_UN), -1);
    EXPECT_EQ(lockWholeFile(fd, LOCK_SH), 0);
    EXPECT_EQ(lockWholeFile(fd, LOCK_UN), 0);
    EXPECT_EQ(lockWholeFile(fd, LOCK_UN), -1);
    EXPECT_EQ(lockWholeFile(-1, LOCK_SH), -1);
    close(fd);
}

// A lock goes away with its last descriptor, yet the number can come back for another file.
// Unlocking under the reused number must fail, so a lock remembered by number alone is not enough.
TEST_F(FileLockTest, DescriptorReusedForAnotherFileHoldsNoLock)
{
    int fd = openFile();
    ASSERT_EQ(lockWholeFile(fd, LOCK_EX), 0);
    close(fd);
    const std::string other = directory + "/other";
    const int opened = open(other.c_str(), O_CREAT | O_RDONLY, 0600);
    ASSERT_GE(opened, 0);
    // Give the other file the number the locked one had.
    const int again = dup2(opened, fd);
    ASSERT_EQ(again, fd);
    close(opened);
    EXPECT_EQ(lockWholeFile(again, LOCK_UN), -1);
    close(again);
    unlink(other.c_str());
}

// Leaves the lock to be dropped when the process ends. Exit code 2 means the file did not open, 1
// that the lock was refused.
int takeSharedAndExit(const std::string& path, int)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 2;
    const int r = lockWholeFile(fd, LOCK_SH);
    return r == 0 ? 0 : 1;
}

TEST_F(FileLockTest, SharedLocksOfTwoProcessesBothSucceed)
{
    const int fd = openFile();
    ASSERT_EQ(lockWholeFile(fd, LOCK_SH), 0);
    const pid_t pid = child(takeSharedAndExit, -1);
    EXPECT_EQ(exitStatus(pid), 0);
    EXPECT_EQ(lockWholeFile(fd, LOCK_UN), 0);
    close(fd);
}

// Takes the lock of the given kind, tells the parent, holds it for half a
// second, releases it.
int holdAndRelease(const std::string& path, int notifyFd, int operation)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || lockWholeFile(fd, operation) != 0)
        return 2;
    const char ready = 'r';
    if (write(notifyFd, &ready, 1) != 1)
        return 3;
    usleep(500000);
    return lockWholeFile(fd, LOCK_UN) == 0 ? 0 : 1;
}

int holdExclusive(const std::string& path, int notifyFd)
{
    return holdAndRelease(path, notifyFd, LOCK_EX);
}

int holdShared(const std::string& path, int notifyFd)
{
    return holdAndRelease(path, notifyFd, LOCK_SH);
}

TEST_F(FileLockTest, LockWaitsForAConflictingHolderInAnotherProcess)
{
    // Pairs a child's lock with a request from the parent that conflicts with it.
    struct Case
    {
        const char* what;
        int (*holder)(const std::string&, int);
        int operation;
    };
    const Case cases[] = {{"shared against exclusive", holdExclusive, LOCK_SH},
                          {"exclusive against shared", holdShared, LOCK_EX}};
    for (const Case& c : cases) {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t pid = child(c.holder, pipeFds[1]);
        char ready = 0;
        // The child writes its byte after taking the lock, so this read orders the two processes.
        // Without it the parent could lock first and never have to wait.
        ASSERT_EQ(read(pipeFds[0], &ready, 1), 1) << c.what;
        const int fd = openFile();
        // The holder's lock is really there.
        EXPECT_EQ(flock(fd, c.operation | LOCK_NB), -1) << c.what;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(lockWholeFile(fd, c.operation), 0) << c.what;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The holder sleeps 0.5 s after its signal. The lower bound of 0.2 s leaves room for time
        // lost before the clock started, and still rules out a lock granted at once.
        EXPECT_GE(seconds, 0.2) << c.what;
        EXPECT_EQ(exitStatus(pid), 0) << c.what;
        EXPECT_EQ(lockWholeFile(fd, LOCK_UN), 0) << c.what;
        close(fd);
        close(pipeFds[0]);
        close(pipeFds[1]);
    }
}

// Calls flock with LOCK_NB because lockWholeFile would wait. Checking for EWOULDBLOCK separates a
// real conflict from other errors.
int exclusiveWouldBlock(const std::string& path, int)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 2;
    return flock(fd, LOCK_EX | LOCK_NB) == -1 && errno == EWOULDBLOCK ? 0 : 1;
}

// With POSIX record locks, closing any descriptor of a file drops the process's locks on it. This
// test requires that a lock stays until its own descriptor is unlocked or closed.
TEST_F(FileLockTest, ClosingAnotherDescriptorOfTheFileKeepsTheLock)
{
    const int fd = openFile();
    ASSERT_EQ(lockWholeFile(fd, LOCK_SH), 0);
    const int other = openFile();
    close(other);
    EXPECT_EQ(exitStatus(child(exclusiveWouldBlock, -1)), 0);
    EXPECT_EQ(lockWholeFile(fd, LOCK_UN), 0);
    close(fd);
}

TEST(SystemErrorTextTest, PrefixAndTheSystemsText)
{
    testing::internal::CaptureStderr();
    errno = ENOENT;
    printLastSystemError("DB_lock");
    errno = EACCES;
    printLastSystemError(nullptr);
    // Just the first call appears in the output: a null prefix makes printLastSystemError print
    // nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DB_lock: No such file or directory\n");
}

} // namespace
