/*
 * Finds the file of a stored object by reading the whole image database index into a tree of
 * studies, series and instances and searching that tree. A look-up goes from fileNameOfInstance
 * through findSeries and findStudy to fillIndexCache, which opens and locks the index when needed.
 * The levels pass their result on through the current entry of each list: a find on one level sets
 * what the next step picks up with current(). The caller must call releaseIndex afterwards, which
 * unlocks, closes and empties the cache in that order.
 */
#include "print/GLYXImageIndex.h"

#include <new>

#include "imagedb/DbIndex.h"
#include "platform/PlatformFileLock.h"
#include "platform/PlatformFileOperations.h"

namespace {

// The limits the spooler opens its index with; it never stores, so they
// only have to be valid.
const long indexMaxStudies = 200;
// 0x40000000 is 1073741824 bytes (1 GiB), which still fits a signed long of 32 bits.
const long indexMaxBytesPerStudy = 0x40000000L;

// The descriptor of a record that holds the value of (group,element), as
// the index lays its records out.
int descriptorOf(Uint16 group, Uint16 element)
{
    for (int i = 0; i < DB_DESCRIPTOR_COUNT; ++i)
        if (DB_descriptorLayout[i].group == group && DB_descriptorLayout[i].element == element)
            return i;
    return -1;
}

// The values of a decoded record that the cache keeps.
struct RecordValues
{
    const char* studyUID;
    const char* seriesUID;
    const char* modality;
    const char* instanceUID;
};

RecordValues valuesOf(const DB_IndexRecord& record)
{
    // The positions are searched once, on the first call, and kept for later records. All four
    // tags have to occur in DB_descriptorLayout, because the results are used as array indexes.
    static const int study = descriptorOf(0x0020, 0x000D);
    static const int series = descriptorOf(0x0020, 0x000E);
    static const int modality = descriptorOf(0x0008, 0x0060);
    static const int instance = descriptorOf(0x0008, 0x0018);
    // Every value points into its own terminated area of the record.
    RecordValues v;
    v.studyUID = record.descriptors[study].value;
    v.seriesUID = record.descriptors[series].value;
    v.modality = record.descriptors[modality].value;
    v.instanceUID = record.descriptors[instance].value;
    return v;
}

// The entry with that UID, appended when the level has none; current
// either way.  Null when a new one cannot be made.
template <class Entry, class Level>
Entry* findOrAppend(Level& level, const char* uid)
{
    Entry* entry = level.find(uid);
    if (entry != nullptr)
        return entry;
    entry = new (std::nothrow) Entry();
    if (entry == nullptr)
        return nullptr;
    entry->uid = uid;
    return level.append(entry) ? entry : nullptr;
}

} // namespace

GLYXImageIndex::GLYXImageIndex(const char* directory)
    : databaseDirectory(directory != nullptr && *directory != '\0' ? directory : "."), handle(nullptr),
      indexFile(), indexCache()
{
}

GLYXImageIndex::~GLYXImageIndex()
{
    // A failed release leaves the handle open and in place, so the destructor has to close it
    // itself.
    if (releaseIndex() != DC_Normal && handle != nullptr) {
        // The lock could not be given back; closing the file drops it.
        platformForgetFileLock(handle->fd);
        // This comes after the lock call, which still reads handle->fd; closing frees the handle.
        DB_closeIndex(&handle);
        handle = nullptr;
    }
}

DcmCondition GLYXImageIndex::openIndex()
{
    if (handle != nullptr)
        return DC_Normal;
    // The new handle stays local until the lock is held, so a handle in the member means an index
    // that is both open and locked.
    DB_IndexHandle* opened = nullptr;
    if (DB_openIndex(databaseDirectory.c_str(), indexMaxStudies, indexMaxBytesPerStudy, &opened) != DB_NORMAL ||
        opened == nullptr)
        return DC_IllegalCall;
    if (DB_lock(opened, false) != DB_NORMAL) {
        DB_closeIndex(&opened);
        return DC_IllegalCall;
    }
    handle = opened;
    // Noted at the first successful open and kept through releaseIndex, so that stampIndexFile can
    // still find the file when the index is closed.
    if (indexFile.length() == 0)
        indexFile = handle->indexFilePath.c_str();
    return DC_Normal;
}

