#ifndef BENCH_DATAMODEL_DATAMODELFIXTURES_H
#define BENCH_DATAMODEL_DATAMODELFIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndTypes.h"

// The two files the data model benchmarks read, written by the data model
// itself into the scratch directory the first time a benchmark asks.
//
// Worklist: many small elements.  A data set of the kind a worklist file
// holds (patient, order and one scheduled procedure step), repeated with
// values of its own in a sequence of undefined length until the file is
// about 20 MB.
// Pixel: one large value.  A 5120 x 5120 16-bit image, native pixel data of
// 50 MB behind a handful of image attributes.
struct DatamodelFixture
{
    std::string fileName;
    Uint32 fileSize = 0;
    DcmTransferSyntaxId syntax = TS_LittleEndianExplicit;
    // The data set part of the file (all after the meta header), as a peer
    // would send it in a message.  Even length.
    std::vector<Uint8> dataset;
    // What a correct read finds: the elements of the data set, and the items
    // of the worklist sequence or the length of the pixel value.
    Uint32 elementCount = 0;
    // The elements at every depth, the sequences among them, not the items.
    Uint32 nestedElementCount = 0;
    Uint32 itemCount = 0;
    Uint32 pixelLength = 0;
    // Why the fixture could not be made; empty when it is there.
    std::string error;
};

// Many small files: worklist entries of the same kind, one per file, as
// a worklist server reads them (about 700 bytes each).
struct DatamodelFilesFixture
{
    std::vector<std::string> fileNames;
    std::uint64_t totalBytes = 0;
    // What a correct read of each file finds in its data set (the first
    // file's figures; every file holds the same attributes).
    Uint32 elementCount = 0;
    Uint32 nestedElementCount = 0;
    std::string error;
};

DatamodelFixture& worklistFixture();
DatamodelFilesFixture& smallWorklistFilesFixture();
DatamodelFixture& pixelFixture();

// Size of the worklist file aimed at, and of the pixel value.
const Uint32 WorklistFileTarget = 20u * 1024u * 1024u;
const Uint32 SmallWorklistFiles = 1000;
const Uint16 PixelRows = 5120;
const Uint16 PixelColumns = 5120;

// Word i of the pixel value, so that a read can be checked.
inline Uint16 pixelFixtureWord(Uint32 i)
{
    return static_cast<Uint16>((i * 7u + i / PixelColumns) & 0x0FFF);
}

#endif
