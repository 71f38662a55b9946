/*
 * Keeps borrowed object pointers bottom first, in the array inside the stack object at first and
 * in a heap array of twice the size each time the current one is full.
 */
#include "datamodel/DcmObjectStack.h"

#include <cstring>
#include <new>

DcmObjectStack::DcmObjectStack()
    : slots(inlineSlots), capacity(InlineDepth), count(0), inlineSlots()
{
}

DcmObjectStack::~DcmObjectStack()
{
    if (slots != inlineSlots)
        delete[] slots;
}

DcmObject* DcmObjectStack::push(DcmObject* obj)
{
    if (obj == nullptr)
        return obj;
    if (count == capacity) {
        // Doubling a larger capacity would overflow 32 bits, so the push is refused and the stack
        // stays as it was.
        if (capacity > 0x7FFFFFFFu)
            return nullptr;
        const Uint32 grown = capacity * 2;
        DcmObject** larger = new (std::nothrow) DcmObject*[grown];
        if (larger == nullptr)
            return nullptr;
        std::memcpy(larger, slots, static_cast<size_t>(count) * sizeof(DcmObject*));
        if (slots != inlineSlots)
            delete[] slots;
        slots = larger;
        capacity = grown;
    }
    slots[count++] = obj;
    return obj;
}

DcmObject* DcmObjectStack::pop()
{
    if (count == 0)
        return nullptr;
    return slots[--count];
}

DcmObject* DcmObjectStack::top() const
{
    return count == 0 ? nullptr : slots[count - 1];
}

DcmObject* DcmObjectStack::elem(Uint32 n) const
{
    // With three objects, n = 0 reads slots[2] and n = 2 reads slots[0].
    return n < count ? slots[count - 1 - n] : nullptr;
}

void DcmObjectStack::clear()
{
    count = 0;
}
