/*
 * Links caller-owned elements into a doubly linked list through the node at their start, adding at
 * the tail and taking from the head. Every call takes the address of the list pointer and accepts
 * a null at either level. To walk a list, set the cursor with NetList_position, then call
 * NetList_next until it answers null.
 */
#include "network/NetList.h"

#include <cstdlib>

namespace {

bool usable(NetList** list)
{
    return list != nullptr && *list != nullptr;
}

} // namespace

// Zeroed memory is already a valid empty list: no ends, no cursor, count 0.
NetList* NetList_create()
{
    return static_cast<NetList*>(std::calloc(1, sizeof(NetList)));
}

ConditionCode NetList_destroy(NetList** list)
{
    if (!usable(list))
        return NetList_Normal;
    if ((*list)->count != 0)
        return NetList_NotEmpty;
    std::free(*list);
    *list = nullptr;
    return NetList_Normal;
}

ConditionCode NetList_enqueue(NetList** list, NetListNode* node)
{
    if (!usable(list) || node == nullptr)
        return NetList_NotEmpty;
    NetList* l = *list;
    // The old links are overwritten, so a node may be in only one list at a time.
    node->next = nullptr;
    node->prev = l->tail;
    if (l->tail == nullptr)
        l->head = node;
    else
        l->tail->next = node;
    l->tail = node;
    l->count++;
    return NetList_Normal;
}

NetListNode* NetList_dequeue(NetList** list)
{
    if (!usable(list) || (*list)->head == nullptr)
        return nullptr;
    NetList* l = *list;
    NetListNode* node = l->head;
    l->head = node->next;
    if (l->head == nullptr)
        l->tail = nullptr;
    else
        l->head->prev = nullptr;
    // A cursor on the departing node is cleared, or NetList_next would go on from an element the
    // caller may already have freed. A cursor on another node stays valid.
    if (l->current == node)
        l->current = nullptr;
    node->next = nullptr;
    node->prev = nullptr;
    l->count--;
    return node;
}

Uint32 NetList_count(NetList** list)
{
    return usable(list) ? (*list)->count : 0;
}

NetListNode* NetList_head(NetList** list)
{
    return usable(list) ? (*list)->head : nullptr;
}

NetListNode* NetList_next(NetList** list)
{
    if (!usable(list))
        return nullptr;
    NetList* l = *list;
    if (l->head == nullptr) {
        l->count = 0;
        return nullptr;
    }
    // An unset cursor and one on the last node both give null. In the second case the cursor
    // stays, so a node enqueued later can still be reached.
    if (l->current == nullptr || l->current->next == nullptr)
        return nullptr;
    l->current = l->current->next;
    return l->current;
}

NetListNode* NetList_position(NetList** list, NetListNode* node)
{
    if (!usable(list) || node == nullptr || (*list)->head == nullptr)
        return nullptr;
    if (node->prev == nullptr || node->next == nullptr || node->prev->next == node) {
        (*list)->current = node;
        return node;
    }
    return nullptr;
}
