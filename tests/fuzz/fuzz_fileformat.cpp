// A DICOM file as the spooler and the worklist server read one: the input
// is the file, read through the file format from a file stream (preamble,
// meta header, the data set in the syntax the meta header names or the one
// detected).  It is read twice, once as the programs read it and once with
// every value longer than 8 bytes left in the file until it is loaded: both
// must give the same objects.  A file that reads is written back and read
// again; writing that one once more must give the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMetaInfo.h"
#include "tests/fuzz/FuzzDataModel.h"
#include "tests/fuzz/FuzzScratchFile.h"

namespace {

std::string inputFile;
std::string firstCopy;
std::string secondCopy;

using fuzzdm::require;

std::string tempFile(const char* role)
{
    return fuzzscratch::file(std::string("fuzz_fileformat_") + role);
}

// Reads the file, loads every value and prints it all; the read's result.
DcmCondition readFile(const std::string& name, Uint32 maxReadLength, DcmFileFormat& file, std::string* printed)
{
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    require(stream.getCondition() == DC_Normal);
    file.beginTransfer();
    const DcmCondition cond = file.read(stream, TS_Unknown, GL_NoChange, maxReadLength);
    file.endTransfer();
    file.loadAllValues();
    fuzzdm::readEveryValue(file);
    std::ostringstream out;
    file.print(out, true);
    *printed = out.str();
    return cond;
}

DcmCondition writeFile(DcmFileFormat& file, const std::string& name)
{
    DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
    require(stream.getCondition() == DC_Normal);
    file.beginTransfer();
    const DcmCondition cond = file.write(stream, TS_Unknown, LEN_Explicit);
    file.endTransfer();
    stream.close();
    return cond;
}

// The meta header takes every element whose group reads 0002 in either byte
// order; one of group 0200 is written back with it, in the meta header's
// syntax, but read again as part of the data set, so such a file is not
// expected to come back.
bool metaHoldsOnlyGroup2(DcmFileFormat& file)
{
    DcmMetaInfo* meta = file.getMetaInfo();
    if (meta == nullptr)
        return false;
    for (Uint32 i = 0; i < meta->getElementCount(); ++i)
        if (meta->getElement(i)->getGTag() != 0x0002)
            return false;
    return true;
}

std::vector<char> contents(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    inputFile = tempFile("in");
    firstCopy = tempFile("first");
    secondCopy = tempFile("second");
    std::atexit([] {
        unlink(inputFile.c_str());
        unlink(firstCopy.c_str());
        unlink(secondCopy.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(inputFile.c_str(), "wb");
    require(f != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    DcmFileFormat file;
    std::string printed;
    const DcmCondition cond = readFile(inputFile, 4096, file, &printed);
    require(cond != DC_StreamMustBeProcessedByClient);
    {
        DcmFileFormat deferred;
        std::string printedDeferred;
        if (readFile(inputFile, 8, deferred, &printedDeferred) == DC_Normal && cond == DC_Normal)
            require(printed == printedDeferred);
    }
    if (cond != DC_Normal || !metaHoldsOnlyGroup2(file))
        return 0;

    if (writeFile(file, firstCopy) != DC_Normal)
        return 0;
    DcmFileFormat again;
    std::string printedAgain;
    require(readFile(firstCopy, 4096, again, &printedAgain) == DC_Normal);
    require(writeFile(again, secondCopy) == DC_Normal);
    require(contents(firstCopy) == contents(secondCopy));
    return 0;
}
