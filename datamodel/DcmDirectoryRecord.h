#ifndef DATAMODEL_DCMDIRECTORYRECORD_H
#define DATAMODEL_DCMDIRECTORYRECORD_H

#include <string>

#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"

// The record types of a DICOM directory, in the order of their names.
enum DcmRecordType : int
{
    ERT_root = 0,
    ERT_Curve = 1,
    ERT_FilmBox = 2,
    ERT_FilmSession = 3,
    ERT_Image = 4,
    ERT_ImageBox = 5,
    ERT_Interpretation = 6,
    ERT_ModalityLut = 7,
    ERT_Mrdr = 8,
    ERT_Overlay = 9,
    ERT_Patient = 10,
    ERT_PrintQueue = 11,
    ERT_Private = 12,
    ERT_Results = 13,
    ERT_Series = 14,
    ERT_Study = 15,
    ERT_StudyComponent = 16,
    ERT_Topic = 17,
    ERT_Visit = 18,
    ERT_VoiLut = 19,
    ERT_SRDocument = 20
};

// The name of a record type ("PATIENT", "SR DOCUMENT", ...).
const char* dcmRecordTypeName(DcmRecordType type);
// The type of a name: the exact table name, "STRUCT REPORT" for SR
// DOCUMENT, PRIVATE for null and any other text.
DcmRecordType dcmRecordTypeFromName(const char* name);

// One record of a DICOM directory: an item of the Directory Record Sequence
// (0004,1220) that also knows its type, the records of the next lower level,
// a multi-referenced file record (MRDR) it points to and its offset in the
// file it was read from.
//
// A Referenced File ID read from a file is outside input.  The files it
// names are opened and deleted only inside the directory of the DICOMDIR the
// record was read from (the current directory for a record that was not
// read from a file): absolute names and ".." are refused.
class DcmDirectoryRecord : public DcmItem
{
public:
    DcmDirectoryRecord(const DcmTag& tag, Uint32 length);
    // Copies the item part, the type, the MRDR link (shared), the count, the
    // offset, the origin file and the directory; the lower-level records are
    // not copied.
    DcmDirectoryRecord(const DcmDirectoryRecord& other);
    ~DcmDirectoryRecord() override;

    DcmVRCode ident() const override { return EVR_dirRecord; }
    void print(std::ostream& out, bool showFullData = false, int level = 0,
               const char* pixelFileName = nullptr, Uint32* pixelCounter = nullptr) override;
    DcmCondition read(DcmStream& stream, DcmTransferSyntaxId syntax,
                      DcmGroupLengthMode groupLengthMode, Uint32 maxReadLength) override;
    DcmCondition verify(bool autoCorrect = false) override;
    DcmCondition search(const DcmTagId& tag, DcmObjectStack& stack,
                        DcmSearchMode mode, bool searchIntoSub) override;
    DcmCondition collectErrors(DcmObjectStack& stack) override;

    virtual DcmRecordType getRecordType();
    virtual DcmDirectoryRecord* getReferencedMRDR();
    virtual DcmCondition assignToMRDR(DcmDirectoryRecord* mrdr);
    virtual DcmCondition assignToFile(const char* referencedFileID, const char* sourceFileName);
    virtual Uint32 getSubRecordCount();
    // Only where the hierarchy of record types allows the record's type.
    virtual DcmCondition insertSubRecord(DcmDirectoryRecord* record, Uint32 pos, bool before);
    virtual DcmDirectoryRecord* getSubRecord(Uint32 n);
    virtual DcmDirectoryRecord* removeSubRecord(DcmDirectoryRecord* record);
    virtual DcmDirectoryRecord* removeSubRecord(Uint32 n);
    // Unlinks and deletes the record and its lower records, with their
    // referenced files (or MRDR references).
    virtual DcmCondition purgeSubRecord(DcmDirectoryRecord* record);
    virtual DcmCondition purgeSubRecord(Uint32 n);
    virtual DcmCondition clearSubRecords();
    virtual DcmCondition setOriginFile(const char* name);
    virtual const char* getOriginFile();

    // MRDR records only.
    DcmCondition setNumberOfReferences(Uint32 count);
    Uint32 increaseRefNum();
    Uint32 decreaseRefNum();
    // Deletes the file the record's own Referenced File ID names.
    DcmCondition purgeReferencedFile();
    Uint32 getFileOffset() const { return fileOffset; }
    Uint32 getNumberOfReferences() const { return numberOfReferences; }

    // The verified, trimmed Referenced File ID (the MRDR's for a record that
    // references one); empty when there is none.
    std::string getReferencedFileName();
    // The directory in which referenced files are looked for.
    const std::string& getBaseDirectory() const { return baseDirectory; }
    void setBaseDirectory(const std::string& directory) { baseDirectory = directory; }

    // The local name of a Referenced File ID: runs of backslashes collapse
    // to one path separator.  False for a name that could leave the base
    // directory (absolute, "..", a "/" inside a component) or names none.
    static bool localFileName(const std::string& fileID, std::string& relative);

private:
    DcmDirectoryRecord& operator=(const DcmDirectoryRecord&);

    DcmCondition fillElementsAndReadSOP(const char* referencedFileID, const char* sourceFileName);
    DcmRecordType lookForRecordType();
    Uint32 lookForNumberOfReferences();
    std::string ownReferencedFileID();
    // The path of a local name below the base directory, checked to stay
    // inside it (after symbolic links when followLinks); false otherwise.
    bool confinedPath(const std::string& relative, bool followLinks, std::string& path) const;

    DcmCondition setRecordTypeElement(DcmRecordType type);
    DcmCondition setRecordInUseFlag(Uint16 flag);
    DcmCondition setReferencedFileIDElement(const char* text);
    DcmCondition insertOffsetElement(const DcmTagId& id, bool replace, DcmDirectoryRecord* designated);
    DcmCondition setUIDElement(const DcmTagId& id, const char* value);
    void removeElement(const DcmTagId& id);

    char* originFileName;
    DcmSequenceOfItems* lowerLevelList;
    DcmRecordType recordType;
    DcmDirectoryRecord* referencedMRDR;
    Uint32 numberOfReferences;
    Uint32 fileOffset;
    std::string baseDirectory;
};

#endif
