#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datamodel/DcmFileStream.h"
#include "DcmTestSupport.h"

namespace {

std::string readAll(DcmStream& stream, Uint32 n)
{
    std::string out(n, '\0');
    stream.readBytes(&out[0], n);
    return stream.getLastTransferCount() == n ? out : std::string("<failed>");
}

} // namespace

TEST(DcmFileStream, MissingFileAndNullName)
{
    TempDir dir;
    const std::string missing = dir.path("missing.dcm");
    DcmFileStream stream(missing.c_str(), DCM_ReadMode, true);
    EXPECT_EQ(DC_InvalidStream, stream.getCondition());
    EXPECT_EQ(0u, stream.available());
    EXPECT_FALSE(stream.atEnd());
    std::unique_ptr<DcmStreamReopener> reopener(stream.makeReopener());
    ASSERT_NE(nullptr, reopener);
    EXPECT_EQ(nullptr, reopener->open());

    DcmFileStream unnamed(nullptr, DCM_ReadMode, true);
    EXPECT_EQ(DC_InvalidStream, unnamed.getCondition());
    DcmFileStreamReopener nullReopener(nullptr, DCM_ReadMode, true);
    EXPECT_EQ(nullptr, nullReopener.open());
}

TEST(DcmFileStream, WriteThenReadBack)
{
    TempDir dir;
    const std::string name = dir.path("out.bin");
    {
        DcmFileStream out(name.c_str(), DCM_WriteMode, true);
        ASSERT_EQ(DC_Normal, out.getCondition());
        EXPECT_EQ(0xFFFFFFFFu, out.available());
        EXPECT_EQ(DC_Normal, out.checkAvailable(1000000));
        out.writeBytes("0123456789", 10);
        EXPECT_EQ(10u, out.getLastTransferCount());
        EXPECT_EQ(10u, out.tell());
        std::string byte(1, '\0');
        out.readBytes(&byte[0], 1);
        EXPECT_EQ(DC_WrongStreamMode, out.getCondition());
        out.clearCondition();
        out.seek(0);
        EXPECT_EQ(DC_WrongStreamMode, out.getCondition());
        out.clearCondition();
        out.setPutbackMark();
        EXPECT_EQ(DC_WrongStreamMode, out.getCondition());
        out.clearCondition();
        EXPECT_TRUE(out.flush());
    }
    DcmFileStream in(name.c_str(), DCM_ReadMode, true);
    ASSERT_EQ(DC_Normal, in.getCondition());
    EXPECT_EQ(10u, in.getFileSize());
    EXPECT_EQ(10u, in.available());
    EXPECT_EQ("0123", readAll(in, 4));
    in.writeBytes("x", 1);
    EXPECT_EQ(DC_WrongStreamMode, in.getCondition());
}

TEST(DcmFileStream, SeekBounds)
{
    TempDir dir;
    const std::string name = dir.write("ten.bin", "0123456789");
    struct Case { Sint32 position; bool randomAccess; DcmCondition result; };
    const Case cases[] = {
        {0, true, DC_Normal},
        {10, true, DC_Normal},
        {11, true, DC_InvalidStream},
        {-1, true, DC_InvalidStream},
        {5, false, DC_WrongStreamMode},
    };
    for (const Case& c : cases) {
        DcmFileStream stream(name.c_str(), DCM_ReadMode, c.randomAccess);
        stream.seek(c.position);
        EXPECT_EQ(c.result, stream.getCondition()) << c.position;
        if (c.result == DC_Normal) {
            EXPECT_EQ(static_cast<Uint32>(c.position), stream.tell());
        }
    }
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    stream.seek(10);
    EXPECT_TRUE(stream.atEnd());
    stream.seek(7);
    EXPECT_FALSE(stream.atEnd());
    EXPECT_EQ("789", readAll(stream, 3));
    EXPECT_TRUE(stream.atEnd());
}

