#include "datamodel/DcmObjectList.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "datamodel/DcmObject.h"
#include "datamodel/DcmObjectPool.h"

namespace {

// The first array of a list; arrays then grow by half, which fits the
// handful of elements of an item closely and still appends in constant
// time on average to a sequence of many items.
const Uint32 FirstCapacity = 6;

} // namespace

DcmObjectList::DcmObjectList()
    : slots(nullptr), capacity(0), head(0), count(0), current(NoCurrent)
{
}

DcmObjectList::~DcmObjectList()
{
    dcmPoolRelease(slots, static_cast<size_t>(capacity) * sizeof(DcmObject*));
}

bool DcmObjectList::insertAt(Uint32 index, DcmObject* obj)
{
    if (count == 0xFFFFFFFEu)
        return false;
    if (index == 0 && head > 0) {
        --head;
    } else if (head + count < capacity) {
        // Room at the end: the objects from index on move one up.
        DcmObject** at = slots + head + index;
        std::memmove(at + 1, at, static_cast<size_t>(count - index) * sizeof(DcmObject*));
    } else if (head > 0) {
        // Room at the start only: the objects before index move one down.
        std::memmove(slots + head - 1, slots + head, static_cast<size_t>(index) * sizeof(DcmObject*));
        --head;
    } else {
        std::uint64_t grown = capacity < FirstCapacity ? FirstCapacity : capacity + capacity / 2;
        if (grown > 0xFFFFFFFFu)
            grown = 0xFFFFFFFFu;
        DcmObject** larger =
            static_cast<DcmObject**>(dcmPoolAllocate(static_cast<size_t>(grown) * sizeof(DcmObject*)));
        if (larger == nullptr)
            return false;
        if (index > 0)
            std::memcpy(larger, slots + head, static_cast<size_t>(index) * sizeof(DcmObject*));
        if (index < count)
            std::memcpy(larger + index + 1, slots + head + index,
                        static_cast<size_t>(count - index) * sizeof(DcmObject*));
        dcmPoolRelease(slots, static_cast<size_t>(capacity) * sizeof(DcmObject*));
        slots = larger;
        capacity = static_cast<Uint32>(grown);
        head = 0;
    }
    slots[head + index] = obj;
    ++count;
    current = index;
    return true;
}

DcmObject* DcmObjectList::appendGrowing(DcmObject* obj)
{
    if (obj == nullptr || !insertAt(count, obj))
        return nullptr;
    return obj;
}

DcmObject* DcmObjectList::prepend(DcmObject* obj)
{
    if (obj == nullptr || !insertAt(0, obj))
        return nullptr;
    return obj;
}

DcmObject* DcmObjectList::insert(DcmObject* obj, DcmListPosition pos)
{
    if (obj == nullptr)
        return nullptr;
    if (count == 0 || pos == LP_Last || current == NoCurrent)
        return append(obj);
    if (pos == LP_First)
        return prepend(obj);
    const Uint32 index = (pos == LP_Previous) ? current : current + 1;
    return insertAt(index, obj) ? obj : nullptr;
}

DcmObject* DcmObjectList::remove()
{
    if (current == NoCurrent)
        return nullptr;
    const Uint32 index = current;
    DcmObject* obj = slots[head + index];
    if (index == 0) {
        ++head;
    } else if (index + 1 < count) {
        // The shorter side moves into the gap.
        if (index < count / 2) {
            std::memmove(slots + head + 1, slots + head, static_cast<size_t>(index) * sizeof(DcmObject*));
            ++head;
        } else {
            DcmObject** at = slots + head + index;
            std::memmove(at, at + 1, static_cast<size_t>(count - index - 1) * sizeof(DcmObject*));
        }
    }
    --count;
    if (count == 0)
        head = 0;
    current = (index < count) ? index : NoCurrent;
    return obj;
}

void DcmObjectList::deleteAll()
{
    // Each object is taken off the front before it is deleted, so that
    // the list holds only objects still alive while a destructor runs.
    while (count > 0) {
        DcmObject* obj = slots[head];
        ++head;
        --count;
        current = NoCurrent;
        delete obj;
    }
    head = 0;
    current = NoCurrent;
}

bool dcmSeekObjectFromFirst(DcmObjectList& list, const DcmObject* object)
{
    for (DcmObject* o = list.seek(LP_First); o != nullptr; o = list.seek(LP_Next))
        if (o == object)
            return true;
    return false;
}
