/*
 * Creates, checks and frees the upper layer's records: association keys, presentation context
 * lists and extended negotiation items. An association key and its P-DATA buffer form a single
 * block, made by makeAssociationKey and released by destroyAssociationKey. The check functions
 * recognise a key by the text tag at its start. The list functions free from the inside out, and
 * DUL_FreeServiceParameterLists applies them to the four lists of the parameters without freeing
 * the parameters themselves.
 */
#include "network/DulRecords.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "network/DulCondition.h"
#include "network/DulTransport.h"

DUL_ExtNegItem* DUL_MakeExtNegItem(const char* sopClassUID, const Uint8* info, Uint16 infoLength)
{
    // Made with new because sopClassUID needs its constructor run; the nothrow form turns a failed
    // allocation of the item into a null result.
    DUL_ExtNegItem* item = new (std::nothrow) DUL_ExtNegItem();
    if (item == nullptr)
        return nullptr;
    item->type = 0x56;
    item->reserved = 0;
    item->sopClassUID = sopClassUID != nullptr ? sopClassUID : "";
    item->uidLength = static_cast<Uint16>(item->sopClassUID.length());
    item->applicationInfo = nullptr;
    item->applicationInfoLength = 0;
    // The bytes are copied, so the caller keeps its own buffer. A null info or a length of 0 gives
    // an item without application information.
    if (infoLength > 0 && info != nullptr) {
        item->applicationInfo = static_cast<Uint8*>(std::malloc(infoLength));
        if (item->applicationInfo == nullptr) {
            delete item;
            return nullptr;
        }
        std::memcpy(item->applicationInfo, info, infoLength);
        item->applicationInfoLength = infoLength;
    }
    // The extra 2 is the UID length field, which lies inside the item. A UID of 17 characters with
    // 4 bytes of information gives 23.
    item->itemLength = static_cast<Uint16>(item->uidLength + item->applicationInfoLength + 2);
    return item;
}

void DUL_FreeExtNegItem(DUL_ExtNegItem* item)
{
    if (item == nullptr)
        return;
    // The information came from malloc and the item from new, so each goes back its own way, the
    // inner block first while its pointer can still be read.
    std::free(item->applicationInfo);
    delete item;
}

void DUL_FreeExtNegList(DUL_ExtNegList** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    // Entries may be null, as DUL_FreeServiceParameterLists leaves them for shared items;
    // DUL_FreeExtNegItem skips those.
    for (DUL_ExtNegList::iterator i = (*list)->begin(); i != (*list)->end(); ++i)
        DUL_FreeExtNegItem(*i);
    delete *list;
    *list = nullptr;
}

void DUL_FreePresentationCtxList(NetList** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    NetListNode* n;
    while ((n = NetList_dequeue(list)) != nullptr) {
        // The cast works because the list node is the first member of the context, so both have
        // the same address.
        DUL_PresentationCtx* ctx = reinterpret_cast<DUL_PresentationCtx*>(n);
        if (ctx->proposedTransferSyntaxes != nullptr) {
            NetListNode* t;
            while ((t = NetList_dequeue(&ctx->proposedTransferSyntaxes)) != nullptr)
                std::free(t);
            NetList_destroy(&ctx->proposedTransferSyntaxes);
        }
        std::free(ctx);
    }
    NetList_destroy(list);
}

void DUL_FreeServiceParameterLists(DUL_ServiceParameters* params)
{
    if (params == nullptr)
        return;
    // Each context list is freed whole, with no search for shared nodes as for the items below, so
    // the two must not have contexts in common.
    DUL_FreePresentationCtxList(&params->requestedPresentationContexts);
    DUL_FreePresentationCtxList(&params->acceptedPresentationContexts);
    // An acceptor may answer with the very items it was offered; free each
    // shared item once.
    if (params->requestedExtNegList != nullptr && params->acceptedExtNegList != nullptr) {
        for (DUL_ExtNegList::iterator a = params->acceptedExtNegList->begin();
             a != params->acceptedExtNegList->end(); ++a) {
            for (DUL_ExtNegList::iterator r = params->requestedExtNegList->begin();
                 r != params->requestedExtNegList->end(); ++r) {
                // Items are compared by address, not by UID. With A and B requested and B and C
                // accepted, B becomes null in the accepted list; A and B are then freed with the
                // first list and C with the second.
                if (*r == *a)
                    *a = nullptr;
            }
        }
    }
    DUL_FreeExtNegList(&params->requestedExtNegList);
    DUL_FreeExtNegList(&params->acceptedExtNegList);
}

