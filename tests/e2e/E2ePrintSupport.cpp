/*
 * Supports print tests from both ends: it wraps a background print SCP script whose output lines
 * are parsed into JSON values, and it builds the data sets a client sends to it. The builders
 * share putText, putUS and addSequence, while the reading helpers go through findElement and
 * textOfElement, which turn anything absent into "" or 0 so that tests can compare directly. A
 * scratch directory tied to object lifetime and a text capture of the condition stack complete the
 * set.
 */
#include "tests/e2e/E2ePrintSupport.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"

namespace e2e {

PrintScp::PrintScp(const std::vector<std::string>& options) : scp(options, "printscp.js")
{
}

int PrintScp::port() const
{
    const std::string address = scp.address();
    return std::atoi(address.substr(address.find(':') + 1).c_str());
}

// Both a time-out and a malformed line give a null value, but only the malformed line sets
// error().
JsonValue PrintScp::next(const std::string& event, int ms)
{
    const std::string line = scp.nextEvent(event, ms);
    if (line.empty())
        return JsonValue();
    return JsonValue::parse(line);
}

// The stored lines are parsed afresh on each call. One that does not parse has "" as its event
// name and so drops out for any real name.
std::vector<JsonValue> PrintScp::seen(const std::string& event) const
{
    std::vector<JsonValue> out;
    for (const std::string& line : scp.seen) {
        JsonValue v = JsonValue::parse(line);
        if (v["event"].text() == event)
            out.push_back(v);
    }
    return out;
}

std::string PrintScp::transcript() const
{
    std::string all;
    for (const std::string& line : scp.seen)
        all += line + "\n";
    return all;
}

ScratchDir::ScratchDir()
{
    // mkdtemp overwrites the X characters in place, which is why the pattern is a writable string.
    // If it fails, dir stays empty and path() returns "".
    std::string pattern = (std::filesystem::temp_directory_path() / "print-e2e-XXXXXX").string();
    if (::mkdtemp(&pattern[0]) != nullptr)
        dir = pattern;
}

ScratchDir::~ScratchDir()
{
    // With the error_code overload a file that cannot be removed does not throw out of the
    // destructor.
    std::error_code ignored;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

// ASSERT_EQ needs a function returning void and leaves only this one: after a failure the caller
// carries on without the element. Nothing here deletes e after the insert; it is left to the item.
void putText(DcmItem* item, const DcmTagId& tag, const char* text)
{
    DcmElement* e = nullptr;
    ASSERT_EQ(dcmCreateElement(e, DcmTag(tag), 0), DC_Normal);
    e->putString(text);
    item->insert(e, true);
}

void putUS(DcmItem* item, const DcmTagId& tag, Uint16 value)
{
    DcmElement* e = nullptr;
    ASSERT_EQ(dcmCreateElement(e, DcmTag(tag), 0), DC_Normal);
    e->putUint16(value, 0);
    item->insert(e, true);
}

namespace {

// The tag must be one that yields a sequence element, since the cast gives null for anything else
// and the callers append to the result directly.
DcmSequenceOfItems* addSequence(DcmItem* item, const DcmTagId& tag)
{
    DcmElement* e = nullptr;
    dcmCreateElement(e, DcmTag(tag), 0);
    DcmSequenceOfItems* sequence = dynamic_cast<DcmSequenceOfItems*>(e);
    item->insert(e, true);
    return sequence;
}

// Accepts a null item, which lets sequenceItemText chain two lookups. The final false keeps the
// search from descending into nested sequences.
DcmElement* findElement(DcmItem* item, const DcmTagId& tag)
{
    if (item == nullptr)
        return nullptr;
    DcmObjectStack stack;
    if (item->search(tag, stack, SM_FromHere, false) != DC_Normal)
        return nullptr;
    return dynamic_cast<DcmElement*>(stack.top());
}

// A missing element, a failed read and a null text all come out as "", so a test cannot tell them
// apart by this result.
std::string textOfElement(DcmElement* e)
{
    char* text = nullptr;
    if (e == nullptr || e->getString(text) != DC_Normal || text == nullptr)
        return "";
    return text;
}

} // namespace

// The data set comes from new and is not kept here; the caller has to release it or pass it on.
DcmDataset* filmSessionAttributes()
{
    DcmDataset* d = new DcmDataset;
    putText(d, DCM_NumberOfCopies, "1");
    putText(d, DCM_PrintPriority, "MED");
    putText(d, DCM_MediumType, "BLUE FILM");
    putText(d, DCM_FilmDestination, "MAGAZINE");
    return d;
}

DcmDataset* filmBoxAttributes(const std::string& displayFormat, const std::string& filmSessionUid)
{
    DcmDataset* d = new DcmDataset;
    putText(d, DCM_ImageDisplayFormat, displayFormat.c_str());
    putText(d, DCM_FilmOrientation, "PORTRAIT");
    putText(d, DCM_FilmSizeID, "8INX10IN");
    DcmSequenceOfItems* session = addSequence(d, DCM_ReferencedFilmSessionSequence);
    DcmItem* item = new DcmItem;
    putText(item, DCM_ReferencedSOPClassUID, printuid::FilmSession);
    putText(item, DCM_ReferencedSOPInstanceUID, filmSessionUid.c_str());
    session->append(item);
    return d;
}

// For bitsStored 12 the image gets 16 bits allocated, high bit 11 and a largest value of 4095; for
// 8 it gets 8, 7 and 255. Values from 1 to 16 fit the sample types used below.
DcmDataset* imageBoxAttributes(Uint16 position, Uint16 rows, Uint16 columns, int bitsStored)
{
    DcmDataset* d = new DcmDataset;
    putUS(d, DCM_ImageBoxPosition, position);
    DcmSequenceOfItems* images = addSequence(d, DCM_BasicGrayscaleImageSequence);
    DcmItem* image = new DcmItem;
    const bool eight = bitsStored <= 8;
    putUS(image, DCM_SamplesPerPixel, 1);
    putText(image, DCM_PhotometricInterpretation, "MONOCHROME2");
    putUS(image, DCM_Rows, rows);
    putUS(image, DCM_Columns, columns);
    putText(image, DCM_PixelAspectRatio, "1\\1");
    putUS(image, DCM_BitsAllocated, eight ? 8 : 16);
    putUS(image, DCM_BitsStored, static_cast<Uint16>(bitsStored));
    putUS(image, DCM_HighBit, static_cast<Uint16>(bitsStored - 1));
    putUS(image, DCM_PixelRepresentation, 0);
    const size_t count = static_cast<size_t>(rows) * columns;
    DcmElement* pixels = nullptr;
    dcmCreateElement(pixels, DcmTag(DCM_PixelData), 0);
    const Uint32 top = (1u << bitsStored) - 1;
    if (eight) {
        std::vector<Uint8> values(count);
        // Multiplying before dividing keeps the ramp even and makes it end exactly at top: 2 x 2
        // pixels of 8 bits become 0, 85, 170, 255. A single pixel divides by 1 instead of 0 and
        // gets the value 0.
        for (size_t i = 0; i < count; ++i)
            values[i] = static_cast<Uint8>(i * top / (count > 1 ? count - 1 : 1));
        pixels->putUint8Array(values.data(), static_cast<Uint32>(count));
    } else {
        std::vector<Uint16> values(count);
        for (size_t i = 0; i < count; ++i)
            values[i] = static_cast<Uint16>(i * top / (count > 1 ? count - 1 : 1));
        pixels->putUint16Array(values.data(), static_cast<Uint32>(count));
    }
    image->insert(pixels, true);
    images->append(image);
    return d;
}

std::string sequenceItemText(DcmDataset* dataset, const DcmTagId& sequence, Uint32 n, const DcmTagId& tag)
{
    DcmSequenceOfItems* s = dynamic_cast<DcmSequenceOfItems*>(findElement(dataset, sequence));
    if (s == nullptr || n >= s->getItemCount())
        return "";
    return textOfElement(findElement(s->getItem(n), tag));
}

// An absent sequence and an empty one both count as 0.
Uint32 sequenceItemCount(DcmDataset* dataset, const DcmTagId& sequence)
{
    DcmSequenceOfItems* s = dynamic_cast<DcmSequenceOfItems*>(findElement(dataset, sequence));
    return s == nullptr ? 0 : s->getItemCount();
}

std::string topLevelText(DcmDataset* dataset, const DcmTagId& tag)
{
    return textOfElement(findElement(dataset, tag));
}

std::string conditionStackText()
{
    std::ostringstream captured;
    // PrintConditions is read by pointing std::cerr at a local buffer for the length of the call.
    // The former buffer must be put back before captured is destroyed, or std::cerr would be left
    // with a dangling pointer. The switch affects the whole process, so anything other threads
    // write to std::cerr meanwhile lands in the text too.
    std::streambuf* before = std::cerr.rdbuf(captured.rdbuf());
    PrintConditions();
    std::cerr.rdbuf(before);
    return captured.str();
}

bool conditionStackHolds(const std::string& part)
{
    return conditionStackText().find(part) != std::string::npos;
}

} // namespace e2e
