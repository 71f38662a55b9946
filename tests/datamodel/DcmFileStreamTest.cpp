#include <gtest/gtest.h>

#include <memory>
#include <string>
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
