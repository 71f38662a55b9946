#include "datamodel/DcmObjectList.h"

#include <new>

DcmObjectList::DcmObjectList()
    : firstNode(nullptr), lastNode(nullptr), currentNode(nullptr), count(0)
{
}

DcmObjectList::~DcmObjectList()
{
    DcmObjectListNode* node = firstNode;
    while (node != nullptr) {
        DcmObjectListNode* next = node->next;
        delete node;
        node = next;
    }
}

DcmObjectList::DcmObjectListNode* DcmObjectList::makeNode(DcmObject* obj)
{
    DcmObjectListNode* node = new (std::nothrow) DcmObjectListNode;
    if (node != nullptr) {
        node->next = nullptr;
        node->prev = nullptr;
        node->object = obj;
    }
    return node;
}

// where null: the list is empty and node becomes its only node.
void DcmObjectList::linkAfter(DcmObjectListNode* where, DcmObjectListNode* node)
{
    if (where == nullptr) {
        firstNode = lastNode = node;
    } else {
        node->prev = where;
        node->next = where->next;
        if (where->next != nullptr)
            where->next->prev = node;
        else
            lastNode = node;
        where->next = node;
    }
    currentNode = node;
    ++count;
}

void DcmObjectList::linkBefore(DcmObjectListNode* where, DcmObjectListNode* node)
{
    if (where == nullptr) {
        firstNode = lastNode = node;
    } else {
        node->next = where;
        node->prev = where->prev;
        if (where->prev != nullptr)
            where->prev->next = node;
        else
            firstNode = node;
        where->prev = node;
    }
    currentNode = node;
    ++count;
}

DcmObject* DcmObjectList::append(DcmObject* obj)
{
    if (obj == nullptr)
        return nullptr;
    DcmObjectListNode* node = makeNode(obj);
    if (node == nullptr)
        return nullptr;
    linkAfter(lastNode, node);
    return obj;
}

DcmObject* DcmObjectList::prepend(DcmObject* obj)
{
    if (obj == nullptr)
        return nullptr;
    DcmObjectListNode* node = makeNode(obj);
    if (node == nullptr)
        return nullptr;
    linkBefore(firstNode, node);
    return obj;
}

DcmObject* DcmObjectList::insert(DcmObject* obj, DcmListPosition pos)
{
    if (obj == nullptr)
        return nullptr;
    if (count == 0 || pos == LP_Last || currentNode == nullptr)
        return append(obj);
    if (pos == LP_First)
        return prepend(obj);
    DcmObjectListNode* node = makeNode(obj);
    if (node == nullptr)
        return nullptr;
    if (pos == LP_Previous)
        linkBefore(currentNode, node);
    else
        linkAfter(currentNode, node);
    return obj;
}

DcmObject* DcmObjectList::remove()
{
    if (currentNode == nullptr)
        return nullptr;
    DcmObjectListNode* node = currentNode;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        firstNode = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        lastNode = node->prev;
    currentNode = node->next;
    DcmObject* obj = node->object;
    delete node;
    --count;
    return obj;
}

DcmObject* DcmObjectList::seek(DcmListPosition pos)
{
    switch (pos) {
    case LP_First:
        currentNode = firstNode;
        break;
    case LP_Last:
        currentNode = lastNode;
        break;
    case LP_Previous:
        if (currentNode != nullptr)
            currentNode = currentNode->prev;
        break;
    case LP_Next:
        if (currentNode != nullptr)
            currentNode = currentNode->next;
        break;
    default:
        break;
    }
    return currentNode == nullptr ? nullptr : currentNode->object;
}

DcmObject* DcmObjectList::get(DcmListPosition pos)
{
    return seek(pos);
}

DcmObject* DcmObjectList::seekTo(Uint32 n)
{
    seek(LP_First);
    const Uint32 steps = n < count ? n : count;
    for (Uint32 i = 0; i < steps; ++i)
        seek(LP_Next);
    return currentNode == nullptr ? nullptr : currentNode->object;
}

bool dcmSeekObject(DcmObjectList& list, const DcmObject* object)
{
    if (object == nullptr)
        return false;
    if (list.get() == object)
        return true;
    for (DcmObject* o = list.seek(LP_First); o != nullptr; o = list.seek(LP_Next))
        if (o == object)
            return true;
    return false;
}

DcmObject* dcmObjectAfter(DcmObjectList& list, const DcmObject* object)
{
    if (object == nullptr)
        return list.seek(LP_First);
    if (!dcmSeekObject(list, object))
        return nullptr;
    return list.seek(LP_Next);
}
