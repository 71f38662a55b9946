#ifndef DATAMODEL_DCMOBJECTSTACK_H
#define DATAMODEL_DCMOBJECTSTACK_H

#include "foundation/FndTypes.h"

class DcmObject;

// The path from a searched container down to a found object: the bottom is
// the outermost object, the top the innermost.  Holds no ownership.
class DcmObjectStack
{
public:
    DcmObjectStack();
    ~DcmObjectStack();

    // A null object is ignored; answers obj.
    DcmObject* push(DcmObject* obj);
    // Removes and answers the top object, null when empty.
    DcmObject* pop();
    DcmObject* top() const;
    // The n-th object from the top (0 is the top), null beyond the bottom.
    DcmObject* elem(Uint32 n) const;
    bool empty() const { return count == 0; }
    Uint32 card() const { return count; }
    void clear();

private:
    DcmObjectStack(const DcmObjectStack&);
    DcmObjectStack& operator=(const DcmObjectStack&);

    // A search pushes and pops every object it passes: the path lies in an
    // array, in the stack object itself while it is short.
    static const Uint32 InlineDepth = 8;

    DcmObject** slots; // bottom first
    Uint32 capacity;
    Uint32 count;
    DcmObject* inlineSlots[InlineDepth];
};

#endif
