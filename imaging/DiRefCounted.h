#ifndef IMAGING_DIREFCOUNTED_H
#define IMAGING_DIREFCOUNTED_H

#include "foundation/FndTypes.h"

// The reference-counted base of documents, modality transformations, lookup
// tables and overlay sets.  The creator holds the first reference; every
// further holder adds one and each holder lets go of its own.  The count is
// a plain integer: the image library runs on one thread.
class DiRefCounted
{
public:
    DiRefCounted() : referenceCount(1) {}
    virtual ~DiRefCounted() {}

    // A further holder keeps the object.
    void addReference() { ++referenceCount; }
    // A holder lets go; the last one deletes the object.  Out of line: a
    // derived class with this as its second base is deleted through its
    // virtual destructor, which an inlined "delete this" hides from the
    // compiler's checks.
    void removeReference();
    Sint32 getReferenceCount() const { return referenceCount; }

    // Lets go of the reference that pointer holds (null is ignored) and
    // clears the pointer.
    template <typename T>
    static void release(T*& pointer)
    {
        if (pointer != nullptr)
            pointer->removeReference();
        pointer = nullptr;
    }

private:
    DiRefCounted(const DiRefCounted&);
    DiRefCounted& operator=(const DiRefCounted&);

    Sint32 referenceCount;
};

#endif
