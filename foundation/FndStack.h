#ifndef FOUNDATION_FNDSTACK_H
#define FOUNDATION_FNDSTACK_H

#include <new>

#include "foundation/FndTypes.h"

// Small singly linked stack; its links are plain records.
struct FndStackLinkBase
{
    FndStackLinkBase* next;
};

class FndStackBase
{
public:
    FndStackBase() : top_(nullptr), count(0) {}
    virtual ~FndStackBase();

    Uint32 size() const { return count; }
    bool empty() const { return count == 0; }

protected:
    // The typed stack frees its links, since only it knows their values.
    FndStackLinkBase* top_;
    Uint32 count;

private:
    FndStackBase(const FndStackBase&);
    FndStackBase& operator=(const FndStackBase&);
};

template <class T>
class FndStack : public FndStackBase
{
    struct Link : FndStackLinkBase
    {
        explicit Link(const T& v) : value(v) { next = nullptr; }
        T value;
    };

public:
    FndStack() {}
    virtual ~FndStack()
    {
        while (top_ != nullptr)
            pop();
    }

    // Answers false when the link cannot be allocated.
    bool push(const T& value)
    {
        Link* link = new (std::nothrow) Link(value);
        if (link == nullptr)
            return false;
        link->next = top_;
        top_ = link;
        ++count;
        return true;
    }

    void pop()
    {
        if (top_ == nullptr)
            return;
        Link* old = static_cast<Link*>(top_);
        top_ = old->next;
        delete old;
        --count;
    }

    // Only valid on a stack that is not empty.
    T& top() const { return static_cast<Link*>(top_)->value; }
};

#endif
