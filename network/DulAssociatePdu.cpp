/*
 * Converts A-ASSOCIATE-RQ and -AC PDUs between service parameters, a tree of items in memory and
 * wire bytes. To send, constructAssociatePDU builds the tree and sums the lengths, then
 * serializeAssociatePDU writes it and checks the bytes written against that sum. To receive,
 * parseAssociate fills the same kind of tree from the bytes, and the translate functions turn its
 * contexts into DUL_PresentationCtx lists, with roles looked up in the separate role list. The
 * tree is released with freeAssociatePDULists, whose flag tells a parsed tree, which owns its
 * extended negotiation items, from a built one, which borrows them from the parameters.
 */
#include "network/DulAssociatePdu.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "network/DulCondition.h"
#include "network/NetByteOrder.h"

namespace {

// One switch for the whole process, not for one association. Non-zero makes buildAssociateBody
// print a line to standard output for a PDU it builds.
int constructDebug = 0;

// Counts characters without the terminating null, so an array filled up to this limit needs 65
// places.
const Uint32 TEXT_FIELD_LENGTH = 64;
// Tighter than the 64 characters a text item takes, so both the building and the reading side
// check it separately for version names.
const Uint32 VERSION_NAME_LENGTH = 16;
const Uint32 AE_TITLE_LENGTH = 16;

// Zeroing is relied on later: a null list means nothing to free and an itemLength of 0 means an
// absent item to the serializer. No constructor runs, so T must be a plain struct, and the memory
// goes back through std::free, not delete.
template <class T>
T* allocateZeroed()
{
    return static_cast<T*>(std::calloc(1, sizeof(T)));
}

ConditionCode mallocFailed(const char* routine, size_t size)
{
    return PushCondition(DUL_MallocFailed, DUL_MallocFailed_Text, routine, static_cast<int>(size));
}

ConditionCode illFormed(Uint8 pduType)
{
    return PushCondition(DUL_IllFormedPDU, DUL_IllFormedPDU_Text, static_cast<unsigned>(pduType));
}

// Counts no further than limit + 1, so a result above limit means "too long" without running
// through the whole text. With limit 16, a text of 40 characters gives 17 after reading 17 of
// them. Null counts as empty, which lets callers refuse both with one test for n < 1.
Uint32 boundedLength(const char* text, Uint32 limit)
{
    if (text == nullptr)
        return 0;
    Uint32 n = 0;
    while (n <= limit && text[n] != '\0')
        ++n;
    return n;
}

// Correct only while node is the first member of T and the list really holds records of type T;
// nothing checks either at run time. The free loops that pass a node straight to std::free depend
// on the same layout.
template <class T>
T* nodeAs(NetListNode* node)
{
    return reinterpret_cast<T*>(node);
}

// Queues a zeroed item on the list, which owns it from then on; routine
// names the caller in the condition of a failure.
template <class T>
ConditionCode enqueueZeroed(NetList** list, const char* routine, T** item)
{
    T* made = allocateZeroed<T>();
    if (made == nullptr)
        return mallocFailed(routine, sizeof(T));
    // Until the list has taken the record nobody else knows of it, so a failed enqueue frees it
    // here. *item is set only on success.
    if (NetList_enqueue(list, &made->node) != NetList_Normal) {
        std::free(made);
        return PushCondition(DUL_ListError, DUL_ListError_Text, routine);
    }
    *item = made;
    return DUL_Normal;
}

// ---- building ------------------------------------------------------------

ConditionCode checkTitle(const char* title, const char* what, char* destination)
{
    // A title must have 1 to 16 characters. It is stored without padding, as writeTitle adds the
    // blanks on the wire, and destination needs 17 places.
    const Uint32 n = boundedLength(title, AE_TITLE_LENGTH);
    if (n < 1 || n > AE_TITLE_LENGTH)
        return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text, what);
    std::memcpy(destination, title, n);
    destination[n] = '\0';
    return DUL_Normal;
}

// The item is queued before its text is checked. If makeTextItem refuses the text, the zeroed item
// stays on the list and is freed with the rest of the PDU, so callers just return the condition.
ConditionCode addTextSubItem(NetList** list, const char* text, Uint8 type, const char* routine,
                             Uint32* length)
{
    DUL_TextItem* item = nullptr;
    const ConditionCode cond = enqueueZeroed(list, routine, &item);
    if (cond != DUL_Normal)
        return cond;
    return makeTextItem(text, type, item, length);
}

// A presentation context item queued on the PDU, with an empty list for its
// transfer syntaxes.
ConditionCode enqueueContextItem(DUL_AssociatePdu* pdu, Uint8 type, Uint8 presentationContextID, Uint8 result,
                                 DUL_PresentationContextItem** item)
{
    // Queueing comes first so that the PDU owns the item whatever fails afterwards. Even an item
    // whose transfer syntax list could not be created is then released by freeParsedContextList,
    // which accepts a null list.
    const ConditionCode cond = enqueueZeroed(&pdu->presentationContexts, "constructAssociatePDU", item);
    if (cond != DUL_Normal)
        return cond;
    (*item)->type = type;
    (*item)->presentationContextID = presentationContextID;
    (*item)->result = result;
    (*item)->transferSyntaxes = NetList_create();
    if ((*item)->transferSyntaxes == nullptr)
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, "constructPresentationContext");
    return DUL_Normal;
}