bool GLYXImageIndex::fillIndexCache()
{
    if (openIndex() != DC_Normal)
        return false;
    // A filled cache is not read again until it is cleared. An index without records leaves it
    // empty and is scanned anew at each call.
    if (!indexCache.empty())
        return true;
    int recordNumber = -1;
    DB_startRecordScan(handle, &recordNumber);
    DB_IndexRecord record;
    while (DB_nextRecord(handle, &recordNumber, &record) == DB_NORMAL) {
        // The pointers lead into record, which the next pass overwrites, so they serve for this
        // pass only. When an entry cannot be made, just this record is skipped.
        const RecordValues v = valuesOf(record);
        GLYXIndexStudy* study = findOrAppend<GLYXIndexStudy>(indexCache, v.studyUID);
        if (study == nullptr)
            continue;
        GLYXIndexSeries* series = findOrAppend<GLYXIndexSeries>(study->series, v.seriesUID);
        if (series == nullptr)
            continue;
        // The first record of an instance within its series wins.
        if (series->instances.find(v.instanceUID) != nullptr)
            continue;
        GLYXIndexInstance* instance = new (std::nothrow) GLYXIndexInstance();
        if (instance == nullptr)
            continue;
        instance->uid = v.instanceUID;
        instance->recordNumber = recordNumber;
        instance->status = record.instanceStatus;
        instance->kind = glyxIndexObjectKind(v.modality);
        instance->recordInteger = record.recordInteger3;
        instance->fileName = record.referencedFileName;
        // A series of kind image takes over the kind of each instance added, and keeps the first
        // other kind it meets: image, PR, HC ends as presentation state.
        if (series->instances.append(instance) && series->kind == IndexObject_image)
            series->kind = instance->kind;
    }
    aggregateIndexStatus();
    return true;
}

void GLYXImageIndex::aggregateIndexStatus()
{
    // Series come before their study, because the study's status is worked out from the series
    // statuses just set.
    for (GLYXIndexCache::iterator study = indexCache.begin(); study != indexCache.end(); ++study) {
        GLYXIndexSeriesList& series = (*study)->series;
        for (GLYXIndexSeriesList::iterator one = series.begin(); one != series.end(); ++one)
            (*one)->status = glyxSeriesStatus((*one)->instances);
        (*study)->status = glyxStudyStatus(series);
    }
}

GLYXIndexStudy* GLYXImageIndex::findStudy(const char* studyUID, const char* seriesUID)
{
    if (!fillIndexCache())
        return nullptr;
    // Without a study UID the series UID is not looked at, and the current entry is whatever the
    // last search or fill left.
    if (studyUID == nullptr)
        return indexCache.current();
    GLYXIndexStudy* study = indexCache.find(studyUID);
    if (study == nullptr)
        return nullptr;
    // This find also makes the series current, which findSeries depends on when it asks for
    // current() next.
    if (seriesUID != nullptr && study->series.find(seriesUID) == nullptr)
        return nullptr;
    return study;
}

GLYXIndexSeries* GLYXImageIndex::findSeries(const char* studyUID, const char* seriesUID, const char* instanceUID)
{
    if ((studyUID == nullptr) != (seriesUID == nullptr))
        return nullptr;
    GLYXIndexStudy* study = findStudy(studyUID, seriesUID);
    if (study == nullptr)
        return nullptr;
    GLYXIndexSeries* series = study->series.current();
    if (series == nullptr)
        return nullptr;
    if (instanceUID != nullptr && series->instances.find(instanceUID) == nullptr)
        return nullptr;
    return series;
}

const char* GLYXImageIndex::fileNameOfInstance(const char* studyUID, const char* seriesUID, const char* instanceUID)
{
    GLYXIndexSeries* series = findSeries(studyUID, seriesUID, instanceUID);
    if (series == nullptr)
        return nullptr;
    // The search in findSeries has made the wanted instance current; with a null instanceUID it is
    // the one that was current before.
    GLYXIndexInstance* instance = series->instances.current();
    return instance == nullptr ? nullptr : instance->fileName.c_str();
}

DcmCondition GLYXImageIndex::releaseIndex()
{
    if (handle == nullptr)
        return DC_Normal;
    if (DB_unlock(handle) != DB_NORMAL)
        return DC_IllegalCall;
    DB_closeIndex(&handle);
    // Closing frees the handle but leaves the pointer to this side.
    handle = nullptr;
    // Needed for fresh results, since fillIndexCache would skip reading the reopened index while
    // the cache holds a study.
    clearIndexCache();
    return DC_Normal;
}

void GLYXImageIndex::clearIndexCache()
{
    indexCache.clear();
}

bool GLYXImageIndex::stampIndexFile()
{
    if (indexFile.length() == 0)
        return false;
    return platformSetFileTimesToNow(indexFile.c_str()) == 0;
}
