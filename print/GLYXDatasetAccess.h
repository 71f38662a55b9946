#ifndef PRINT_GLYXDATASETACCESS_H
#define PRINT_GLYXDATASETACCESS_H

// How the print library reads its members from Stored Print data sets and
// builds the data sets it sends: only a data set's or item's own elements
// are searched, and a found element is taken into a member only when it is
// of the member's class and VR.  A Stored Print file can carry an attribute
// as UN, OB or SS where a string or US element is expected; such an element
// counts as missing, so the member keeps its (empty) value and the checks
// that follow report the attribute as absent.

#include <new>
#include <string>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTag.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

class DcmFileFormat;

// Opens the file for reading and reads it into a new file-format object,
// values longer than 4096 bytes staying in the file until first used.  A
// file that cannot be opened answers the stream's condition and leaves
// fileFormat untouched; otherwise the caller owns the object in fileFormat,
// also when the read failed.
DcmCondition loadDicomFile(const char* fileName, DcmFileFormat*& fileFormat);

// Why loadDicomFile gave condition for the file, in a user's words: the
// system's reason when it cannot be opened ("No such file or directory"),
// "not a DICOM file" for a file that does not read as one, and what the
// data model found in one that begins as a DICOM file but is damaged.
// fileFormat is what loadDicomFile left (null when it made none).
std::string glyxLoadFailureText(const char* fileName, DcmFileFormat* fileFormat, DcmCondition condition);

// Puts a new element of the tag's dictionary VR (one of the string VRs)
// holding value into the item, replacing one of the same tag.  Another VR
// or a null item gives DC_IllegalCall; a null value inserts an empty element.
DcmCondition putStringElement(DcmItem* item, const DcmTagId& tag, const char* value);

// Puts a new US element holding value into the item, replacing one of the
// same tag.
DcmCondition putUint16Element(DcmItem* item, const DcmTagId& tag, Uint16 value);

// The element with that tag among the item's own elements, or null.
DcmElement* glyxFindElement(DcmItem& item, const DcmTagId& tag);

// The sequence with that tag among the item's own elements; null when there
// is none or the element under that tag is no sequence.
DcmSequenceOfItems* glyxFindSequence(DcmItem& item, const DcmTagId& tag);

// The one item of a sequence, or null when it holds another number of
// items.
DcmItem* glyxSingleItem(DcmSequenceOfItems& sequence);

// Reads the member from the item: the element under the member's own tag,
// when it is of the member's class and VR, is assigned to the member.
// False when there is none or it is of another kind (the member unchanged),
// or its value cannot be loaded from its file (the member emptied).
template <class E>
bool glyxReadAttribute(DcmItem& item, E& member)
{
    E* found = dynamic_cast<E*>(glyxFindElement(item, member.getTag()));
    if (found == nullptr || found->ident() != member.ident())
        return false;
    member = *found;
    // A value left in its file is loaded now, so that the member does not
    // depend on the file once the data set read from it is gone; one that
    // cannot be loaded counts as missing.
    if (member.valueInFile() && (member.loadAllValues() != DC_Normal || member.valueInFile())) {
        member.clear();
        return false;
    }
    return true;
}

// A value of length above 0 (asked as the print library asks everywhere:
// implicit VR little endian, undefined length encoding).
bool glyxHasValue(DcmElement& element);

// A value of length above 0 and value multiplicity exactly 1.
bool glyxHasSingleValue(DcmElement& element);

// The first value, leading and trailing blanks removed; the empty text when
// the element has no readable value.
FndString glyxFirstValue(DcmElement& element);

// The element's text (pointing into its value), or null when it is empty or
// gives no text.
const char* glyxValueText(DcmElement& element);

// Whether a UID received from a printer fits the 64 characters of a UID
// field (a null uid does).
bool glyxFitsUIDField(const char* uid);

// Inserts a copy of the element into the data set, not replacing one of the
// same tag (a copy the data set refuses is deleted, the data set keeping its
// own).  DC_MemoryExhausted when the copy cannot be made, DC_Normal
// otherwise.
template <class E>
DcmCondition glyxInsertCopy(DcmItem& dataset, const E& element)
{
    E* copy = new (std::nothrow) E(element);
    if (copy == nullptr)
        return DC_MemoryExhausted;
    if (dataset.insert(copy, false) != DC_Normal)
        delete copy;
    return DC_Normal;
}

#endif
