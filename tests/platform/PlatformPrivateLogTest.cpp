/*
 * Checks a log file that is opened for its owner alone, appended to, and refused where the path is
 * a link or no plain file. Text goes through a stream buffer laid over the descriptor, and the
 * file is then read back by its path. The number of bytes the file held before is reported at the
 * opening and compared as well.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "platform/PlatformPrivateLog.h"
#include "tests/platform/TestSupport.h"

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the log, expects it to hold heldBefore bytes already, and appends text. A failed ASSERT
// leaves only this helper; the calling test goes on.
void writeThrough(const std::string& path, const std::string& text, std::uint64_t heldBefore)
{
    // A value no case expects, so the call has to store the size even when that is 0.
    std::uint64_t held = 12345;
    const int fd = platformOpenPrivateLog(path.c_str(), &held);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(held, heldBefore);
    PlatformDescriptorOutputBuffer buffer(fd);
    std::ostream out(&buffer);
    // Without the flush the text could still sit in the buffer when the bytes handed over are
    // counted.
    out << text << std::flush;
    EXPECT_EQ(buffer.bytesHandedOver(), text.size());
}

TEST(PlatformPrivateLog, CreatedForItsOwnerOnlyAndAppendedTo)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    const std::string path = tree.path("spool.log");
    const mode_t old = ::umask(0);  // the mode must not rely on the caller's umask
    writeThrough(path, "first run\n", 0);
    ::umask(old);
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // "first run\n" is 10 bytes long, which the second opening must find.
    writeThrough(path, "second run\n", 10);
    EXPECT_EQ(contents(path), "first run\nsecond run\n");
}

TEST(PlatformPrivateLog, RefusesLinksAndWhatIsNoPlainFile)
{
    testsupport::TempTree tree;
    ASSERT_TRUE(tree.ok());
    ASSERT_TRUE(tree.file("target.txt", "kept"));
    const std::string link = tree.path("link.log");
    ASSERT_EQ(::symlink(tree.path("target.txt").c_str(), link.c_str()), 0);
    const std::string dangling = tree.path("dangling.log");
    ASSERT_EQ(::symlink(tree.path("nowhere.txt").c_str(), dangling.c_str()), 0);
    const std::string fifo = tree.path("fifo.log");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    struct Case
    {
        std::string path;
        int error;
    };
    // The path for "" ends in a slash and so names the tree's directory itself, hence EISDIR. Both
    // links give ELOOP, whether or not their target exists.
    const Case cases[] = {
        {link, ELOOP},
        {dangling, ELOOP},
        {fifo, ENXIO},  // no reader: the open itself fails at once
        {tree.path(""), EISDIR},
        {tree.path("missing/dir.log"), ENOENT},
        {"", ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(platformOpenPrivateLog(c.path.c_str()), -1) << c.path;
        EXPECT_EQ(errno, c.error) << c.path;
    }
    EXPECT_EQ(platformOpenPrivateLog(nullptr), -1);
    // With a reader the FIFO opens, and the type check refuses it.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK let the reading end open without waiting for a writer.
    ASSERT_GE(reader, 0);
    errno = 0;
    EXPECT_EQ(platformOpenPrivateLog(fifo.c_str()), -1);
    EXPECT_EQ(errno, EINVAL);
    ::close(reader);
    EXPECT_EQ(contents(tree.path("target.txt")), "kept");
    struct stat info;
    EXPECT_NE(::stat(tree.path("nowhere.txt").c_str(), &info), 0) << "a dangling link must not create its target";
}

} // namespace