TEST(DcmFileStream, PutbackStaysWithinTheMark)
{
    TempDir dir;
    const std::string name = dir.write("ten.bin", "0123456789");
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    EXPECT_FALSE(stream.putback(1)); // no mark
    EXPECT_EQ(DC_Normal, stream.getCondition());
    readAll(stream, 2);
    stream.setPutbackMark();
    EXPECT_EQ("234", readAll(stream, 3));
    EXPECT_FALSE(stream.putback(4));
    EXPECT_EQ(DC_WrongStreamMode, stream.getCondition());
    stream.clearCondition();
    EXPECT_EQ(5u, stream.tell());
    EXPECT_TRUE(stream.putback(2));
    EXPECT_EQ(3u, stream.tell());
    EXPECT_FALSE(stream.putback(1)); // the mark went with it

    stream.setPutbackMark();
    EXPECT_EQ("3456", readAll(stream, 4));
    EXPECT_TRUE(stream.putbackToMark());
    EXPECT_EQ("3", readAll(stream, 1));
    EXPECT_FALSE(stream.putbackToMark());

    stream.setPutbackMark();
    readAll(stream, 2);
    stream.clearPutbackMark();
    EXPECT_FALSE(stream.putback(1));
}

TEST(DcmFileStream, ShortReadsAndStickyErrors)
{
    TempDir dir;
    const std::string name = dir.write("ten.bin", "0123456789");
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    readAll(stream, 6);
    EXPECT_EQ(DC_Normal, stream.checkAvailable(4));
    EXPECT_EQ(DC_EndOfStream, stream.checkAvailable(5));
    EXPECT_EQ(DC_Normal, stream.getCondition());
    EXPECT_EQ("<failed>", readAll(stream, 5));
    EXPECT_EQ(0u, stream.getLastTransferCount());
    EXPECT_EQ(DC_InvalidStream, stream.getCondition());
    // Once in error nothing happens until the condition is reset.
    EXPECT_EQ(0u, stream.tell());
    EXPECT_EQ(0u, stream.available());
    EXPECT_EQ(DC_InvalidStream, stream.checkAvailable(0));
    stream.seek(0);
    EXPECT_EQ(DC_InvalidStream, stream.getCondition());
    stream.clearCondition();
    stream.seek(0);
    EXPECT_EQ("0123456789", readAll(stream, 10));

    stream.close();
    stream.close();
    EXPECT_FALSE(stream.atEnd());
    EXPECT_EQ(DC_IllegalCall, stream.getCondition());
}

TEST(DcmFileStream, ReopenerOpensTheSameFileAgain)
{
    TempDir dir;
    const std::string name = dir.write("ten.bin", "0123456789");
    std::unique_ptr<DcmStreamReopener> reopener;
    {
        DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
        readAll(stream, 5);
        reopener.reset(stream.makeReopener());
    }
    std::unique_ptr<DcmStreamReopener> clone(reopener->clone());
    reopener.reset();
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(DCM_ReadMode, clone->getMode());
    EXPECT_TRUE(clone->isRandomAccess());
    std::unique_ptr<DcmStream> again(clone->open());
    ASSERT_NE(nullptr, again);
    EXPECT_TRUE(again->isRandomAccess());
    EXPECT_EQ(0u, again->tell());
    EXPECT_EQ("0123456789", readAll(*again, 10));
}

