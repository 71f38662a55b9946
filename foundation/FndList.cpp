/*
 * Links, unlinks and counts the elements of a ring closed by a sentinel. An empty list is the
 * sentinel pointing at itself, so inserting and erasing need no special case for either end.
 */
#include "foundation/FndList.h"

FndListBase::FndListBase() : sentinel(new FndListLinkBase()), count(0)
{
    sentinel->next = sentinel;
    sentinel->prev = sentinel;
    sentinel->sentinel = 1;
}

FndListBase::~FndListBase()
{
    // Must come before the sentinel is deleted, since clear() finds each first element through it.
    clear();
    delete sentinel;
}

FndListLinkBase* FndListBase::insertLink(FndListLinkBase* pos, FndListLinkBase* link)
{
    if (pos == nullptr || link == nullptr)
        return nullptr;
    link->next = pos;
    link->prev = pos->prev;
    pos->prev->next = link;
    pos->prev = link;
    ++count;
    return link;
}

FndListLinkBase* FndListBase::eraseLink(FndListLinkBase* link)
{
    if (link == nullptr || link->sentinel != 0)
        return link;
    FndListLinkBase* following = link->next;
    following->prev = link->prev;
    link->prev->next = following;
    delete link;
    --count;
    return following;
}

void FndListBase::clear()
{
    while (count > 0)
        eraseLink(sentinel->next);
}
