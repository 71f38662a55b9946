#include "datamodel/DcmObjectStack.h"

#include <new>

DcmObjectStack::DcmObjectStack()
    : topNode(nullptr), count(0)
{
}

DcmObjectStack::~DcmObjectStack()
{
    clear();
}

DcmObject* DcmObjectStack::push(DcmObject* obj)
{
    if (obj == nullptr)
        return obj;
    DcmObjectStackNode* node = new (std::nothrow) DcmObjectStackNode;
    if (node == nullptr)
        return nullptr;
    node->object = obj;
    node->next = topNode;
    topNode = node;
    ++count;
    return obj;
}

DcmObject* DcmObjectStack::pop()
{
    if (topNode == nullptr)
        return nullptr;
    DcmObjectStackNode* node = topNode;
    DcmObject* obj = node->object;
    topNode = node->next;
    delete node;
    --count;
    return obj;
}

DcmObject* DcmObjectStack::top() const
{
    return topNode == nullptr ? nullptr : topNode->object;
}

DcmObject* DcmObjectStack::elem(Uint32 n) const
{
    DcmObjectStackNode* node = topNode;
    for (Uint32 i = 0; node != nullptr && i < n; ++i)
        node = node->next;
    return node == nullptr ? nullptr : node->object;
}

void DcmObjectStack::clear()
{
    while (topNode != nullptr)
        pop();
}
