#ifndef APPS_ORDERSRV_WORKLISTDATABASE_H
#define APPS_ORDERSRV_WORKLISTDATABASE_H

#include <string>

#include "datamodel/DcmObjectList.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTransferSyntax.h"
#include "foundation/FndTypes.h"

class DcmAttributeTag;
class DcmDataset;
class DcmElement;
class DcmLongString;
class PlatformDirectoryReader;

// The file-based worklist store that answers the C-FIND requests of one
// association.  Its directory (one per called AE title) holds one DICOM file
// per worklist entry, with the extension ".wl", and a file named "lockfile".
// For each request the database copies and checks the query keys, takes a
// shared lock on "lockfile" (a writer of the worklist files locks it
// exclusively meanwhile; a query waits for it about a second at most, then
// reads unlocked), reads every worklist file completely, keeps only the
// files that match and releases the lock; the responses are then built one
// by one from the kept files.  Memory grows with the matches kept, not
// with the number of files read.
//
// Use, per C-FIND: startFindRequest on the first response callback; while
// its status is pending, nextFindResponse once per callback (or
// terminateFindRequest on a cancel).  After a failure status the caller
// sends invalidValueTags and errorCommentElement as status detail.
class WorklistDatabase
{
public:
    // directory is "<base directory>/<called AE title>", or null when the
    // title has none (every query then ends with 0xA700).
    explicit WorklistDatabase(const char* directory);
    ~WorklistDatabase();

    // Checks and runs the query: 0x0000 (no match), 0xFF00 or 0xFF01
    // (matches found), 0xA900 (invalid query), 0xA700 (no directory),
    // 0xC000 (a worklist file could not be used).
    Uint16 startFindRequest(DcmDataset* requestIdentifiers);
    // The identifiers of the next pending response (the caller owns them)
    // with 0xFF00 or 0xFF01 in status; after the last match an empty data
    // set and 0x0000.  A response that cannot be encoded in the response
    // transfer syntax ends the request instead: an empty data set and
    // 0xC000, with the error comment, and the file named on the error
    // stream.
    DcmDataset* nextFindResponse(Uint16* status);
    // Drops the matches left; 0xFE00.
    Uint16 terminateFindRequest();

    // The status-detail elements of the last failure: (0000,0901) with the
    // offending tags and (0000,0902) with the error comment; null when empty.
    DcmElement* invalidValueTags();
    DcmElement* errorCommentElement();

    // The shared lock on the directory's "lockfile", waited for a second at
    // most; false (with a message) when it cannot be had, and then the
    // files are read without it.
    bool takeReadLock(const char* lockDirectory);
    bool dropReadLock();

    // The syntax of the presentation context that the responses go out on;
    // TS_Unknown (the start) checks nothing.
    void setResponseTransferSyntax(DcmTransferSyntaxId syntax) { responseSyntax = syntax; }
    void setFailOnInvalidQuery(bool fail) { failOnInvalidQuery = fail; }
    void setVerbose(bool on) { verbose = on; }
    bool holdsReadLock() const { return lockFd != NoLock; }
    Uint32 matchesLeft() const { return matches->card(); }

private:
    WorklistDatabase(const WorklistDatabase&);
    WorklistDatabase& operator=(const WorklistDatabase&);

    // Descriptor value for "no lock held" (0 is a valid descriptor).
    static const int NoLock = -1;

    bool checkIdentifiers(DcmDataset* query);
    bool checkCharacterRepertoire(DcmElement* element);
    void addInvalidValueTag(const DcmTagId& tag);
    void setErrorComment(const char* text);
    void clearMatches();
    // "<directory>/<name>", as messages name a worklist file.
    std::string entryPath(const std::string& name) const;
    // Reads the directory's worklist files, keeping the matching ones;
    // answers the status of the scan.
    Uint16 scanDirectory();
    // The worklist file at the listing's current entry (only a regular file
    // is read), named path in messages: true when the scan may go on; a
    // file that cannot be used sets the error comment and answers false.
    bool readWorklistFile(const std::string& path, const PlatformDirectoryReader& entries, Uint16& status);

    std::string directory;
    bool hasDirectory;
    DcmDataset* identifiers;
    // DcmFileFormat objects of the matching files, in scan order; owned.
    DcmObjectList* matches;
    // The entry names of the matching files, in the same order, each ended
    // by a NUL, for the message about a response that cannot go out; the
    // name of the next match starts at nextMatchName.
    std::string matchNames;
    size_t nextMatchName;
    DcmTransferSyntaxId responseSyntax;
    DcmAttributeTag* invalidValues;
    DcmLongString* errorComment;
    int lockFd;
    // The line printed for each file read, kept so that its room is reused.
    std::string fileLine;
    bool unsupportedKeysFlag;
    bool failOnInvalidQuery;
    bool verbose;
};

// Whether a worklist file's data set can serve as a worklist entry: it holds
// the Scheduled Procedure Step Sequence, every top-level attribute is a
// return key of the data set level and every attribute of a sequence's
// first item one of the item level.  Reports what is wrong, naming path.
bool checkWorklistFile(DcmDataset* dataset, const char* path);

#endif
