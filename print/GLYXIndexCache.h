#ifndef PRINT_GLYXINDEXCACHE_H
#define PRINT_GLYXINDEXCACHE_H

#include "foundation/FndList.h"
#include "foundation/FndString.h"

// The image database index read into memory in three levels: studies, each
// with its series, each with its instances, every level in the order the
// index's records were read.  Built by GLYXImageIndex for one look-up and
// emptied again when the index is released.

// What an indexed object is, by the Modality value of its record.
enum GLYXIndexObjectKind : int
{
    IndexObject_image = 0,               // any other Modality
    IndexObject_presentationState = 1,   // "PR"
    IndexObject_storedPrint = 2,         // "STORED_PRINT"
    IndexObject_hardcopy = 3             // "HC"
};

// The kind for a record's Modality value (compared exactly).
GLYXIndexObjectKind glyxIndexObjectKind(const char* modality);

// One level of the cache: a list that owns the entries its pointers point
// at, and a current position, left on the entry the last search found or
// the last one appended, and on the end after a search that failed.
template <class T>
class GLYXIndexList : public FndList<T*>
{
public:
    typedef typename FndList<T*>::iterator iterator;

    GLYXIndexList() : currentPosition(this->end()) {}
    ~GLYXIndexList() override { clear(); }

    // Deletes every entry, from the first to the last; the position goes
    // to the end.
    void clear()
    {
        iterator it = this->begin();
        while (it != this->end()) {
            delete *it;
            it = this->erase(it);
        }
        currentPosition = this->end();
    }

    // The entry whose UID has exactly these bytes, made current; null (and
    // the position at the end) when there is none.
    T* find(const char* uid)
    {
        for (currentPosition = this->begin(); currentPosition != this->end(); ++currentPosition)
            if ((*currentPosition)->uid == uid)
                return *currentPosition;
        return nullptr;
    }

    // Links the entry at the end and makes it current; the list owns it
    // from then on.  False (and the entry deleted) when it cannot be linked.
    bool append(T* entry)
    {
        iterator at = this->insert(this->end(), entry);
        if (at.link == nullptr) {
            delete entry;
            return false;
        }
        currentPosition = at;
        return true;
    }

    // The current entry, null at the end.
    T* current() const { return currentPosition == this->end() ? nullptr : *currentPosition; }

private:
    GLYXIndexList(const GLYXIndexList&);
    GLYXIndexList& operator=(const GLYXIndexList&);

    iterator currentPosition;
};

// One indexed object; status is the record's instance status.
struct GLYXIndexInstance
{
    GLYXIndexInstance() : recordNumber(0), status(0), kind(IndexObject_image), recordInteger(0) {}

    FndString uid;  // SOP Instance UID
    int recordNumber;  // slot in the index file, from 0
    int status;
    GLYXIndexObjectKind kind;
    int recordInteger;
    FndString fileName;
};

class GLYXIndexInstanceList : public GLYXIndexList<GLYXIndexInstance>
{
};

struct GLYXIndexSeries
{
    GLYXIndexSeries() : status(1), kind(IndexObject_image) {}

    FndString uid;  // Series Instance UID
    int status;
    // The kind of the first instance that is not an image, else image.
    GLYXIndexObjectKind kind;
    GLYXIndexInstanceList instances;
};

class GLYXIndexSeriesList : public GLYXIndexList<GLYXIndexSeries>
{
};

struct GLYXIndexStudy
{
    GLYXIndexStudy() : status(1) {}

    FndString uid;  // Study Instance UID
    int status;
    GLYXIndexSeriesList series;
};

class GLYXIndexCache : public GLYXIndexList<GLYXIndexStudy>
{
};

// The status of a series from the statuses of its instances, and of a
// study from those of its series, in list order.  A series starts at 1: an
// instance of status 1 turns 0 into 2; one of status 0 or 2 makes it 0 when
// it is the first instance and otherwise turns 1 or 2 into 2; any other
// status changes nothing.  A study starts at 1: a series of status 0 makes
// it 0 when it is the first series and 2 otherwise; one of status 1 turns 0
// into 2; one of status 2 makes it 2.
int glyxSeriesStatus(const GLYXIndexInstanceList& instances);
int glyxStudyStatus(const GLYXIndexSeriesList& series);

#endif
