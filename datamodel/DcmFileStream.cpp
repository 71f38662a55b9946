#include "datamodel/DcmFileStream.h"

#include <new>

#include "datamodel/DcmDictionaryEntry.h"

DcmFileStream::DcmFileStream(const char* name, DcmStreamMode aMode, bool aRandomAccess)
    : DcmStream(aMode, aRandomAccess), fileName(dcmDuplicateString(name)), file(nullptr),
      fileSize(0), markSet(false), readSinceMark(0)
{
    if (name == nullptr || fileName == nullptr) {
        condition = DC_InvalidStream;
        return;
    }
    file = std::fopen(fileName, mode == DCM_ReadMode ? "rb" : "wb");
    if (file == nullptr) {
        condition = DC_InvalidStream;
        return;
    }
    if (std::fseek(file, 0, SEEK_END) != 0) {
        close();
        condition = DC_InvalidStream;
        return;
    }
    const long size = std::ftell(file);
    // Positions are 32-bit: a larger file would be read at wrong offsets.
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFFul
        || std::fseek(file, 0, SEEK_SET) != 0) {
        close();
        condition = DC_InvalidStream;
        return;
    }
    fileSize = static_cast<Uint32>(size);
}

DcmFileStream::~DcmFileStream()
{
    close();
    delete[] fileName;
}

DcmStreamReopener* DcmFileStream::makeReopener()
{
    return new (std::nothrow) DcmFileStreamReopener(fileName, mode, randomAccess);
}

void DcmFileStream::close()
{
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

bool DcmFileStream::currentPosition(Uint32& position) const
{
    if (file == nullptr)
        return false;
    const long pos = std::ftell(file);
    if (pos < 0 || static_cast<unsigned long>(pos) > 0xFFFFFFFFul)
        return false;
    position = static_cast<Uint32>(pos);
    return true;
}

DcmCondition DcmFileStream::checkAvailable(Uint32 n)
{
    if (condition != DC_Normal)
        return condition;
    if (mode == DCM_ReadMode) {
        Uint32 pos = 0;
        if (!currentPosition(pos) || pos > fileSize || n > fileSize - pos)
            return DC_EndOfStream;
    }
    return condition;
}

Uint32 DcmFileStream::available()
{
    if (condition != DC_Normal)
        return 0;
    if (mode == DCM_WriteMode)
        return 0xFFFFFFFFu;
    Uint32 pos = 0;
    if (!currentPosition(pos) || pos > fileSize)
        return 0;
    return fileSize - pos;
}

bool DcmFileStream::flush()
{
    if (condition != DC_InvalidStream && file != nullptr)
        std::fflush(file);
    return true;
}

Uint32 DcmFileStream::tell()
{
    if (condition != DC_Normal)
        return 0;
    Uint32 pos = 0;
    if (!currentPosition(pos)) {
        condition = DC_InvalidStream;
        return 0;
    }
    return pos;
}

void DcmFileStream::seek(Sint32 position)
{
    if (condition != DC_Normal)
        return;
    if (position < 0 || static_cast<Uint32>(position) > fileSize) {
        condition = DC_InvalidStream;
        return;
    }
    if (mode != DCM_ReadMode || !randomAccess) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (file == nullptr || std::fseek(file, position, SEEK_SET) != 0)
        condition = DC_InvalidStream;
}

bool DcmFileStream::atEnd()
{
    if (condition != DC_Normal)
        return false;
    if (file == nullptr) {
        condition = DC_IllegalCall;
        return false;
    }
    if (std::feof(file))
        return true;
    Uint32 pos = 0;
    if (!currentPosition(pos)) {
        condition = DC_InvalidStream;
        return false;
    }
    return pos >= fileSize;
}

void DcmFileStream::setPutbackMark()
{
    if (condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    markSet = true;
    readSinceMark = 0;
}

void DcmFileStream::clearPutbackMark()
{
    if (condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    markSet = false;
    readSinceMark = 0;
}

bool DcmFileStream::putback(Uint32 n)
{
    if (condition != DC_Normal || !markSet || file == nullptr)
        return false;
    if (mode != DCM_ReadMode || n > readSinceMark) {
        condition = DC_WrongStreamMode;
        return false;
    }
    if (std::fseek(file, -static_cast<long>(n), SEEK_CUR) != 0) {
        condition = DC_InvalidStream;
        return false;
    }
    markSet = false;
    readSinceMark = 0;
    return true;
}

bool DcmFileStream::putbackToMark()
{
    return putback(readSinceMark);
}

void DcmFileStream::readBytes(void* destination, Uint32 n)
{
    lastTransferCount = 0;
    if (n == 0 || condition != DC_Normal)
        return;
    if (mode != DCM_ReadMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (destination == nullptr || file == nullptr) {
        condition = DC_IllegalCall;
        return;
    }
    if (std::fread(destination, n, 1, file) != 1) {
        condition = DC_InvalidStream;
        return;
    }
    lastTransferCount = n;
    if (markSet)
        readSinceMark += n;
}

void DcmFileStream::writeBytes(const void* source, Uint32 n)
{
    lastTransferCount = 0;
    if (n == 0 || condition != DC_Normal)
        return;
    if (mode != DCM_WriteMode) {
        condition = DC_WrongStreamMode;
        return;
    }
    if (source == nullptr || file == nullptr) {
        condition = DC_IllegalCall;
        return;
    }
    if (std::fwrite(source, n, 1, file) != 1) {
        condition = DC_InvalidStream;
        return;
    }
    lastTransferCount = n;
}

DcmFileStreamReopener::DcmFileStreamReopener(const char* name, DcmStreamMode aMode, bool aRandomAccess)
    : DcmStreamReopener(aMode, aRandomAccess), fileName(dcmDuplicateString(name))
{
}

DcmFileStreamReopener::~DcmFileStreamReopener()
{
    delete[] fileName;
}

DcmStream* DcmFileStreamReopener::open()
{
    DcmFileStream* stream = new (std::nothrow) DcmFileStream(fileName, mode, randomAccess);
    if (stream != nullptr && stream->getCondition() != DC_Normal) {
        delete stream;
        stream = nullptr;
    }
    return stream;
}

DcmStreamReopener* DcmFileStreamReopener::clone() const
{
    return new (std::nothrow) DcmFileStreamReopener(fileName, mode, randomAccess);
}