// Builds one item for each requested context and adds its size to pdu->length. An abstract syntax
// of 17 characters makes n30 21 and itemLength 4 + 21 = 25; one transfer syntax of 17 characters
// brings it to 46, and the PDU grows by 50 because the item's own 4-byte header is counted there
// but not in itemLength.
ConditionCode constructRequestedContexts(DUL_ServiceParameters* params, DUL_AssociatePdu* pdu)
{
    // A missing list is no error at this stage; serializeAssociatePDU is what refuses a PDU
    // without contexts.
    if (params->requestedPresentationContexts == nullptr)
        return DUL_Normal;
    for (NetListNode* n = params->requestedPresentationContexts->head; n != nullptr; n = n->next) {
        const DUL_PresentationCtx* ctx = nodeAs<DUL_PresentationCtx>(n);
        DUL_PresentationContextItem* item = nullptr;
        // The result is reserved in a request, whatever the record holds.
        ConditionCode cond =
            enqueueContextItem(pdu, DUL_TYPE_PRESENTATION_CONTEXT_RQ, ctx->presentationContextID, 0, &item);
        if (cond != DUL_Normal)
            return cond;
        Uint32 n30 = 0;
        cond = makeTextItem(ctx->abstractSyntax, DUL_TYPE_ABSTRACT_SYNTAX, &item->abstractSyntax, &n30);
        if (cond != DUL_Normal)
            return cond;
        Uint32 itemLength = 4 + n30;
        // A proposed context needs at least one transfer syntax. Refusing it here stops the build
        // before serialization, where the same rule is tested again.
        NetList* proposed = ctx->proposedTransferSyntaxes;
        if (proposed == nullptr || proposed->head == nullptr)
            return PushCondition(DUL_ListError, DUL_ListError_Text, "constructPresentationContext");
        for (NetListNode* t = proposed->head; t != nullptr; t = t->next) {
            Uint32 n40 = 0;
            cond = addTextSubItem(&item->transferSyntaxes, nodeAs<DUL_TransferSyntaxNode>(t)->transferSyntax,
                                  DUL_TYPE_TRANSFER_SYNTAX, "constructPresentationContext", &n40);
            if (cond != DUL_Normal)
                return cond;
            itemLength += n40;
        }
        // The sum is kept in 32 bits because many transfer syntaxes can exceed the 16-bit length
        // field; the test must come before the cast, which would silently drop the upper bits.
        if (itemLength > 0xFFFF)
            return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text,
                                 "Presentation Context");
        item->itemLength = static_cast<Uint16>(itemLength);
        pdu->length += itemLength + 4;
    }
    return DUL_Normal;
}

// An answer item carries the ID, the result and one transfer syntax, but no abstract syntax; the
// requestor finds that again by the ID. The transfer syntax is needed for refused contexts too,
// since makeTextItem turns down an empty text and the whole build then fails.
ConditionCode constructAcceptedContexts(DUL_ServiceParameters* params, DUL_AssociatePdu* pdu)
{
    if (params->acceptedPresentationContexts == nullptr)
        return DUL_Normal;
    for (NetListNode* n = params->acceptedPresentationContexts->head; n != nullptr; n = n->next) {
        const DUL_PresentationCtx* ctx = nodeAs<DUL_PresentationCtx>(n);
        DUL_PresentationContextItem* item = nullptr;
        ConditionCode cond = enqueueContextItem(pdu, DUL_TYPE_PRESENTATION_CONTEXT_AC, ctx->presentationContextID,
                                                ctx->result, &item);
        if (cond != DUL_Normal)
            return cond;
        Uint32 n40 = 0;
        cond = addTextSubItem(&item->transferSyntaxes, ctx->acceptedTransferSyntax, DUL_TYPE_TRANSFER_SYNTAX,
                              "constructPresentationContext", &n40);
        if (cond != DUL_Normal)
            return cond;
        // No range test is needed: the text has at most 64 characters, so the item length is at
        // most 4 + 68 = 72.
        item->itemLength = static_cast<Uint16>(4 + n40);
        pdu->length += item->itemLength + 4;
    }
    return DUL_Normal;
}

// Turns the role number of a context into the two role bytes: 1 gives SCU 1 and SCP 0, 2 gives 0
// and 1, 3 gives 1 and 1. Any other number queues no item, so the peer sees no role selection for
// that context. A request uses the proposed role, an answer the accepted one.
ConditionCode constructSCUSCPRoles(NetList* contexts, bool request, NetList** roleList, Uint32* length)
{
    *length = 0;
    if (contexts == nullptr)
        return DUL_Normal;
    for (NetListNode* n = contexts->head; n != nullptr; n = n->next) {
        const DUL_PresentationCtx* ctx = nodeAs<DUL_PresentationCtx>(n);
        const int role = request ? ctx->proposedSCRole : ctx->acceptedSCRole;
        Uint8 scu = 0;
        Uint8 scp = 0;
        if (role == 1)
            scu = 1;
        else if (role == 2)
            scp = 1;
        else if (role == 3)
            scu = scp = 1;
        else
            continue;
        DUL_RoleSelectionItem* item = nullptr;
        ConditionCode cond = enqueueZeroed(roleList, "constructSCUSCPRoles", &item);
        if (cond != DUL_Normal)
            return cond;
        Uint32 n54 = 0;
        cond = makeRoleItem(ctx->abstractSyntax, DUL_TYPE_SCU_SCP_ROLE, scu, scp, item, &n54);
        if (cond != DUL_Normal)
            return cond;
        *length += n54;
    }
    return DUL_Normal;
}

// Makes a new list that holds the caller's own item pointers, not copies. The type and the two
// length fields are written into those shared items, so the service parameters change too, and the
// items stay the caller's to free. On failure the partly filled list remains in *destination for
// freeUserInfoItem to delete.
ConditionCode constructExtNeg(DUL_ExtNegList* source, DUL_ExtNegList** destination, Uint32* length)
{
    *length = 0;
    if (source == nullptr)
        return DUL_Normal;
    *destination = new (std::nothrow) DUL_ExtNegList();
    if (*destination == nullptr)
        return mallocFailed("constructExtNeg", sizeof(DUL_ExtNegList));
    for (DUL_ExtNegList::iterator i = source->begin(); i != source->end(); ++i) {
        DUL_ExtNegItem* item = *i;
        if (item == nullptr)
            continue;
        const Uint32 uidLength = item->sopClassUID.length();
        if (uidLength < 1 || uidLength > TEXT_FIELD_LENGTH)
            return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text,
                                 item->sopClassUID.c_str());
        // The 2 is the UID length field in front of the UID. A UID of 26 characters with 3 bytes
        // of application information gives 31, and 35 is added to *length with the item header.
        const Uint32 itemLength = uidLength + item->applicationInfoLength + 2;
        if (itemLength > 0xFFFF)
            return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text,
                                 "SOP Class Extended Negotiation");
        item->type = DUL_TYPE_SOP_CLASS_EXTENDED;
        item->uidLength = static_cast<Uint16>(uidLength);
        item->itemLength = static_cast<Uint16>(itemLength);
        // push_back gives no result that is tested here, so an unchanged size is taken as a failed
        // allocation.
        const Uint32 before = (*destination)->size();
        (*destination)->push_back(item);
        if ((*destination)->size() == before)
            return mallocFailed("constructExtNeg", sizeof(DUL_ExtNegItem*));
        *length += itemLength + 4;
    }
    return DUL_Normal;
}

