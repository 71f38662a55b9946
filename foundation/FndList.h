#ifndef FOUNDATION_FNDLIST_H
#define FOUNDATION_FNDLIST_H

#include <new>

#include "foundation/FndTypes.h"

// Doubly linked circular list through a sentinel link.  The untyped base does
// all linking and counting; each element type only adds the link that holds a
// copy of its value.  A list owns its links and their value copies, never
// what a pointer element points at.

class FndListLinkBase
{
public:
    FndListLinkBase() : next(nullptr), prev(nullptr), sentinel(0) {}
    virtual ~FndListLinkBase() {}

    FndListLinkBase* next;
    FndListLinkBase* prev;
    int sentinel;

private:
    FndListLinkBase(const FndListLinkBase&);
    FndListLinkBase& operator=(const FndListLinkBase&);
};

template <class T>
class FndListLink : public FndListLinkBase
{
public:
    explicit FndListLink(const T& v) : FndListLinkBase(), value(v) {}
    virtual ~FndListLink() {}

    T value;
};

class FndListBase
{
public:
    FndListBase();
    virtual ~FndListBase();

    // Links link in front of pos; a null pos or link changes nothing.
    FndListLinkBase* insertLink(FndListLinkBase* pos, FndListLinkBase* link);
    // Unlinks and deletes link; answers the link that followed it.  A null
    // link or the sentinel is left alone (answered as it is), since erasing
    // either would leave the list without its ring.
    FndListLinkBase* eraseLink(FndListLinkBase* link);
    void clear();

    Uint32 size() const { return count; }
    bool empty() const { return count == 0; }

protected:
    FndListLinkBase* sentinel;
    Uint32 count;

private:
    FndListBase(const FndListBase&);
    FndListBase& operator=(const FndListBase&);
};

template <class T>
class FndListIterator
{
public:
    FndListIterator() : link(nullptr) {}
    explicit FndListIterator(FndListLinkBase* l) : link(l) {}

    FndListIterator& operator++() { link = link->next; return *this; }
    FndListIterator operator++(int) { FndListIterator t(*this); link = link->next; return t; }
    FndListIterator& operator--() { link = link->prev; return *this; }
    FndListIterator operator--(int) { FndListIterator t(*this); link = link->prev; return t; }
    T& operator*() const { return static_cast<FndListLink<T>*>(link)->value; }
    T* operator->() const { return &static_cast<FndListLink<T>*>(link)->value; }
    bool operator==(const FndListIterator& o) const { return link == o.link; }
    bool operator!=(const FndListIterator& o) const { return link != o.link; }

    FndListLinkBase* link;
};

template <class T>
class FndList : public FndListBase
{
public:
    typedef FndListIterator<T> iterator;

    FndList() {}
    virtual ~FndList() {}

    iterator begin() const { return iterator(sentinel->next); }
    iterator end() const { return iterator(sentinel); }

    // On a failed allocation nothing is linked and the iterator holds null.
    iterator insert(iterator pos, const T& value)
    {
        FndListLink<T>* link = new (std::nothrow) FndListLink<T>(value);
        if (link == nullptr)
            return iterator(nullptr);
        if (insertLink(pos.link, link) == nullptr) {
            delete link;
            return iterator(nullptr);
        }
        return iterator(link);
    }

    void push_back(const T& value) { insert(end(), value); }
    iterator erase(iterator pos) { return iterator(eraseLink(pos.link)); }
};

#endif
