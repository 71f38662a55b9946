#ifndef IMAGING_DIDOCUMENTWRAPPER_H
#define IMAGING_DIDOCUMENTWRAPPER_H

#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"
#include "imaging/DiRefCounted.h"

class DcmElement;
class DcmFileFormat;
class DcmObject;
class DcmSequenceOfItems;

// How an image is to be opened; kept by the document and read by the image
// classes.
enum DiDocumentFlags : Uint32
{
    DiFlagNone = 0,
    // An image without PhotometricInterpretation is taken as MONOCHROME2.
    DiFlagAssumeMonochrome2 = 1,
    // The PixelData value is released once the modality values exist.
    DiFlagDetachPixelData = 4,
    // Only the image pixel module counts: no pixel size, modality LUT or
    // rescale, VOI windows or LUTs; overlays stay hidden.
    DiFlagPixelModuleOnly = 8
};

inline DiDocumentFlags operator|(DiDocumentFlags a, DiDocumentFlags b)
{
    return static_cast<DiDocumentFlags>(static_cast<Uint32>(a) | static_cast<Uint32>(b));
}

// An opened DICOM file with typed access to its attributes.  Every image
// object reads its attributes through one; the image handle creates it and
// holds its only reference.
//
// The getters answer a count: 0 when the attribute is absent, else its value
// multiplicity (for the word-array form of an OW value its number of words).
// A scalar getter whose element refuses the type or the position leaves the
// output as the caller preset it and still answers the count, so callers
// preset their outputs and test the count before trusting a further value.
// The array getters answer 0 and a null pointer whenever the element hands
// out no array (wrong VR, a value that can no longer be loaded from its
// file): a count never comes with a null array.
//
// An element present with an empty value counts as absent everywhere.  A
// search looks at the meta header and the data set themselves first and only
// then inside sequences, so an attribute of the data set wins over one of the
// same tag in a nested item (an icon image's PixelData, say).
class DiDocumentWrapper : public DiRefCounted
{
public:
    // Opens and reads the file; on failure (with "ERROR: can't open file '",
    // name, "' !" or "ERROR: can't read DICOM stream !") the document holds
    // no file.
    DiDocumentWrapper(const char* fileName, DiDocumentFlags flags = DiFlagNone, Uint32 frameStart = 0,
                      Uint32 frameCount = 0);
    // Over a file-format object already in memory; with takeOwnership the
    // document deletes it.
    DiDocumentWrapper(DcmFileFormat* fileFormat, bool takeOwnership, DiDocumentFlags flags = DiFlagNone,
                      Uint32 frameStart = 0, Uint32 frameCount = 0);
    ~DiDocumentWrapper() override;

    DcmFileFormat* getFileFormat() const { return fileFormat; }
    // The syntax the data set was read in; TS_Unknown without a file.
    DcmTransferSyntaxId getTransferSyntax() const { return transferSyntax; }
    Uint32 getFrameStart() const { return frameStart; }
    Uint32 getFrameCount() const { return frameCount; }
    DiDocumentFlags getFlags() const { return flags; }
    bool hasFlag(DiDocumentFlags flag) const { return (flags & flag) != 0; }
    bool good() const { return fileFormat != nullptr; }

    // The element with that tag below item (or, without one, in the whole
    // file), null when absent or empty.
    DcmElement* search(const DcmTagId& tag, DcmObject* item = nullptr) const;
    // Searches below the top of stack (the file when the stack is empty);
    // true when found with a value, the path then on the stack, the element
    // on top.
    bool search(const DcmTagId& tag, DcmObjectStack& stack) const;

    Uint32 getVM(const DcmTagId& tag) const;

    // The value at pos (0-based).  The 16-bit unsigned form also reads an SS
    // value, as the raw 16 bits.
    Uint32 getValue(const DcmTagId& tag, Uint16& out, Uint32 pos = 0, DcmObject* item = nullptr) const;
    Uint32 getValue(const DcmTagId& tag, Sint16& out, Uint32 pos = 0, DcmObject* item = nullptr) const;
    Uint32 getValue(const DcmTagId& tag, Sint32& out, Uint32 pos = 0, DcmObject* item = nullptr) const;
    Uint32 getValue(const DcmTagId& tag, Float64& out, Uint32 pos = 0, DcmObject* item = nullptr) const;
    // The value as 16-bit words (US, SS as raw bits, OW); valid while the
    // element keeps its value.
    Uint32 getValue(const DcmTagId& tag, const Uint16*& out, DcmObject* item = nullptr) const;
    // The whole text value.
    Uint32 getValue(const DcmTagId& tag, const char*& out, DcmObject* item = nullptr) const;
    // The backslash-separated component at pos, normalised.
    Uint32 getValue(const DcmTagId& tag, FndString& out, Uint32 pos, DcmObject* item = nullptr) const;
    // The item count of a sequence element; 0 and out untouched unless the
    // element found is a sequence.
    Uint32 getSequence(const DcmTagId& tag, DcmSequenceOfItems*& out) const;

    // The same getters for an element the caller holds (null gives 0).
    static Uint32 getElemValue(DcmElement* element, Uint16& out, Uint32 pos = 0);
    static Uint32 getElemValue(DcmElement* element, const Uint16*& out);
    static Uint32 getElemValue(DcmElement* element, const char*& out);
    static Uint32 getElemValue(DcmElement* element, FndString& out, Uint32 pos);

private:
    DiDocumentWrapper(const DiDocumentWrapper&);
    DiDocumentWrapper& operator=(const DiDocumentWrapper&);

    void readFile(const char* fileName);
    // Whether the object on top of stack has a value.
    bool hasValue(DcmObject* object) const;
    bool searchBelow(const DcmTagId& tag, DcmObject* start, DcmObjectStack& stack) const;

    DcmFileFormat* fileFormat;
    DcmTransferSyntaxId transferSyntax;
    Uint32 frameStart;
    Uint32 frameCount;
    DiDocumentFlags flags;
    bool ownsObject;
};

#endif
