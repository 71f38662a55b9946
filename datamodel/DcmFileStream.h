#ifndef DATAMODEL_DCMFILESTREAM_H
#define DATAMODEL_DCMFILESTREAM_H

#include <cstdio>

#include "datamodel/DcmStream.h"

// A stream over a file.  Sizes and positions are 32-bit; a file larger than
// that cannot be opened.
class DcmFileStream : public DcmStream
{
public:
    DcmFileStream(const char* fileName, DcmStreamMode mode, bool randomAccess);
    ~DcmFileStream() override;

    DcmStreamReopener* makeReopener() override;
    void close() override;
    DcmCondition checkAvailable(Uint32 n) override;
    Uint32 available() override;
    bool hasPendingBuffer() override { return false; }
    bool flush() override;
    Uint32 tell() override;
    void seek(Sint32 position) override;
    bool atEnd() override;
    void setPutbackMark() override;
    void clearPutbackMark() override;
    bool putback(Uint32 n) override;
    bool putbackToMark() override;
    void readBytes(void* destination, Uint32 n) override;
    void writeBytes(const void* source, Uint32 n) override;

    const char* getFileName() const { return fileName; }
    Uint32 getFileSize() const { return fileSize; }

private:
    // The position without touching the condition; false when it cannot be
    // had.
    bool currentPosition(Uint32& position) const;

    char* fileName;
    std::FILE* file;
    Uint32 fileSize;
    bool markSet;
    Uint32 readSinceMark;
};

class DcmFileStreamReopener : public DcmStreamReopener
{
public:
    DcmFileStreamReopener(const char* fileName, DcmStreamMode mode, bool randomAccess);
    ~DcmFileStreamReopener() override;

    DcmStream* open() override;
    DcmStreamReopener* clone() const override;

    const char* getFileName() const { return fileName; }

private:
    DcmFileStreamReopener(const DcmFileStreamReopener&);
    DcmFileStreamReopener& operator=(const DcmFileStreamReopener&);

    char* fileName;
};

#endif
