#ifndef TESTS_IMAGING_DITESTSUPPORT_H
#define TESTS_IMAGING_DITESTSUPPORT_H

// Helpers shared by the image library tests: the error stream captured, the
// message level set for one test, and data sets built in memory.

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
#include "imaging/DiMessage.h"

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

#endif