// Fills the user information item and sums its sub-items, each with its 4-byte header, while the
// header of the user information item itself is left out. A request takes the requestor's UID,
// version name and requested lists, an answer the acceptor's and the accepted lists.
ConditionCode makeUserInfo(DUL_ServiceParameters* params, Uint8 type, DUL_UserInfoItem* userInfo)
{
    const bool request = type == DUL_TYPE_ASSOCIATE_RQ;
    userInfo->type = DUL_TYPE_USER_INFO;
    Uint32 sum = 0;
    Uint32 n = 0;
    makeMaxLength(params->maxPDU, &userInfo->maxLength, &n);
    sum += n;
    // The class UID is mandatory: an empty one is refused by makeTextItem and fails the build.
    const char* uid = request ? params->requestorImplementationClassUID : params->acceptorImplementationClassUID;
    ConditionCode cond = makeTextItem(uid, DUL_TYPE_IMPLEMENTATION_CLASS_UID, &userInfo->implementationClassUID, &n);
    if (cond != DUL_Normal)
        return cond;
    sum += n;
    const char* version =
        request ? params->requestorImplementationVersionName : params->acceptorImplementationVersionName;
    // The version name is optional. When it is empty the item stays zeroed, and the serializer
    // takes the itemLength of 0 as "write nothing", which keeps the sum and the bytes in step.
    if (version[0] != '\0') {
        if (boundedLength(version, VERSION_NAME_LENGTH) > VERSION_NAME_LENGTH)
            return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text, version);
        cond = makeTextItem(version, DUL_TYPE_IMPLEMENTATION_VERSION_NAME, &userInfo->implementationVersionName, &n);
        if (cond != DUL_Normal)
            return cond;
        sum += n;
    }
    cond = constructSCUSCPRoles(request ? params->requestedPresentationContexts : params->acceptedPresentationContexts,
                                request, &userInfo->roleList, &n);
    if (cond != DUL_Normal)
        return cond;
    sum += n;
    cond = constructExtNeg(request ? params->requestedExtNegList : params->acceptedExtNegList,
                           &userInfo->extNegList, &n);
    if (cond != DUL_Normal)
        return cond;
    sum += n;
    // The parts are checked as a whole because roles and extended negotiation items can each fit
    // and still add up to more than the 16-bit length field holds.
    if (sum > 0xFFFF)
        return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text, "User Information");
    userInfo->itemLength = static_cast<Uint16>(sum);
    return DUL_Normal;
}

// Adds to the length of 4 that constructAssociatePDU has set: two titles of 16 bytes and 32
// reserved bytes make 68, and an application context name of 21 characters brings it to 93.
// Whatever is added here must match what serializeAssociatePDU writes. On failure the lists are
// left as they are for constructAssociatePDU to free.
ConditionCode buildAssociateBody(DUL_ServiceParameters* params, Uint8 type, DUL_AssociatePdu* pdu)
{
    ConditionCode cond = checkTitle(params->calledAPTitle, "Called AP Title", pdu->calledAETitle);
    if (cond != DUL_Normal)
        return cond;
    pdu->length += AE_TITLE_LENGTH;
    cond = checkTitle(params->callingAPTitle, "Calling AP Title", pdu->callingAETitle);
    if (cond != DUL_Normal)
        return cond;
    pdu->length += AE_TITLE_LENGTH + 32;

    Uint32 n = 0;
    cond = makeTextItem(params->applicationContextName, DUL_TYPE_APPLICATION_CONTEXT, &pdu->applicationContext, &n);
    if (cond != DUL_Normal)
        return cond;
    pdu->length += n;

    if (constructDebug) {
        std::cout << (type == DUL_TYPE_ASSOCIATE_RQ ? "Constructing Associate RQ PDU"
                                                     : "Constructing Associate AC PDU")
                  << std::endl;
    }
    // Any type other than the request is built as an answer, here and in makeUserInfo.
    cond = type == DUL_TYPE_ASSOCIATE_RQ ? constructRequestedContexts(params, pdu)
                                         : constructAcceptedContexts(params, pdu);
    if (cond != DUL_Normal)
        return cond;
    cond = makeUserInfo(params, type, &pdu->userInfo);
    if (cond != DUL_Normal)
        return cond;
    pdu->length += pdu->userInfo.itemLength + 4;
    return DUL_Normal;
}

// ---- writing -------------------------------------------------------------

bool writeText(NetByteWriter& w, const DUL_TextItem& item)
{
    // itemLength serves both as the length field and as the number of bytes copied, so it must
    // equal the length of the text. The && chain stops at the first write that fails.
    return w.writeUint8(item.type) && w.writeUint8(0) && w.writeUint16(item.itemLength) &&
           w.writeBytes(item.text, item.itemLength);
}

// Titles have no length field on the wire but a fixed width, so a title of 5 characters is
// followed by 11 blanks.
bool writeTitle(NetByteWriter& w, const char* title)
{
    const Uint32 n = boundedLength(title, AE_TITLE_LENGTH);
    const Uint32 used = n > AE_TITLE_LENGTH ? AE_TITLE_LENGTH : n;
    return w.writeBytes(title, used) && w.fill(' ', AE_TITLE_LENGTH - used);
}

// ---- reading -------------------------------------------------------------

// A text item's value; longer than its field is refused rather than cut.
bool readTextItem(Uint8 type, const Uint8* body, Uint16 length, Uint32 limit, DUL_TextItem* item)
{
    // The limit must leave room in item->text for the null written at index length. Length 0 is
    // accepted and gives an empty text, unlike makeTextItem, which refuses one when building.
    if (length > limit)
        return false;
    item->type = type;
    item->reserved = 0;
    item->itemLength = length;
    std::memcpy(item->text, body, length);
    item->text[length] = '\0';
    return true;
}

// Reads the 4-byte header that items and sub-items share and then takes the whole body in one
// step. Callers parse nested content with a new reader over just that body, and an item of unknown
// type is already passed once this returns.
bool readItemHead(NetByteReader& r, Uint8* type, Uint8* reserved, Uint16* length, const Uint8** body)
{
    return r.readUint8(type) && r.readUint8(reserved) && r.readUint16(length) && r.take(*length, body);
}

void copyTitle(const Uint8* from, char* to)
{
    // The wire field has 16 bytes without a terminator, hence the 17th place in the target.
    std::memcpy(to, from, AE_TITLE_LENGTH);
    to[AE_TITLE_LENGTH] = '\0';
    // Blanks pad a title on the wire; leading ones belong to it.
    size_t n = std::strlen(to);
    // A title that is all blanks ends up empty and is not refused here. A null byte inside the
    // field ends the title early, because strlen stops there.
    while (n > 0 && to[n - 1] == ' ')
        to[--n] = '\0';
}

