#ifndef NETWORK_NETLIST_H
#define NETWORK_NETLIST_H

#include "network/NetCondition.h"

// The network library's intrusive list of negotiation records: every element
// begins with a NetListNode, and the list never allocates or frees elements.
// A list has one cursor for walking it.

struct NetListNode
{
    NetListNode* next;
    NetListNode* prev;
};

struct NetList
{
    NetListNode* head;
    NetListNode* tail;
    NetListNode* current;
    Uint32 count;
};

const ConditionCode NetList_Normal = 0x10041;
const ConditionCode NetList_NotEmpty = 0x30042;

// A new empty list (null when memory is exhausted); freed by NetList_destroy.
NetList* NetList_create();
// Frees an empty list and clears *list; a list that still holds nodes is
// left alone with NetList_NotEmpty.
ConditionCode NetList_destroy(NetList** list);
ConditionCode NetList_enqueue(NetList** list, NetListNode* node);
// Detaches the head (null for an empty list); the cursor stays.
NetListNode* NetList_dequeue(NetList** list);
Uint32 NetList_count(NetList** list);
NetListNode* NetList_head(NetList** list);
// Moves the cursor on; null at the end, with the cursor left in place.
NetListNode* NetList_next(NetList** list);
// Makes node the cursor when it is linked into a list; null otherwise.
NetListNode* NetList_position(NetList** list, NetListNode* node);

#endif
