/*
 * Checks opening, renaming, removing and touching files by path, with attention to links, FIFOs,
 * devices and names already taken. Each test builds its own scratch tree, makes the calls and then
 * looks at the tree through plain system calls, so that a return value is backed by what is on
 * disk. Failures are expected as -1, in many cases with a particular errno.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlatformFileOperations.h"
#include "tests/platform/TestSupport.h"

namespace {

// Reads in pieces of up to 64 bytes until read gives 0 or an error, which look the same to the
// caller. The descriptor stays open and is the caller's to close.
std::string readAll(int fd)
{
    std::string text;
    char buffer[64];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

} // namespace

TEST(PlatformFileOperations, OnlyPlainFilesAreOpenedForReading)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("plain.job", "study 1.2\n"));
    ASSERT_TRUE(tree.file("secret", "not for the spooler"));
    ASSERT_TRUE(tree.symlink(tree.path("secret"), "link.job"));
    ASSERT_TRUE(tree.dir("dir.job"));
    ASSERT_EQ(::mkfifo(tree.path("fifo.job").c_str(), 0600), 0);

    ASSERT_TRUE(tree.symlink(tree.path("fifo.job"), "fifo-link.job"));
    ASSERT_TRUE(tree.symlink(tree.path("plain.job"), "plain-link.cfg"));

    // error: without following links; linked: following them.
    struct Case { std::string path; int error; int linked; };
    // Each path is opened both ways, and 0 stands for success. Without following, a link is
    // refused with ELOOP whatever it leads to; when followed, its target decides. So fifo-link.job
    // gives ELOOP first and EINVAL second, because its target is no plain file.
    const Case cases[] = {
        {tree.path("plain.job"), 0, 0},
        {tree.path("link.job"), ELOOP, 0},
        {tree.path("plain-link.cfg"), ELOOP, 0},
        {tree.path("fifo-link.job"), ELOOP, EINVAL},
        {tree.path("fifo.job"), EINVAL, EINVAL},  // no writer: a blocking open would hang here
        {tree.path("dir.job"), EINVAL, EINVAL},
        {"/dev/null", EINVAL, EINVAL},
        {"/dev/zero", EINVAL, EINVAL},  // would never end
        {tree.path("missing.job"), ENOENT, ENOENT},
        {"", ENOENT, ENOENT},
    };
    for (const Case& c : cases) {
        for (const bool followLinks : {false, true}) {
            const int error = followLinks ? c.linked : c.error;
            // Cleared so that an errno left by the round before cannot pass for this one's.
            errno = 0;
            const int fd = followLinks ? platformOpenLinkedPlainFileForReading(c.path.c_str())
                                       : platformOpenPlainFileForReading(c.path.c_str());
            if (error == 0) {
                ASSERT_GE(fd, 0) << c.path << " " << followLinks;
                // The FIFO row needs an open that does not wait, yet the caller must get a
                // descriptor whose reads block as usual.
                EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the descriptor blocks again";
                // Close-on-exec keeps the descriptor from leaking into programs the process
                // starts.
                EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
                // Among the rows that open, link.job alone leads to the file "secret"; the others
                // end at plain.job.
                EXPECT_EQ(readAll(fd), c.path == tree.path("link.job") ? "not for the spooler" : "study 1.2\n");
                ::close(fd);
            } else {
                EXPECT_EQ(fd, -1) << c.path << " " << followLinks;
                EXPECT_EQ(errno, error) << c.path << " " << followLinks;
            }
        }
    }
    EXPECT_EQ(platformOpenLinkedPlainFileForReading(nullptr), -1);
    EXPECT_EQ(platformOpenPlainFileForReading(nullptr), -1);
}

TEST(PlatformFileOperations, RenameNeverReplacesAndRemoveTakesTheEntryOnly)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("a.job", "new"));
    ASSERT_TRUE(tree.file("a.job.old", "earlier"));
    ASSERT_TRUE(tree.file("b.job", "b"));
    ASSERT_TRUE(tree.file("target", "kept"));
    ASSERT_TRUE(tree.symlink(tree.path("target"), "c.job"));

    // Both names exist, so the rename must fail and leave both contents as they were.
    EXPECT_EQ(platformRenameNoReplace(tree.path("a.job").c_str(), tree.path("a.job.old").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(testsupport::readFile(tree.path("a.job")), "new");
    EXPECT_EQ(testsupport::readFile(tree.path("a.job.old")), "earlier");

    EXPECT_EQ(platformRenameNoReplace(tree.path("b.job").c_str(), tree.path("b.job.old").c_str()), 0);
    EXPECT_EQ(::access(tree.path("b.job").c_str(), F_OK), -1);
    EXPECT_EQ(testsupport::readFile(tree.path("b.job.old")), "b");

    // A link moves as a link.
    EXPECT_EQ(platformRenameNoReplace(tree.path("c.job").c_str(), tree.path("c.job.old").c_str()), 0);
    struct stat info;
    // lstat describes the link itself; stat would follow it and report the plain file behind it.
    ASSERT_EQ(::lstat(tree.path("c.job.old").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    EXPECT_EQ(platformRemoveFile(tree.path("c.job.old").c_str()), 0);
    EXPECT_EQ(::lstat(tree.path("c.job.old").c_str(), &info), -1);
    EXPECT_EQ(testsupport::readFile(tree.path("target")), "kept");
    ASSERT_TRUE(tree.dir("d.job"));
    EXPECT_EQ(platformRemoveFile(tree.path("d.job").c_str()), -1);
    // The comma operator runs stat first and then yields the mode it filled in, so the directory
    // is seen to be still there.
    EXPECT_TRUE(S_ISDIR((::stat(tree.path("d.job").c_str(), &info), info.st_mode)));
    EXPECT_EQ(platformRemoveFile(tree.path("missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platformRenameNoReplace(tree.path("missing").c_str(), tree.path("x").c_str()), -1);
    EXPECT_EQ(platformRenameNoReplace(nullptr, tree.path("x").c_str()), -1);
    EXPECT_EQ(platformRemoveFile(""), -1);
}

TEST(PlatformFileOperations, FileTimesAreSetToNow)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("index.dat", ""));
    const std::string path = tree.path("index.dat");
    // Access time 1000 and modification time 2000 seconds after the epoch: a time left unchanged
    // falls far below the lower bound.
    const struct timespec old[2] = {{1000, 0}, {2000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);

    // The call is enclosed between two clock readings in whole seconds, so equality with either
    // bound has to pass.
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(platformSetFileTimesToNow(path.c_str()), 0);
    const std::time_t after = std::time(nullptr);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_GE(info.st_atime, before);
    EXPECT_LE(info.st_atime, after);
    EXPECT_GE(info.st_mtime, before);
    EXPECT_LE(info.st_mtime, after);

    EXPECT_EQ(platformSetFileTimesToNow(tree.path("missing").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platformSetFileTimesToNow(nullptr), -1);
}