// A file opened by its name in an open directory reads as by its path and
// keeps the full name for messages and for reopening; what is missing or
// no directory fails as an unopenable path does.
TEST(DcmFileStream, AnEntryOpenedInItsDirectoryReadsAsByItsPath)
{
    TempDir dir;
    const std::string name = dir.write("ten.bin", "0123456789");
    const int directory = ::open(name.substr(0, name.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    {
        DcmFileStream stream(directory, "ten.bin", name.c_str(), DCM_ReadMode, true);
        ASSERT_EQ(DC_Normal, stream.getCondition());
        EXPECT_STREQ(name.c_str(), stream.getFileName());
        EXPECT_EQ(10u, stream.getFileSize());
        EXPECT_EQ("0123456789", readAll(stream, 10));
        std::unique_ptr<DcmStreamReopener> reopener(stream.makeReopener());
        ASSERT_NE(nullptr, reopener);
        std::unique_ptr<DcmStream> again(reopener->open());
        ASSERT_NE(nullptr, again);
        EXPECT_EQ("01234", readAll(*again, 5));
    }
    struct Case
    {
        int directory;
        const char* entry;
    };
    const int file = ::open(name.c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    for (const Case& c : {Case{directory, "missing.bin"}, Case{directory, nullptr}, Case{-1, "ten.bin"},
                          Case{file, "ten.bin"}}) {
        DcmFileStream stream(c.directory, c.entry, name.c_str(), DCM_ReadMode, true);
        EXPECT_EQ(DC_InvalidStream, stream.getCondition()) << (c.entry == nullptr ? "(null)" : c.entry);
        EXPECT_EQ(0u, stream.available());
    }
    ::close(file);
    ::close(directory);
}

// The read buffer a stream leaves behind is kept for the next stream of
// its thread; a stream may still end on another thread than it was made
// on, and after that thread ended.
TEST(DcmFileStream, StreamsEndOnAnyThreadAndReadTheirOwnBytes)
{
    TempDir dir;
    const std::string first = dir.write("first.bin", "first file");
    const std::string second = dir.write("second.bin", "the second");
    std::unique_ptr<DcmFileStream> made;
    std::thread maker([&] {
        DcmFileStream warmUp(second.c_str(), DCM_ReadMode, true);
        EXPECT_EQ("the second", readAll(warmUp, 10));
        made.reset(new DcmFileStream(first.c_str(), DCM_ReadMode, true));
    });
    maker.join();
    ASSERT_NE(nullptr, made);
    EXPECT_EQ("first file", readAll(*made, 10));
    made.reset();
    for (int i = 0; i < 3; ++i) {
        DcmFileStream again(i % 2 == 0 ? second.c_str() : first.c_str(), DCM_ReadMode, true);
        EXPECT_EQ(i % 2 == 0 ? "the second" : "first file", readAll(again, 10));
    }
}

namespace {

// Byte i of the pattern files: not periodic in any buffer or fill size.
char patternByte(size_t i)
{
    return static_cast<char>((i * 131 + i / 251) & 0xFF);
}

std::string patternText(size_t n)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i)
        text[i] = patternByte(i);
    return text;
}

} // namespace

// The stream reads through a buffer of its own that grows with its fills;
// whatever the sizes of the reads, and wherever a seek or a putback goes,
// the bytes are the file's and the position is where they were taken.
TEST(DcmFileStream, ReadsOfEverySizeAcrossTheBufferMatchTheFile)
{
    TempDir dir;
    const size_t size = 300000;
    const std::string content = patternText(size);
    const std::string name = dir.write("pattern.bin", content);
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    ASSERT_EQ(DC_Normal, stream.getCondition());
    ASSERT_EQ(size, stream.getFileSize());

    const Uint32 sizes[] = {1, 3, 8, 4095, 8192, 8193, 20000, 65536, 70000};
    Uint32 at = 0;
    size_t step = 0;
    while (at < size) {
        Uint32 n = sizes[step++ % (sizeof sizes / sizeof sizes[0])];
        if (n > size - at)
            n = static_cast<Uint32>(size - at);
        EXPECT_EQ(content.substr(at, n), readAll(stream, n)) << "at " << at << " read " << n;
        at += n;
        ASSERT_EQ(at, stream.tell());
        ASSERT_EQ(size - at, stream.available());
        if (step % 4 == 0 && at >= 10) {
            // Back into what was just read: a few bytes and, now and then,
            // past the start of the buffer's last fill.
            stream.setPutbackMark();
            const Uint32 ahead = (step % 8 == 0 && size - at > 70000) ? 70000 : 5;
            const Uint32 forward = ahead < size - at ? ahead : static_cast<Uint32>(size - at);
            ASSERT_EQ(content.substr(at, forward), readAll(stream, forward));
            ASSERT_TRUE(stream.putbackToMark());
            ASSERT_EQ(at, stream.tell());
        }
        if (step % 5 == 0 && at > 1000) {
            // A seek far back and forth again.
            stream.seek(static_cast<Sint32>(at - 1000));
            EXPECT_EQ(content.substr(at - 1000, 1000), readAll(stream, 1000));
        }
    }
    EXPECT_TRUE(stream.atEnd());
    EXPECT_EQ(DC_EndOfStream, stream.checkAvailable(1));
    EXPECT_EQ("<failed>", readAll(stream, 1));
    EXPECT_EQ(DC_InvalidStream, stream.getCondition());
}

// A small file's size comes from its first read, a larger one's from the
// system: around the size of that first read both give the file's size and
// bytes, and what cannot be read at an offset (a directory) is refused.
TEST(DcmFileStream, SizesAroundTheFirstReadAndADirectory)
{
    TempDir dir;
    for (const size_t size : {0, 1, 677, 8191, 8192, 8193, 16385}) {
        const std::string content = patternText(size);
        const std::string name = dir.write("size" + std::to_string(size) + ".bin", content);
        DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
        ASSERT_EQ(DC_Normal, stream.getCondition()) << size;
        EXPECT_EQ(size, stream.getFileSize()) << size;
        EXPECT_EQ(size, stream.available()) << size;
        if (size > 0) {
            EXPECT_EQ(content, readAll(stream, static_cast<Uint32>(size))) << size;
        }
        EXPECT_TRUE(stream.atEnd()) << size;
        EXPECT_EQ(DC_EndOfStream, stream.checkAvailable(1)) << size;
    }
    const std::string sub = dir.path("sub");
    ASSERT_EQ(0, ::mkdir(sub.c_str(), 0700));
    DcmFileStream directory(sub.c_str(), DCM_ReadMode, true);
    EXPECT_EQ(DC_InvalidStream, directory.getCondition());
}

// A named pipe where a file was expected (a worklist entry swapped for one,
// an image index naming one) is refused at once: opening it must not wait
// for a writer that never comes.  The open runs in a child that an alarm
// ends, so that a stream that waits fails the test instead of hanging it.
TEST(DcmFileStream, ANamedPipeIsRefusedWithoutWaitingForAWriter)
{
    TempDir dir;
    const std::string fifo = dir.path("pipe.wl");
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(5);
        DcmFileStream stream(fifo.c_str(), DCM_ReadMode, true);
        ::_exit(stream.getCondition() == DC_InvalidStream ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status)) << "the open of the pipe waited until the alarm ended it";
    EXPECT_EQ(0, WEXITSTATUS(status));
}

