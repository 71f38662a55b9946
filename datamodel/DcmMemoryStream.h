#ifndef DATAMODEL_DCMMEMORYSTREAM_H
#define DATAMODEL_DCMMEMORYSTREAM_H

#include "datamodel/DcmBlockBuffer.h"
#include "datamodel/DcmStream.h"

// The stream of message exchange.  Reading: the network layer attaches the
// data of one presentation data value at a time without copying it, and
// compacts before attaching the next.  Writing: the data model fills one
// caller buffer, and the network layer takes the filled part out after each
// write call.  Never random-access.
class DcmMemoryStream : public DcmStream
{
public:
    // For reading: buffers are attached later.
    explicit DcmMemoryStream(DcmStreamMode mode);
    // For writing into buffer; an odd length gives DC_InvalidStream.
    DcmMemoryStream(void* buffer, Uint32 length, DcmStreamMode mode);
    ~DcmMemoryStream() override;

    DcmStreamReopener* makeReopener() override { return nullptr; }
    void close() override {}
    DcmCondition checkAvailable(Uint32 n) override;
    Uint32 available() override;
    bool hasPendingBuffer() override;
    bool flush() override { return false; }
    Uint32 tell() override;
    void seek(Sint32 position) override;
    bool atEnd() override;
    void setPutbackMark() override;
    void clearPutbackMark() override;
    bool putback(Uint32 n) override;
    bool putbackToMark() override;
    void readBytes(void* destination, Uint32 n) override;
    void writeBytes(const void* source, Uint32 n) override;

    // Write side: hands out the bytes written since the last call and starts
    // again at the front of the same buffer.
    void takeBuffer(void*& data, Uint32& length);
    // Read side, before each new buffer: afterwards nothing refers into the
    // buffer attached before.
    void compactBuffers();
    // Read side: the caller keeps data alive and unchanged until the next
    // compactBuffers.
    void attachBuffer(void* data, Uint32 length);
    // Read side: no more buffers follow, so running short of data is the end.
    void markEndOfData();

private:
    bool usable() const
    {
        return blocks != nullptr
            && (condition == DC_Normal || condition == DC_StreamMustBeProcessedByClient);
    }

    DcmBlockBuffer* blocks;
    bool endOfData;
    bool attached;
};

#endif