// Reads a proposed or an answered context: 4 fixed bytes, then sub-items. The item joins the PDU
// before its content is read, so an error further down needs no cleaning up here; parseAssociate
// frees the whole tree.
ConditionCode parsePresentationContext(Uint8 pduType, Uint8 type, const Uint8* body, Uint16 length,
                                       DUL_AssociatePdu* pdu)
{
    if (length < 4)
        return illFormed(pduType);
    DUL_PresentationContextItem* item = allocateZeroed<DUL_PresentationContextItem>();
    if (item == nullptr)
        return mallocFailed("parseAssociate", sizeof(DUL_PresentationContextItem));
    item->transferSyntaxes = NetList_create();
    if (item->transferSyntaxes == nullptr) {
        std::free(item);
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, "parsePresentationContext");
    }
    // Up to this call the item and its list belong to this function and must be freed by hand on
    // failure; afterwards the PDU owns them.
    if (NetList_enqueue(&pdu->presentationContexts, &item->node) != NetList_Normal) {
        NetList_destroy(&item->transferSyntaxes);
        std::free(item);
        return PushCondition(DUL_ListError, DUL_ListError_Text, "parseAssociate");
    }
    item->type = type;
    item->itemLength = length;
    item->presentationContextID = body[0];
    item->reserved1 = body[1];
    item->result = body[2];
    item->reserved2 = body[3];
    // A refused context of an answer carries no syntax worth reading.
    if ((type == DUL_TYPE_PRESENTATION_CONTEXT_AC && item->result != 0) || length == 4)
        return DUL_Normal;

    // At least one byte is left here, as a length of 4 has returned above. Such a context without
    // syntaxes passes the parser, and the translate functions decide about it by the count of
    // transfer syntaxes.
    NetByteReader sub(body + 4, static_cast<Uint32>(length - 4));
    while (sub.remaining() > 0) {
        Uint8 subType = 0;
        Uint8 reserved = 0;
        Uint16 subLength = 0;
        const Uint8* subBody = nullptr;
        if (!readItemHead(sub, &subType, &reserved, &subLength, &subBody))
            return illFormed(pduType);
        // A repeated abstract syntax overwrites the earlier one, while transfer syntaxes collect
        // in the order received. Other sub-item types are stepped over.
        if (subType == DUL_TYPE_ABSTRACT_SYNTAX) {
            if (!readTextItem(subType, subBody, subLength, TEXT_FIELD_LENGTH, &item->abstractSyntax))
                return illFormed(pduType);
        } else if (subType == DUL_TYPE_TRANSFER_SYNTAX) {
            DUL_TextItem* ts = nullptr;
            const ConditionCode cond = enqueueZeroed(&item->transferSyntaxes, "parsePresentationContext", &ts);
            if (cond != DUL_Normal)
                return cond;
            if (!readTextItem(subType, subBody, subLength, TEXT_FIELD_LENGTH, ts))
                return illFormed(pduType);
        }
    }
    return DUL_Normal;
}

// The body is a 2-byte UID length, the UID and the two role bytes. The bytes are stored as
// received; roleFromBytes turns them into a role number later.
ConditionCode parseRoleItem(Uint8 pduType, const Uint8* body, Uint16 length, DUL_UserInfoItem* userInfo)
{
    NetByteReader r(body, length);
    Uint16 uidLength = 0;
    const Uint8* uid = nullptr;
    Uint8 scu = 0;
    Uint8 scp = 0;
    // The UID length comes from the peer, so it is held against the field size before the copy
    // below depends on it.
    if (!r.readUint16(&uidLength) || uidLength > TEXT_FIELD_LENGTH || !r.take(uidLength, &uid) ||
        !r.readUint8(&scu) || !r.readUint8(&scp))
        return illFormed(pduType);
    DUL_RoleSelectionItem* item = nullptr;
    const ConditionCode cond = enqueueZeroed(&userInfo->roleList, "parseUserInfo", &item);
    if (cond != DUL_Normal)
        return cond;
    item->type = DUL_TYPE_SCU_SCP_ROLE;
    item->itemLength = length;
    std::memcpy(item->sopClassUID, uid, uidLength);
    item->sopClassUID[uidLength] = '\0';
    item->scuRole = scu;
    item->scpRole = scp;
    return DUL_Normal;
}

// Whatever follows the UID is the application information: a body of 31 bytes with a UID of 26
// leaves 31 - 2 - 26 = 3. Unlike the list made by constructExtNeg, this one holds items created
// here, so the PDU owns them and must be freed with ownsExtNegItems set.
ConditionCode parseExtNegItem(Uint8 pduType, Uint8 reserved, const Uint8* body, Uint16 length,
                              DUL_UserInfoItem* userInfo)
{
    NetByteReader r(body, length);
    Uint16 uidLength = 0;
    const Uint8* uid = nullptr;
    if (!r.readUint16(&uidLength) || uidLength > TEXT_FIELD_LENGTH || !r.take(uidLength, &uid))
        return illFormed(pduType);
    // The UID on the wire has no terminator, so it is copied into a local text before it is handed
    // on.
    char uidText[TEXT_FIELD_LENGTH + 1];
    std::memcpy(uidText, uid, uidLength);
    uidText[uidLength] = '\0';
    const Uint16 infoLength = static_cast<Uint16>(r.remaining());
    // The list is created with the first item, so a null extNegList means that the peer sent none.
    if (userInfo->extNegList == nullptr) {
        userInfo->extNegList = new (std::nothrow) DUL_ExtNegList();
        if (userInfo->extNegList == nullptr)
            return mallocFailed("parseUserInfo", sizeof(DUL_ExtNegList));
    }
    DUL_ExtNegItem* item = DUL_MakeExtNegItem(uidText, r.position(), infoLength);
    if (item == nullptr)
        return mallocFailed("parseUserInfo", sizeof(DUL_ExtNegItem));
    item->reserved = reserved;
    item->uidLength = uidLength;
    item->itemLength = length;
    const Uint32 before = userInfo->extNegList->size();
    userInfo->extNegList->push_back(item);
    // An item that did not get onto the list would be out of reach of the later clean-up, so it is
    // freed here.
    if (userInfo->extNegList->size() == before) {
        DUL_FreeExtNegItem(item);
        return mallocFailed("parseUserInfo", sizeof(DUL_ExtNegItem*));
    }
    return DUL_Normal;
}