// A file cut short after the stream was opened: the read that finds the
// bytes missing fails, it does not hand out what is not there.
TEST(DcmFileStream, AFileCutShortAfterOpeningFailsTheRead)
{
    TempDir dir;
    const std::string content = patternText(100000);
    const std::string name = dir.write("shrinking.bin", content);
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    ASSERT_EQ(DC_Normal, stream.getCondition());
    EXPECT_EQ(content.substr(0, 10), readAll(stream, 10));
    ASSERT_EQ(0, ::truncate(name.c_str(), 20000));
    EXPECT_EQ(100000u - 10u, stream.available());
    EXPECT_EQ("<failed>", readAll(stream, 50000));
    EXPECT_EQ(DC_InvalidStream, stream.getCondition());
}

// Writes of every size come out in order, whether gathered or passed on.
TEST(DcmFileStream, WritesOfEverySizeComeOutInOrder)
{
    TempDir dir;
    const std::string content = patternText(400000);
    const std::string name = dir.path("written.bin");
    {
        DcmFileStream out(name.c_str(), DCM_WriteMode, false);
        ASSERT_EQ(DC_Normal, out.getCondition());
        const Uint32 sizes[] = {1, 7, 65535, 2, 100000, 65536, 30};
        size_t at = 0;
        for (size_t step = 0; at < content.size(); ++step) {
            Uint32 n = sizes[step % (sizeof sizes / sizeof sizes[0])];
            if (n > content.size() - at)
                n = static_cast<Uint32>(content.size() - at);
            out.writeBytes(content.data() + at, n);
            ASSERT_EQ(n, out.getLastTransferCount());
            at += n;
            ASSERT_EQ(at, out.tell());
        }
    }
    DcmFileStream in(name.c_str(), DCM_ReadMode, true);
    ASSERT_EQ(content.size(), in.getFileSize());
    EXPECT_TRUE(content == readAll(in, static_cast<Uint32>(content.size())));
}
