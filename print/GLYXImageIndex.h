#ifndef PRINT_GLYXIMAGEINDEX_H
#define PRINT_GLYXIMAGEINDEX_H

#include "datamodel/DcmCondition.h"
#include "foundation/FndString.h"
#include "print/GLYXIndexCache.h"

struct DB_IndexHandle;

// The spooler's look-up of DICOM objects (a job's Stored Print object, an
// image box's image) by study, series and SOP instance UID in the local
// image database index.  A look-up opens the index, takes its shared lock
// and reads every record into the cache; the caller releases the index
// right after, which unlocks and closes it and empties the cache, so the
// lock is held for one look-up only and the next one reads the index
// afresh (a writer may have added objects in between).  The print context
// holds one of these for the whole run.
class GLYXImageIndex
{
public:
    // The index is the file "index.dat" of the database directory (copied).
    explicit GLYXImageIndex(const char* databaseDirectory);
    // Releases an index that is still open.
    ~GLYXImageIndex();

    // The file name of the instance as the index records it, or null when
    // the index cannot be opened and locked or does not list the object.
    // Opens the index and fills the cache when needed and leaves both in
    // place; the text lives until the index is released.
    const char* fileNameOfInstance(const char* studyUID, const char* seriesUID, const char* instanceUID);

    // DC_Normal when the index was not open, or after unlocking and closing
    // it: the handle is cleared and the cache emptied.  When the unlock
    // fails, DC_IllegalCall, and handle and cache stay as they were (the
    // next look-up answers from that cache).
    DcmCondition releaseIndex();

    // Opens and locks the index unless it is open; DC_IllegalCall (and no
    // handle kept) when it cannot be opened or locked, as it is never read
    // without the lock.
    DcmCondition openIndex();
    // Opens the index and reads it into the cache unless the cache holds a
    // study already; false when the index cannot be opened.
    bool fillIndexCache();

    // The study of that UID (with the series of seriesUID current in its
    // series list, when given), or null.  Without a study UID the current
    // study, as it stands.
    GLYXIndexStudy* findStudy(const char* studyUID, const char* seriesUID);
    // The series, with the instance of instanceUID current in its instance
    // list when given, or null; study and series UIDs must both be given or
    // both be absent.
    GLYXIndexSeries* findSeries(const char* studyUID, const char* seriesUID, const char* instanceUID);

    // Deletes every study with its series and instances.
    void clearIndexCache();
    // The statuses of every series and study from their members.
    void aggregateIndexStatus();

    bool indexOpen() const { return handle != nullptr; }
    DB_IndexHandle* indexHandle() const { return handle; }
    // The path of the index file; empty until the index was first opened
    // and locked, then kept for the whole run.
    const FndString& indexFileName() const { return indexFile; }
    // At the end of a run that read the index: its access and modification
    // times become now.  False when the index was never read or the times
    // cannot be set.
    bool stampIndexFile();

    const GLYXIndexCache& cache() const { return indexCache; }

private:
    GLYXImageIndex(const GLYXImageIndex&);
    GLYXImageIndex& operator=(const GLYXImageIndex&);

    FndString databaseDirectory;
    DB_IndexHandle* handle;
    FndString indexFile;
    GLYXIndexCache indexCache;
};

#endif
