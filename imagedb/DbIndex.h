#ifndef IMAGEDB_DBINDEX_H
#define IMAGEDB_DBINDEX_H

#include <string>

#include "foundation/FndTypes.h"

// Read access to the index file "index.dat" of a local image database.  The
// file is written by another program; this side only reads its records, under
// a shared whole-file lock, and creates an empty index when there is none.
// Results follow the network library's conventions: DB_NORMAL on success.

const long DB_NORMAL = 0x100C1;
const long DB_ERROR = 6;

const int DB_HEADER_SIZE = 44000;    // header area, neither read nor written
const int DB_RECORD_SIZE = 4288;
const int DB_FILENAME_SIZE = 328;
const int DB_DESCRIPTOR_COUNT = 42;

// One attribute value of a record: its tag, its maximum length and, after a
// read or a preparation, the address of its NUL-terminated value area in the
// same record.  The four bytes that the file keeps for the address are
// meaningless and never read.
struct DB_ElementDescriptor
{
    char* value;
    Uint32 maxLength;
    Uint16 group;
    Uint16 element;
};

// One 4288-byte record, decoded field by field from its little-endian file
// layout.  Every text in it is terminated within its own field.
class DB_IndexRecord
{
public:
    DB_IndexRecord();

    char referencedFileName[DB_FILENAME_SIZE];
    Sint32 recordInteger1;
    Sint32 recordInteger2;
    Sint32 recordInteger3;
    DB_ElementDescriptor descriptors[DB_DESCRIPTOR_COUNT];
    Sint32 instanceStatus;

    // The value areas of all descriptors, in the file's order (descriptors 0
    // to 33, then 34 to 41), each maximum length + 1 bytes.
    char valueAreas[2882 + 552];

private:
    DB_IndexRecord(const DB_IndexRecord&);
    DB_IndexRecord& operator=(const DB_IndexRecord&);
};

struct DB_IndexHandle
{
    int fd;
    std::string indexFilePath;      // storage area, "/", "index.dat"
    std::string storageAreaPath;
    long maxBytesPerStudy;
    long maxStudiesPerStorageArea;
    int recordCounter;
};

long DB_openIndex(const char* storageArea, long maxStudiesPerStorageArea,
                  long maxBytesPerStudy, DB_IndexHandle** handle);
// Does not clear *handle; the caller does.
long DB_closeIndex(DB_IndexHandle** handle);

long DB_lock(DB_IndexHandle* handle, bool exclusive);
long DB_unlock(DB_IndexHandle* handle);

long DB_startRecordScan(DB_IndexHandle* handle, int* recordIndex);
// The next used record after *recordIndex; DB_ERROR (and the file rewound to
// its start) when there is none.  *recordIndex becomes the record's number.
long DB_nextRecord(DB_IndexHandle* handle, int* recordIndex, DB_IndexRecord* record);

// Without afterRead: every descriptor gets its tag and maximum length from
// the record layout and an empty value.  Always: every descriptor's value
// points to its own value area of this record.
void DB_prepareRecord(DB_IndexRecord* record, bool afterRead);

// lseek with the checks of the index: alerts for a seek before the start,
// beyond 32 MB and beyond the end of the file.  Answers the new position or
// the failing call's negative result.
long DB_lseek(int fd, long offset, int whence);

// The tag, maximum length and value-area offset (within the record) of each
// descriptor, as the program that writes the index lays it out.
struct DB_DescriptorLayout
{
    Uint16 group;
    Uint16 element;
    Uint32 maxLength;
    Uint32 fileOffset;
};
extern const DB_DescriptorLayout DB_descriptorLayout[DB_DESCRIPTOR_COUNT];

#endif
