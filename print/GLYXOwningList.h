#ifndef PRINT_GLYXOWNINGLIST_H
#define PRINT_GLYXOWNINGLIST_H

#include <iostream>
#include <map>
#include <new>
#include <string>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "foundation/FndList.h"
#include "foundation/FndTypes.h"
#include "print/GLYXLoadReason.h"

// The lists of the print library (presentation LUTs, image boxes,
// annotation boxes): a list of pointers that owns what they point at.
template <class T>
class GLYXOwningList : public FndList<T*>
{
public:
    typedef typename FndList<T*>::iterator iterator;

    GLYXOwningList() : logStream(&std::cerr) {}
    ~GLYXOwningList() override { clear(); }

    // Deletes every element and its link, from the first to the last.
    void clear()
    {
        reason.clear();
        iterator it = this->begin();
        while (it != this->end()) {
            delete *it;
            it = this->erase(it);
        }
    }

    // The n-th element from 0 in list order, or null when the list holds n
    // elements or fewer.
    T* elementAt(Uint32 n) const
    {
        if (n >= this->size())
            return nullptr;
        iterator it = this->begin();
        while (n-- > 0)
            ++it;
        return *it;
    }

    // The log stream the list and the elements it reads carry (not owned).
    std::ostream* getLogStream() const { return logStream; }

    // Why the last reading failed: the first failing item's reason, placed
    // in its item; empty after a reading that went well.
    const GLYXLoadReason& loadReason() const { return reason; }

protected:
    // A null stream is ignored; otherwise the list and every element it
    // holds take it.  The lists that may change their stream make it public.
    void setLogStream(std::ostream* stream)
    {
        if (stream == nullptr)
            return;
        logStream = stream;
        for (iterator it = this->begin(); it != this->end(); ++it)
            (*it)->setLogStream(stream);
    }

    // Reads one element per item of the sequence and appends each one made,
    // whatever its reading gave: each element takes the list's log stream,
    // then read(element, item) gives the item's condition.  An element that
    // cannot be made (or linked) counts as DC_MemoryExhausted for its item.
    // The result is the first failing item's condition, DC_Normal when all
    // were read; the reason is the one of that item (each element keeps
    // its own as loadReason()).
    template <class Read>
    DcmCondition appendFromItems(DcmSequenceOfItems& sequence, Read read)
    {
        reason.clear();
        DcmCondition result = DC_Normal;
        const Uint32 count = sequence.getItemCount();
        for (Uint32 i = 0; i < count; ++i) {
            DcmCondition itemResult = DC_MemoryExhausted;
            GLYXLoadReason itemReason;
            T* element = new (std::nothrow) T();
            DcmItem* item = sequence.getItem(i);
            if (element != nullptr && item != nullptr) {
                element->setLogStream(logStream);
                itemResult = read(*element, *item);
                itemReason = element->loadReason();
            }
            if (element != nullptr && this->insert(this->end(), element).link == nullptr) {
                delete element;
                itemResult = DC_MemoryExhausted;
            }
            if (itemResult == DC_MemoryExhausted)
                itemReason.note("out of memory");
            if (result == DC_Normal && itemResult != DC_Normal) {
                result = itemResult;
                reason.note(GLYXLoadReason::itemPlace(sequence.getTag().getTagId(), i + 1), itemReason);
            }
        }
        return result;
    }

    // Notes a rule the list as a whole breaks (after its items were read).
    GLYXLoadReason& listReason() { return reason; }

    // For boxes of a film (elements with position()): DC_IllegalCall when
    // two hold the same position, read from positionTag of the items of
    // sequence, DC_Normal otherwise.
    DcmCondition checkDistinctPositions(const DcmTagId& sequence, const DcmTagId& positionTag)
    {
        std::map<Uint16, Uint32> firstOfPosition;
        Uint32 n = 1;
        for (iterator it = this->begin(); it != this->end(); ++it, ++n) {
            const Uint16 position = (*it)->position();
            const auto seen = firstOfPosition.emplace(position, n);
            if (!seen.second) {
                reason.note(GLYXLoadReason::itemPlace(sequence, n) + ": " + GLYXLoadReason::attributeName(positionTag) +
                            " " + std::to_string(position) + " is the position of item " +
                            std::to_string(seen.first->second) + " too");
                return DC_IllegalCall;
            }
        }
        return DC_Normal;
    }

private:
    std::ostream* logStream;
    GLYXLoadReason reason;

    GLYXOwningList(const GLYXOwningList&);
    GLYXOwningList& operator=(const GLYXOwningList&);
};

#endif
