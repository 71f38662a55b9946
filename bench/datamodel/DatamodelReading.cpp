/*
 * Runs one read from start to end, from a named file or from a buffer handed over in pieces, and
 * judges the result against the fixture's figures. Both readers bracket the read with
 * beginTransfer and endTransfer on the object being filled, and return the condition to the
 * caller. checkRead puts a mismatch into words, and belongs after a read that returned DC_Normal.
 */
#include "bench/datamodel/DatamodelReading.h"

#include "bench/datamodel/DatamodelFixtures.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"

DcmCondition readFile(DcmFileFormat& file, const std::string& name, Uint32 maxReadLength)
{
    // The stream is gone when this returns, so a value left in the file has to be loadable later
    // without it.
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    if (stream.getCondition() != DC_Normal)
        return stream.getCondition();
    file.beginTransfer();
    const DcmCondition result = file.read(stream, TS_Unknown, GL_NoChange, maxReadLength);
    file.endTransfer();
    return result;
}

DcmCondition readFromMemory(DcmDataset& dataset, std::vector<Uint8>& data, DcmTransferSyntaxId syntax,
                            Uint32 fragment)
{
    const Uint32 total = static_cast<Uint32>(data.size());
    if (fragment == 0 || fragment > total)
        fragment = total;
    DcmMemoryStream stream(DCM_ReadMode);
    dataset.beginTransfer();
    DcmCondition result = DC_StreamMustBeProcessedByClient;
    Uint32 offset = 0;
    // With 40000 bytes and a fragment of 16384 the rounds attach 16384, 16384 and 7232. An error
    // or an early finish ends the loop. Empty data never enters it and gives back
    // DC_StreamMustBeProcessedByClient, which is not DC_Normal.
    while (result == DC_StreamMustBeProcessedByClient && offset < total) {
        const Uint32 size = (total - offset < fragment) ? total - offset : fragment;
        stream.compactBuffers();
        stream.attachBuffer(data.data() + offset, size);
        offset += size;
        if (offset == total)
            stream.markEndOfData();
        result = dataset.read(stream, syntax, GL_NoChange, DefaultMaxReadLength);
    }
    dataset.endTransfer();
    return result;
}

DcmElement* pixelElement(DcmDataset& dataset)
{
    // Searched from the back, as pixel data has a high tag. Counting n down to 1 keeps the
    // unsigned index from wrapping on an empty data set.
    for (Uint32 n = dataset.getElementCount(); n > 0; --n) {
        DcmElement* element = dataset.getElement(n - 1);
        if (element != nullptr && element->getTag() == DCM_PixelData)
            return element;
    }
    return nullptr;
}

std::string checkRead(DcmDataset& dataset, const DatamodelFixture& fixture)
{
    if (dataset.getElementCount() != fixture.elementCount)
        return "the data set read has " + std::to_string(dataset.getElementCount()) + " elements, not "
            + std::to_string(fixture.elementCount);
    if (fixture.itemCount != 0) {
        DcmElement* last = dataset.getElement(dataset.getElementCount() - 1);
        DcmSequenceOfItems* entries = dynamic_cast<DcmSequenceOfItems*>(last);
        if (entries == nullptr || entries->getTag() != DCM_RequestAttributesSequence)
            return "the worklist sequence is missing";
        if (entries->getItemCount() != fixture.itemCount)
            return "the worklist sequence has " + std::to_string(entries->getItemCount())
                + " items, not " + std::to_string(fixture.itemCount);
    }
    if (fixture.pixelLength != 0) {
        DcmElement* pixels = pixelElement(dataset);
        if (pixels == nullptr)
            return "the pixel data are missing";
        // The length is asked for, not the value: BM_ReadFromFile checks afterwards that an unused
        // value is still in the file.
        if (pixels->getLength() != fixture.pixelLength)
            return "the pixel value is " + std::to_string(pixels->getLength()) + " bytes, not "
                + std::to_string(fixture.pixelLength);
    }
    return std::string();
}