// Accepts the sub-items in any order. A repeated maximum length, class UID or version name
// replaces the earlier one, whereas roles and extended negotiation items accumulate. A sub-item
// that is absent leaves its field zeroed.
ConditionCode parseUserInfo(Uint8 pduType, const Uint8* body, Uint16 length, DUL_UserInfoItem* userInfo)
{
    userInfo->type = DUL_TYPE_USER_INFO;
    userInfo->itemLength = length;
    NetByteReader sub(body, length);
    while (sub.remaining() > 0) {
        Uint8 subType = 0;
        Uint8 reserved = 0;
        Uint16 subLength = 0;
        const Uint8* subBody = nullptr;
        if (!readItemHead(sub, &subType, &reserved, &subLength, &subBody))
            return illFormed(pduType);
        ConditionCode cond = DUL_Normal;
        switch (subType) {
        case DUL_TYPE_MAX_LENGTH:
            // The length is checked first because netReadUint32 reads four bytes whatever the
            // sub-item declares.
            if (subLength != 4)
                return illFormed(pduType);
            userInfo->maxLength.type = subType;
            userInfo->maxLength.itemLength = 4;
            userInfo->maxLength.maxLength = netReadUint32(subBody);
            break;
        case DUL_TYPE_IMPLEMENTATION_CLASS_UID:
            if (!readTextItem(subType, subBody, subLength, TEXT_FIELD_LENGTH, &userInfo->implementationClassUID))
                return illFormed(pduType);
            break;
        case DUL_TYPE_IMPLEMENTATION_VERSION_NAME:
            if (!readTextItem(subType, subBody, subLength, VERSION_NAME_LENGTH,
                              &userInfo->implementationVersionName))
                return illFormed(pduType);
            break;
        case DUL_TYPE_SCU_SCP_ROLE:
            cond = parseRoleItem(pduType, subBody, subLength, userInfo);
            break;
        case DUL_TYPE_SOP_CLASS_EXTENDED:
            cond = parseExtNegItem(pduType, reserved, subBody, subLength, userInfo);
            break;
        default:
            // The asynchronous operations window and sub-items this side
            // does not know are stepped over.
            break;
        }
        if (cond != DUL_Normal)
            return cond;
    }
    return DUL_Normal;
}

// Walks the items after the fixed part in whatever order they come and steps over types it does
// not know. It does not insist that an item is present: missing ones leave zeroed fields or empty
// lists, and the code that uses the tree has to test for them.
ConditionCode parseAssociateItems(Uint8 pduType, NetByteReader& items, DUL_AssociatePdu* pdu)
{
    bool haveUserInfo = false;
    while (items.remaining() > 0) {
        Uint8 type = 0;
        Uint8 reserved = 0;
        Uint16 length = 0;
        const Uint8* body = nullptr;
        if (!readItemHead(items, &type, &reserved, &length, &body))
            return illFormed(pduType);
        ConditionCode cond = DUL_Normal;
        if (type == DUL_TYPE_APPLICATION_CONTEXT) {
            if (!readTextItem(type, body, length, TEXT_FIELD_LENGTH, &pdu->applicationContext))
                return illFormed(pduType);
        } else if (type == DUL_TYPE_PRESENTATION_CONTEXT_RQ || type == DUL_TYPE_PRESENTATION_CONTEXT_AC) {
            cond = parsePresentationContext(pduType, type, body, length, pdu);
        } else if (type == DUL_TYPE_USER_INFO) {
            // A second user information item would leave two sets of
            // negotiation to choose from.
            if (haveUserInfo)
                return illFormed(pduType);
            haveUserInfo = true;
            cond = parseUserInfo(pduType, body, length, &pdu->userInfo);
        }
        if (cond != DUL_Normal)
            return cond;
    }
    return DUL_Normal;
}

} // namespace

// A plain assignment without a lock; set it before other threads build PDUs.
void PRV_SetConstructDebug(int level)
{
    constructDebug = level;
}

// Fills a text item and reports its size on the wire: 17 characters give an itemLength of 17 and a
// *length of 21. Texts that are null, empty or longer than 64 characters are refused before item
// or *length is touched.
ConditionCode makeTextItem(const char* text, Uint8 type, DUL_TextItem* item, Uint32* length)
{
    const Uint32 n = boundedLength(text, TEXT_FIELD_LENGTH);
    if (n < 1 || n > TEXT_FIELD_LENGTH)
        return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text,
                             text != nullptr ? text : "");
    item->type = type;
    item->reserved = 0;
    item->itemLength = static_cast<Uint16>(n);
    std::memcpy(item->text, text, n);
    item->text[n] = '\0';
    *length = n + 4;
    return DUL_Normal;
}

// Cannot fail, which is why makeUserInfo does not look at its result. The reported 8 is the 4-byte
// header plus the 4-byte value.
ConditionCode makeMaxLength(Uint32 value, DUL_MaxLengthItem* item, Uint32* length)
{
    item->type = DUL_TYPE_MAX_LENGTH;
    item->reserved = 0;
    item->itemLength = 4;
    item->maxLength = value;
    *length = 8;
    return DUL_Normal;
}

// The item length covers the 2-byte UID length, the UID and the two role bytes: 17 characters give
// 21, and 25 with the header. The serializer works the UID length back out as itemLength - 4, so
// the two places must change together.
ConditionCode makeRoleItem(const char* uid, Uint8 type, Uint8 scu, Uint8 scp,
                           DUL_RoleSelectionItem* item, Uint32* length)
{
    const Uint32 n = boundedLength(uid, TEXT_FIELD_LENGTH);
    if (n < 1 || n > TEXT_FIELD_LENGTH)
        return PushCondition(DUL_IllegalServiceParameter, DUL_IllegalServiceParameter_Text,
                             uid != nullptr ? uid : "");
    item->type = type;
    item->reserved = 0;
    item->itemLength = static_cast<Uint16>(n + 4);
    std::memcpy(item->sopClassUID, uid, n);
    item->sopClassUID[n] = '\0';
    item->scuRole = scu;
    item->scpRole = scp;
    *length = item->itemLength + 4u;
    return DUL_Normal;
}

// The length of 4 counts only the bytes from reserved1 to reason; with the 6-byte PDU header the
// message takes 10 bytes.
ConditionCode makeAssociateRJ(Uint8 result, Uint8 source, Uint8 reason, DUL_RejectReleaseAbortPdu* pdu)
{
    pdu->type = DUL_TYPE_ASSOCIATE_RJ;
    pdu->reserved = 0;
    pdu->length = 4;
    pdu->reserved1 = 0;
    pdu->result = result;
    pdu->source = source;
    pdu->reason = reason;
    return DUL_Normal;
}

