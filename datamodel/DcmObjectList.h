#ifndef DATAMODEL_DCMOBJECTLIST_H
#define DATAMODEL_DCMOBJECTLIST_H

#include "foundation/FndTypes.h"

class DcmObject;

enum DcmListPosition : int
{
    LP_Current = 0,
    LP_First = 1,
    LP_Last = 2,
    LP_Previous = 3,
    LP_Next = 4
};

// The children of a container, with a current position at which the
// incremental readers and writers resume.  The list does not own the
// objects: its containers delete them.
//
// The objects lie in one array in list order, with room kept at its end
// (and, after removals from the front, at its start), so that walking the
// list touches no memory of its own per child and appending or removing the
// first child costs no move.
class DcmObjectList
{
public:
    DcmObjectList();
    ~DcmObjectList();

    // Every operation that adds makes the new node current; a null object is
    // refused (nothing changes, null is answered).
    DcmObject* append(DcmObject* obj)
    {
        if (obj != nullptr && head + count < capacity) {
            slots[head + count] = obj;
            current = count++;
            return obj;
        }
        return appendGrowing(obj);
    }
    DcmObject* prepend(DcmObject* obj);
    // LP_Last appends, LP_First prepends, LP_Previous goes before the
    // current node, any other position after it; without a current node the
    // object is appended.
    DcmObject* insert(DcmObject* obj, DcmListPosition pos = LP_Next);
    // Unlinks the current node and answers its object; the node after it
    // becomes current.
    DcmObject* remove();
    // Deletes every object, first to last, and empties the list: what
    // removing and deleting the first one until none is left does.
    void deleteAll();
    DcmObject* get(DcmListPosition pos = LP_Current) { return seek(pos); }
    DcmObject* seek(DcmListPosition pos = LP_Current)
    {
        switch (pos) {
        case LP_First:
            current = (count == 0) ? NoCurrent : 0;
            break;
        case LP_Last:
            current = (count == 0) ? NoCurrent : count - 1;
            break;
        case LP_Previous:
            if (current != NoCurrent)
                current = (current == 0) ? NoCurrent : current - 1;
            break;
        case LP_Next:
            if (current != NoCurrent)
                current = (current + 1 < count) ? current + 1 : NoCurrent;
            break;
        default:
            break;
        }
        return currentObject();
    }
    // The n-th object (0 is the first); n at or beyond the count answers
    // null and leaves no current node.
    DcmObject* seekTo(Uint32 n)
    {
        current = (n < count) ? n : NoCurrent;
        return currentObject();
    }

    Uint32 card() const { return count; }
    bool empty() const { return count == 0; }

private:
    DcmObjectList(const DcmObjectList&);
    DcmObjectList& operator=(const DcmObjectList&);

    // The index of no current node.
    static const Uint32 NoCurrent = 0xFFFFFFFFu;

    // Puts obj at index (0 to count) and makes it current; false when no
    // room can be had.
    bool insertAt(Uint32 index, DcmObject* obj);
    // append when the array is full (or obj null).
    DcmObject* appendGrowing(DcmObject* obj);
    DcmObject* currentObject() const { return current == NoCurrent ? nullptr : slots[head + current]; }

    DcmObject** slots;
    Uint32 capacity;
    // The first object is slots[head]; current counts from there.
    Uint32 head;
    Uint32 count;
    Uint32 current;
};

// Makes object the list's current node; false when it is null or not in
// the list.  The containers find a child again this way after a walk of
// their own list moved the current node.
bool dcmSeekObjectFromFirst(DcmObjectList& list, const DcmObject* object);
inline bool dcmSeekObject(DcmObjectList& list, const DcmObject* object)
{
    if (object == nullptr)
        return false;
    // A walk asks for the child after the one it was just given, which is
    // the current node.
    return list.get() == object || dcmSeekObjectFromFirst(list, object);
}

// The object after object in the list (the first one for null), which then
// is the current node; null after the last one or when object is not in
// the list.
inline DcmObject* dcmObjectAfter(DcmObjectList& list, const DcmObject* object)
{
    if (object == nullptr)
        return list.seek(LP_First);
    if (!dcmSeekObject(list, object))
        return nullptr;
    return list.seek(LP_Next);
}

#endif