void dulCopyText(char* destination, const char* source, Uint32 size)
{
    if (destination == nullptr || size == 0)
        return;
    if (source == nullptr) {
        destination[0] = '\0';
        return;
    }
    Uint32 n = 0;
    // Writing the test as n + 1 keeps one place for the NUL: with size 4, "ABCDE" is cut to "ABC".
    // A size of 1 copies nothing and leaves an empty text.
    while (n + 1 < size && source[n] != '\0') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
}

ConditionCode checkNetworkKey(DUL_NetworkKey** key, const char* caller)
{
    if (key == nullptr || *key == nullptr)
        return PushCondition(DUL_NullKey, DUL_NullKey_Text, caller);
    if (std::strncmp((*key)->keyTag, DUL_KEY_NETWORK, DUL_KEY_TAG_SIZE) != 0)
        return PushCondition(DUL_IllegalKey, DUL_IllegalKey_Text, caller);
    return DUL_Normal;
}

ConditionCode checkAssociationKey(DUL_AssociationKey** key, const char* caller)
{
    if (key == nullptr || *key == nullptr)
        return PushCondition(DUL_NullKey, DUL_NullKey_Text, caller);
    // Both kinds of key begin with a tag of the same size, so a network key passed here by mistake
    // is refused with DUL_IllegalKey.
    if (std::strncmp((*key)->keyTag, DUL_KEY_ASSOCIATION, DUL_KEY_TAG_SIZE) != 0)
        return PushCondition(DUL_IllegalKey, DUL_IllegalKey_Text, caller);
    return DUL_Normal;
}

ConditionCode makeAssociationKey(DUL_NetworkKey* network, const char* peerHostName,
                                 Uint32 ownMaxPDU, DUL_AssociationKey** key)
{
    if (key == nullptr || network == nullptr)
        return PushCondition(DUL_KeyCreateFailed, DUL_KeyCreateFailed_Text);
    *key = nullptr;
    const size_t bufferSize = static_cast<size_t>(ownMaxPDU) + DUL_PDATA_BUFFER_MARGIN;
    // calloc zeroes the block, which gives the fields not set below, such as peerMaxPDU and
    // currentPDV, a defined start.
    DUL_AssociationKey* k =
        static_cast<DUL_AssociationKey*>(std::calloc(1, sizeof(DUL_AssociationKey) + bufferSize));
    if (k == nullptr)
        return PushCondition(DUL_KeyCreateFailed, DUL_KeyCreateFailed_Text);
    dulCopyText(k->keyTag, DUL_KEY_ASSOCIATION, sizeof k->keyTag);
    dulCopyText(k->networkType, network->networkType, sizeof k->networkType);
    dulCopyText(k->peerHostName, peerHostName, sizeof k->peerHostName);
    k->roleBits = network->roleBits;
    k->established = 0;
    k->state = network->initialState;
    k->transportState = 0;
    k->timeout = network->timeout;
    k->timerStart = 0;
    k->waitDeadline = 0;
    k->ownMaxPDU = ownMaxPDU;
    // Zero would be a valid socket descriptor, so the closed state has to be set explicitly.
    k->socket = -1;
    k->headState = DUL_HEAD_NONE;
    k->pdvCount = 0;
    // The zero from calloc would count as a current PDV, and nextPDVOfBody would hand out an empty
    // record before any body had arrived.
    k->pdvIndex = -1;
    k->pdvItem = nullptr;
    k->pdataLength = 0;
    // The buffer begins right behind the structure in the same block, so it must never be freed or
    // reallocated by itself.
    k->pdataBuffer = reinterpret_cast<Uint8*>(k + 1);
    *key = k;
    return DUL_Normal;
}

void destroyAssociationKey(DUL_AssociationKey** key)
{
    if (key == nullptr || *key == nullptr)
        return;
    // Must come before the free, since the socket to close is stored in the key.
    shutTransport(*key);
    std::memset((*key)->keyTag, 0, sizeof (*key)->keyTag);
    // Takes the P-DATA buffer with it, so data pointers obtained from nextPDVOfBody end here as
    // well.
    std::free(*key);
    *key = nullptr;
}