// Builds the complete tree with its lengths but writes no bytes. On success the caller frees it
// with freeAssociatePDULists(pdu, false), because the extended negotiation items still belong to
// params; on failure that has been done already.
ConditionCode constructAssociatePDU(DUL_ServiceParameters* params, Uint8 type, DUL_AssociatePdu* pdu)
{
    // Must come before anything that can fail: the clean-up frees whatever pointers it finds, so
    // they have to be null until set. The old content is overwritten without being freed.
    std::memset(pdu, 0, sizeof *pdu);
    pdu->type = type;
    pdu->protocolVersion = DUL_PROTOCOL_VERSION;
    pdu->length = 4;  // version and reserved bytes
    pdu->presentationContexts = NetList_create();
    pdu->userInfo.roleList = NetList_create();
    if (pdu->presentationContexts == nullptr || pdu->userInfo.roleList == nullptr) {
        freeAssociatePDULists(pdu, false);
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, "constructAssociatePDU");
    }
    const ConditionCode cond = buildAssociateBody(params, type, pdu);
    if (cond != DUL_Normal)
        freeAssociatePDULists(pdu, false);
    return cond;
}

// Writes the tree in wire order. The buffer needs pdu->length + 6 bytes, since the length field
// leaves out the type, the reserved byte and itself. On failure *written stays 0, though part of
// the buffer may have been filled.
ConditionCode serializeAssociatePDU(const DUL_AssociatePdu* pdu, Uint8* buffer, Uint32 size, Uint32* written)
{
    *written = 0;
    if (pdu->presentationContexts == nullptr || pdu->presentationContexts->head == nullptr)
        return PushCondition(DUL_ListError, DUL_ListError_Text, "streamPresentationContext");
    NetByteWriter w(buffer, size);
    bool ok = w.writeUint8(pdu->type) && w.writeUint8(0) && w.writeUint32(pdu->length) &&
              w.writeUint16(pdu->protocolVersion) && w.writeUint16(0) && writeTitle(w, pdu->calledAETitle) &&
              writeTitle(w, pdu->callingAETitle) && w.fill(0, 32) && writeText(w, pdu->applicationContext);
    // ok is part of the loop conditions, so the first write that fails ends all the loops and is
    // reported once at the end.
    for (NetListNode* n = pdu->presentationContexts->head; ok && n != nullptr; n = n->next) {
        const DUL_PresentationContextItem* item = nodeAs<DUL_PresentationContextItem>(n);
        if (item->transferSyntaxes == nullptr || item->transferSyntaxes->head == nullptr)
            return PushCondition(DUL_ListError, DUL_ListError_Text, "streamPresentationContext");
        ok = w.writeUint8(item->type) && w.writeUint8(0) && w.writeUint16(item->itemLength) &&
             w.writeUint8(item->presentationContextID) && w.writeUint8(0) && w.writeUint8(item->result) &&
             w.writeUint8(0);
        // Answer items have no abstract syntax; their zeroed item is skipped, in line with
        // constructAcceptedContexts, which does not count one.
        if (ok && item->abstractSyntax.itemLength != 0)
            ok = writeText(w, item->abstractSyntax);
        for (NetListNode* t = item->transferSyntaxes->head; ok && t != nullptr; t = t->next) {
            const DUL_TextItem* ts = nodeAs<DUL_TextItem>(t);
            if (ts->itemLength != 0)
                ok = writeText(w, *ts);
        }
    }
    const DUL_UserInfoItem& ui = pdu->userInfo;
    ok = ok && w.writeUint8(ui.type) && w.writeUint8(0) && w.writeUint16(ui.itemLength) &&
         w.writeUint8(ui.maxLength.type) && w.writeUint8(0) && w.writeUint16(ui.maxLength.itemLength) &&
         w.writeUint32(ui.maxLength.maxLength) && writeText(w, ui.implementationClassUID);
    if (ok && ui.implementationVersionName.itemLength != 0)
        ok = writeText(w, ui.implementationVersionName);
    if (ui.roleList != nullptr) {
        for (NetListNode* n = ui.roleList->head; ok && n != nullptr; n = n->next) {
            const DUL_RoleSelectionItem* role = nodeAs<DUL_RoleSelectionItem>(n);
            const Uint16 uidLength = static_cast<Uint16>(role->itemLength - 4);
            ok = w.writeUint8(role->type) && w.writeUint8(0) && w.writeUint16(role->itemLength) &&
                 w.writeUint16(uidLength) && w.writeBytes(role->sopClassUID, uidLength) &&
                 w.writeUint8(role->scuRole) && w.writeUint8(role->scpRole);
        }
    }
    if (ui.extNegList != nullptr) {
        for (DUL_ExtNegList::iterator i = ui.extNegList->begin(); ok && i != ui.extNegList->end(); ++i) {
            const DUL_ExtNegItem* ext = *i;
            if (ext == nullptr)
                continue;
            // The reserved byte comes from the item here, where the other items write 0. The
            // application information must still have the length that constructExtNeg counted, or
            // the final comparison fails.
            ok = w.writeUint8(ext->type) && w.writeUint8(ext->reserved) && w.writeUint16(ext->itemLength) &&
                 w.writeUint16(ext->uidLength) && w.writeBytes(ext->sopClassUID.c_str(), ext->uidLength) &&
                 w.writeBytes(ext->applicationInfo, ext->applicationInfoLength);
        }
    }
    if (!ok)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "buffer too small in serializeAssociatePDU");
    // Compares two independent counts, the sum made while building and the bytes produced: a
    // length of 200 must give 206 bytes. A difference would make the peer look for the next PDU at
    // the wrong place, so such a buffer is not reported as written.
    if (w.written() != pdu->length + 6)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "length mismatch in serializeAssociatePDU");
    *written = w.written();
    return DUL_Normal;
}

// Serves built and parsed trees alike. The inner list goes before its item, because the item holds
// the only pointer to it, and each node is taken off its list before it is freed.
void freeParsedContextList(NetList** list)
{
    if (list == nullptr || *list == nullptr)
        return;
    NetListNode* n;
    while ((n = NetList_dequeue(list)) != nullptr) {
        DUL_PresentationContextItem* item = nodeAs<DUL_PresentationContextItem>(n);
        if (item->transferSyntaxes != nullptr) {
            NetListNode* t;
            while ((t = NetList_dequeue(&item->transferSyntaxes)) != nullptr)
                std::free(t);
            NetList_destroy(&item->transferSyntaxes);
        }
        std::free(item);
    }
    NetList_destroy(list);
}

