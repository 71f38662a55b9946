#ifndef TESTS_IMAGING_DITESTSUPPORT_H
#define TESTS_IMAGING_DITESTSUPPORT_H

// Helpers shared by the image library tests (and the renderer's): the
// error stream captured, the message level set for one test, data sets
// built in memory, and pixel values read back.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiMessage.h"
#include "imaging/DiModalityTransformation.h"
#include "imaging/DiMonoPixelTemplate.h"
#include "imaging/DiRepresentation.h"

// Collects what the code writes to std::cerr while it lives.
class CerrCapture
{
public:
    CerrCapture() : saved(std::cerr.rdbuf(buffer.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(saved); }
    std::string text() const { return buffer.str(); }
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(buffer.str());
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};

// Sets DiMessageLevel for one scope.
class MessageLevel
{
public:
    explicit MessageLevel(Sint32 level) : saved(DiMessageLevel) { DiMessageLevel = level; }
    ~MessageLevel() { DiMessageLevel = saved; }

private:
    Sint32 saved;
};

// An element of the tag with the VR given (the factory's class for it),
// owned by the caller.
inline DcmElement* newElement(const DcmTagId& tag, DcmVRCode vr)
{
    DcmElement* element = nullptr;
    dcmCreateElement(element, DcmTag(tag, DcmValueRepresentation(vr)), 0);
    return element;
}

inline DcmElement* putUS(DcmItem& item, const DcmTagId& tag, const std::vector<Uint16>& values)
{
    DcmElement* e = newElement(tag, EVR_US);
    e->putUint16Array(values.data(), static_cast<Uint32>(values.size()));
    item.insert(e, true);
    return e;
}

inline DcmElement* putSS(DcmItem& item, const DcmTagId& tag, const std::vector<Sint16>& values)
{
    DcmElement* e = newElement(tag, EVR_SS);
    e->putSint16Array(values.data(), static_cast<Uint32>(values.size()));
    item.insert(e, true);
    return e;
}

inline DcmElement* putText(DcmItem& item, const DcmTagId& tag, DcmVRCode vr, const char* text)
{
    DcmElement* e = newElement(tag, vr);
    e->putString(text);
    item.insert(e, true);
    return e;
}

inline DcmElement* putOW(DcmItem& item, const DcmTagId& tag, const std::vector<Uint16>& words)
{
    DcmElement* e = newElement(tag, EVR_OW);
    e->putUint16Array(words.data(), static_cast<Uint32>(words.size()));
    item.insert(e, true);
    return e;
}

inline DcmElement* putOB(DcmItem& item, const DcmTagId& tag, const std::vector<Uint8>& bytes)
{
    DcmElement* e = newElement(tag, EVR_OB);
    e->putUint8Array(bytes.data(), static_cast<Uint32>(bytes.size()));
    item.insert(e, true);
    return e;
}

// The image pixel module's sizes and bit layout (Rows, Columns,
// BitsAllocated, BitsStored, HighBit, PixelRepresentation).
inline void putPixelModule(DcmItem& ds, Uint16 rows, Uint16 columns, Uint16 allocated, Uint16 stored, Uint16 highBit,
                           Uint16 representation)
{
    putUS(ds, DCM_Rows, {rows});
    putUS(ds, DCM_Columns, {columns});
    putUS(ds, DCM_BitsAllocated, {allocated});
    putUS(ds, DCM_BitsStored, {stored});
    putUS(ds, DCM_HighBit, {highBit});
    putUS(ds, DCM_PixelRepresentation, {representation});
}

// A new item appended to the sequence of that tag (created when missing).
inline DcmItem* addItem(DcmItem& parent, const DcmTagId& sequenceTag)
{
    DcmSequenceOfItems* sequence = nullptr;
    for (Uint32 i = 0; i < parent.getElementCount(); ++i) {
        DcmElement* e = parent.getElement(i);
        if (e->getTag() == sequenceTag && e->ident() == EVR_SQ)
            sequence = static_cast<DcmSequenceOfItems*>(e);
    }
    if (sequence == nullptr) {
        sequence = static_cast<DcmSequenceOfItems*>(newElement(sequenceTag, EVR_SQ));
        parent.insert(sequence, true);
    }
    DcmItem* item = new DcmItem();
    sequence->append(item);
    return item;
}

// The count values of any pixel type as 64-bit integers (none without
// data).
inline std::vector<std::int64_t> pixelValues(DiRepresentation type, const void* data, Uint32 count)
{
    std::vector<std::int64_t> out;
    if (data == nullptr)
        return out;
    diWithPixelType(type, [&](auto pixelType) {
        const auto* values = static_cast<const decltype(pixelType)*>(data);
        out.assign(values, values + count);
    });
    return out;
}

// The values of a rendered frame: count values of 1, 2 or 4 bytes, as
// 32-bit numbers.
inline std::vector<Uint32> renderedValues(const void* data, std::size_t count, int itemSize)
{
    std::vector<Uint32> out;
    for (std::size_t i = 0; data != nullptr && i < count; ++i) {
        if (itemSize == 1)
            out.push_back(static_cast<const Uint8*>(data)[i]);
        else if (itemSize == 2)
            out.push_back(static_cast<const Uint16*>(data)[i]);
        else
            out.push_back(static_cast<const Uint32*>(data)[i]);
    }
    return out;
}

// The values a pixel object holds (empty without an array).
template <typename T>
std::vector<T> valuesOf(const DiMonoPixelTemplate<T>& pixel)
{
    const T* data = pixel.getData();
    return data == nullptr ? std::vector<T>() : std::vector<T>(data, data + pixel.getCount());
}

// An inter-representation holding the given values (and the modality
// transformation, whose reference it takes over).
template <typename T>
class PixelValues : public DiMonoPixelTemplate<T>
{
public:
    explicit PixelValues(const std::vector<T>& values, DiModalityTransformation* m = nullptr)
        : DiMonoPixelTemplate<T>(static_cast<Uint32>(values.size()))
    {
        this->modality = m;
        if (values.empty())
            return;
        this->data = new T[values.size()];
        for (size_t i = 0; i < values.size(); ++i)
            this->data[i] = values[i];
    }
    std::vector<T> values() const { return valuesOf(*this); }
};

#endif