// Deletes the extended negotiation list but does not free its items itself. Where the PDU owns
// them they must be freed before this call, as the pointers to them are lost with the list.
void freeUserInfoItem(DUL_UserInfoItem* userInfo)
{
    if (userInfo == nullptr)
        return;
    if (userInfo->roleList != nullptr) {
        NetListNode* n;
        while ((n = NetList_dequeue(&userInfo->roleList)) != nullptr)
            std::free(n);
        NetList_destroy(&userInfo->roleList);
    }
    delete userInfo->extNegList;
    userInfo->extNegList = nullptr;
}

// Pass true for a tree from parseAssociate and false for one from constructAssociatePDU, whose
// items belong to the service parameters; true there would free them under their owner.
void freeAssociatePDULists(DUL_AssociatePdu* pdu, bool ownsExtNegItems)
{
    if (pdu == nullptr)
        return;
    // Has to precede freeUserInfoItem, which deletes the list through which the items are reached.
    if (ownsExtNegItems)
        DUL_FreeExtNegList(&pdu->userInfo.extNegList);
    freeParsedContextList(&pdu->presentationContexts);
    freeUserInfoItem(&pdu->userInfo);
}

// length is the value of the PDU's length field, without the 6-byte header, so buffer must hold
// length + 6 bytes. On success the caller owns the tree and frees it with ownsExtNegItems set; on
// failure its lists are already gone.
ConditionCode parseAssociate(const Uint8* buffer, Uint32 length, DUL_AssociatePdu* pdu)
{
    std::memset(pdu, 0, sizeof *pdu);
    if (buffer == nullptr)
        return illFormed(0);
    const Uint8 pduType = buffer[0];
    // The lower bound guarantees the fixed fields read below at constant offsets, and the upper
    // one limits how much a peer can make this side process.
    if (length < DUL_ASSOCIATE_FIXED_LENGTH || length > DUL_MAX_ASSOCIATE_PDU_LENGTH)
        return illFormed(pduType);
    pdu->presentationContexts = NetList_create();
    pdu->userInfo.roleList = NetList_create();
    if (pdu->presentationContexts == nullptr || pdu->userInfo.roleList == nullptr) {
        freeAssociatePDULists(pdu, true);
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, "parseAssociate");
    }
    pdu->type = buffer[0];
    pdu->reserved = buffer[1];
    pdu->length = length;
    pdu->protocolVersion = netReadUint16(buffer + 6);
    // The version is a set of bits, not a number to compare: a peer that offers further versions
    // as well passes as long as it shares a bit with this side.
    if ((pdu->protocolVersion & DUL_PROTOCOL_VERSION) == 0) {
        const ConditionCode cond = PushCondition(DUL_UnsupportedPeerProtocol, DUL_UnsupportedPeerProtocol_Text,
                                                 static_cast<unsigned>(pdu->protocolVersion),
                                                 static_cast<unsigned>(DUL_PROTOCOL_VERSION), "parseAssociate");
        freeAssociatePDULists(pdu, true);
        return cond;
    }
    pdu->reserved1[0] = buffer[8];
    pdu->reserved1[1] = buffer[9];
    // The offsets follow from the layout: 6 header bytes and 4 for version and reserved put the
    // called title at 10, and 16 bytes each put the calling title at 26 and the reserved block at
    // 42.
    copyTitle(buffer + 10, pdu->calledAETitle);
    copyTitle(buffer + 26, pdu->callingAETitle);
    std::memcpy(pdu->reserved2, buffer + 42, sizeof pdu->reserved2);

    // The 6 skips the PDU header, which length does not include. With no items at all the reader
    // is empty and the parse succeeds with an empty context list.
    NetByteReader items(buffer + 6 + DUL_ASSOCIATE_FIXED_LENGTH, length - DUL_ASSOCIATE_FIXED_LENGTH);
    const ConditionCode cond = parseAssociateItems(pduType, items, pdu);
    if (cond != DUL_Normal)
        freeAssociatePDULists(pdu, true);
    return cond;
}

// Reverses the mapping of constructSCUSCPRoles: 1 and 0 give 1, 0 and 1 give 2, 1 and 1 give 3.
// The callers use 0 when the peer sent no role item.
int roleFromBytes(Uint8 scu, Uint8 scp)
{
    if (scu == scp)
        return 3;
    return scu == 1 ? 1 : 2;
}

// Returns the first record with the ID, still owned by the list, or null when the request held no
// such context.
DUL_PresentationCtx* findRequestedContext(NetList** list, Uint8 id)
{
    if (list == nullptr || *list == nullptr)
        return nullptr;
    for (NetListNode* n = (*list)->head; n != nullptr; n = n->next) {
        DUL_PresentationCtx* ctx = nodeAs<DUL_PresentationCtx>(n);
        if (ctx->presentationContextID == id)
            return ctx;
    }
    return nullptr;
}

// Roles are negotiated for a SOP class, not for a context, so contexts with the same abstract
// syntax find the same item. The UIDs must match exactly.
DUL_RoleSelectionItem* findRoleItem(NetList** roles, const char* uid)
{
    if (roles == nullptr || *roles == nullptr || uid == nullptr)
        return nullptr;
    for (NetListNode* n = (*roles)->head; n != nullptr; n = n->next) {
        DUL_RoleSelectionItem* role = nodeAs<DUL_RoleSelectionItem>(n);
        if (std::strcmp(role->sopClassUID, uid) == 0)
            return role;
    }
    return nullptr;
}

// Copies pointers only, so both lists then share the items and just one of them may free them. On
// failure destination keeps those already added.
ConditionCode copyExtNegList(DUL_ExtNegList* source, DUL_ExtNegList* destination)
{
    if (source == nullptr || destination == nullptr)
        return DUL_Normal;
    for (DUL_ExtNegList::iterator i = source->begin(); i != source->end(); ++i) {
        const Uint32 before = destination->size();
        destination->push_back(*i);
        if (destination->size() == before)
            return mallocFailed("copyExtNegList", sizeof(DUL_ExtNegItem*));
    }
    return DUL_Normal;
}

// Turns the contexts of a received request into records for the service parameters and adds the
// role found under the abstract syntax. A null context list gives an empty result and DUL_Normal.
// On failure the partial list is freed.
ConditionCode translatePresentationContextList(NetList** contexts, NetList** roles, NetList** result)
{
    *result = NetList_create();
    if (*result == nullptr)
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, "translatePresentationContextList");
    ConditionCode cond = DUL_Normal;
    // cond is tested here because a break in the transfer syntax loop leaves only that inner loop;
    // without the test the next context would still be translated.
    for (NetListNode* n = contexts != nullptr && *contexts != nullptr ? (*contexts)->head : nullptr;
         n != nullptr && cond == DUL_Normal; n = n->next) {
        const DUL_PresentationContextItem* item = nodeAs<DUL_PresentationContextItem>(n);
        DUL_PresentationCtx* ctx = allocateZeroed<DUL_PresentationCtx>();
        if (ctx == nullptr) {
            cond = mallocFailed("translatePresentationContextList", sizeof(DUL_PresentationCtx));
            break;
        }
        ctx->proposedTransferSyntaxes = NetList_create();
        if (ctx->proposedTransferSyntaxes == nullptr) {
            std::free(ctx);
            cond = PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, "translatePresentationContextList");
            break;
        }
        // Once queued, the record is freed with the result list, so the failures further down only
        // set cond. Before that it has to be freed by hand.
        if (NetList_enqueue(result, &ctx->node) != NetList_Normal) {
            NetList_destroy(&ctx->proposedTransferSyntaxes);
            std::free(ctx);
            cond = PushCondition(DUL_ListError, DUL_ListError_Text, "translatePresentationContextList");
            break;
        }
        ctx->presentationContextID = item->presentationContextID;
        dulCopyText(ctx->abstractSyntax, item->abstractSyntax.text, sizeof ctx->abstractSyntax);
        ctx->acceptedTransferSyntax[0] = '\0';
        ctx->acceptedSCRole = 0;
        const DUL_RoleSelectionItem* role = findRoleItem(roles, item->abstractSyntax.text);
        ctx->proposedSCRole = role != nullptr ? roleFromBytes(role->scuRole, role->scpRole) : 0;
        // One context without a transfer syntax fails the translation of the whole request, not
        // just of that context.
        if (item->transferSyntaxes == nullptr || item->transferSyntaxes->count == 0) {
            cond = PushCondition(DUL_IllegalTransferSyntaxCount, DUL_IllegalTransferSyntaxCount_Text, 0);
            break;
        }
        for (NetListNode* t = item->transferSyntaxes->head; t != nullptr; t = t->next) {
            DUL_TransferSyntaxNode* ts = allocateZeroed<DUL_TransferSyntaxNode>();
            if (ts == nullptr) {
                cond = mallocFailed("translatePresentationContextList", sizeof(DUL_TransferSyntaxNode));
                break;
            }
            dulCopyText(ts->transferSyntax, nodeAs<DUL_TextItem>(t)->text, sizeof ts->transferSyntax);
            if (NetList_enqueue(&ctx->proposedTransferSyntaxes, &ts->node) != NetList_Normal) {
                std::free(ts);
                cond = PushCondition(DUL_ListError, DUL_ListError_Text, "translatePresentationContextList");
                break;
            }
        }
    }
    if (cond != DUL_Normal)
        DUL_FreePresentationCtxList(result);
    return cond;
}

// Turns the contexts of an answer into records. An answer holds no abstract syntaxes, so they and
// the proposed roles are taken from the request by context ID, which requires params to still hold
// the requested list.
ConditionCode translateAcceptedContextList(DUL_AssociatePdu* pdu, DUL_ServiceParameters* params, NetList** result)
{
    const char* routine = "AE_3_AssociateConfirmationAccept";
    *result = NetList_create();
    if (*result == nullptr)
        return PushCondition(DUL_ListCreateFailed, DUL_ListCreateFailed_Text, routine);
    ConditionCode cond = DUL_Normal;
    for (NetListNode* n = pdu->presentationContexts != nullptr ? pdu->presentationContexts->head : nullptr;
         n != nullptr; n = n->next) {
        const DUL_PresentationContextItem* item = nodeAs<DUL_PresentationContextItem>(n);
        DUL_PresentationCtx* ctx = allocateZeroed<DUL_PresentationCtx>();
        if (ctx == nullptr) {
            cond = mallocFailed(routine, sizeof(DUL_PresentationCtx));
            break;
        }
        ctx->presentationContextID = item->presentationContextID;
        ctx->result = item->result;
        ctx->proposedTransferSyntaxes = nullptr;
        const DUL_PresentationCtx* requested =
            findRequestedContext(&params->requestedPresentationContexts, item->presentationContextID);
        if (requested != nullptr) {
            dulCopyText(ctx->abstractSyntax, requested->abstractSyntax, sizeof ctx->abstractSyntax);
            ctx->proposedSCRole = requested->proposedSCRole;
        }
        // Must follow the copy above, as the role is looked up by the abstract syntax just
        // recovered from the request.
        const DUL_RoleSelectionItem* role = findRoleItem(&pdu->userInfo.roleList, ctx->abstractSyntax);
        ctx->acceptedSCRole = role != nullptr ? roleFromBytes(role->scuRole, role->scpRole) : 0;
        const Uint32 count = item->transferSyntaxes != nullptr ? item->transferSyntaxes->count : 0;
        // An accepted context, result 0, must name exactly one transfer syntax: with 2 the whole
        // translation fails and reports that count. A refused one may have none, since the parser
        // skips its syntaxes, and then keeps an empty acceptedTransferSyntax.
        if (item->result != 0 || count == 1) {
            if (count > 0)
                dulCopyText(ctx->acceptedTransferSyntax, nodeAs<DUL_TextItem>(item->transferSyntaxes->head)->text,
                            sizeof ctx->acceptedTransferSyntax);
            // The record is queued last here, unlike in translatePresentationContextList, so both
            // failure branches free it themselves.
            if (NetList_enqueue(result, &ctx->node) != NetList_Normal) {
                std::free(ctx);
                cond = PushCondition(DUL_ListError, DUL_ListError_Text, routine);
                break;
            }
        } else {
            std::free(ctx);
            cond = PushCondition(DUL_IllegalTransferSyntaxCount, DUL_IllegalTransferSyntaxCount_Text,
                                 static_cast<int>(count));
            break;
        }
    }
    if (cond != DUL_Normal)
        DUL_FreePresentationCtxList(result);
    return cond;
}
