// An A-ASSOCIATE-RQ or -AC as the upper layer holds it after reading it off
// the network (head and body in one buffer, the length field matching what
// arrived), parsed and turned into presentation contexts.  A request that
// parses is then written again from its contexts and read once more: what
// this side writes it must read back to the same contexts, roles and
// negotiation; and the answer an acceptor builds to it must be readable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "network/DulAssociatePdu.h"
#include "network/DulCondition.h"
#include "network/DulRecords.h"
#include "network/NetByteOrder.h"
#include "tests/fuzz/FuzzUpperLayer.h"

namespace {

using fuzzul::kImplicitLE;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

typedef const DUL_PresentationCtx* Ctx;

Ctx ctxOf(const NetListNode* n)
{
    return reinterpret_cast<Ctx>(n);
}

const char* firstSyntax(Ctx c)
{
    const NetListNode* n = c->proposedTransferSyntaxes != nullptr ? c->proposedTransferSyntaxes->head : nullptr;
    return n != nullptr ? reinterpret_cast<const DUL_TransferSyntaxNode*>(n)->transferSyntax : "";
}

void sameContexts(const NetList* a, const NetList* b)
{
    require(a != nullptr && b != nullptr && a->count == b->count);
    for (const NetListNode *x = a->head, *y = b->head; x != nullptr || y != nullptr; x = x->next, y = y->next) {
        require(x != nullptr && y != nullptr);
        require(ctxOf(x)->presentationContextID == ctxOf(y)->presentationContextID);
        require(std::strcmp(ctxOf(x)->abstractSyntax, ctxOf(y)->abstractSyntax) == 0);
        require(ctxOf(x)->proposedSCRole == ctxOf(y)->proposedSCRole);
        const NetList* ta = ctxOf(x)->proposedTransferSyntaxes;
        const NetList* tb = ctxOf(y)->proposedTransferSyntaxes;
        require(ta != nullptr && tb != nullptr && ta->count == tb->count);
        for (const NetListNode *s = ta->head, *t = tb->head; s != nullptr; s = s->next, t = t->next)
            require(std::strcmp(reinterpret_cast<const DUL_TransferSyntaxNode*>(s)->transferSyntax,
                                reinterpret_cast<const DUL_TransferSyntaxNode*>(t)->transferSyntax) == 0);
    }
}

void sameExtNeg(const DUL_ExtNegList* a, const DUL_ExtNegList* b)
{
    const Uint32 na = a != nullptr ? a->size() : 0;
    const Uint32 nb = b != nullptr ? b->size() : 0;
    require(na == nb);
    if (na == 0)
        return;
    for (DUL_ExtNegList::iterator i = a->begin(), j = b->begin(); i != a->end(); ++i, ++j) {
        require((*i)->sopClassUID == (*j)->sopClassUID);
        require((*i)->applicationInfoLength == (*j)->applicationInfoLength);
        if ((*i)->applicationInfoLength > 0)
            require(std::memcmp((*i)->applicationInfo, (*j)->applicationInfo, (*i)->applicationInfoLength) == 0);
    }
}

// Builds and writes the PDU of the parameters; false when the parameters
// cannot make one (a text this side would not send, such as an empty UID).
bool write(DUL_ServiceParameters* params, Uint8 type, std::vector<Uint8>* out)
{
    DUL_AssociatePdu pdu;
    if (constructAssociatePDU(params, type, &pdu) != DUL_Normal)
        return false;
    out->assign(static_cast<std::size_t>(pdu.length) + 6, 0);
    Uint32 written = 0;
    const ConditionCode cond =
        serializeAssociatePDU(&pdu, out->data(), static_cast<Uint32>(out->size()), &written);
    freeAssociatePDULists(&pdu, false);
    require(cond == DUL_Normal && written == out->size());
    require(netReadUint32(out->data() + 2) + 6 == written);
    return true;
}

// Reads what was just written; it must parse.
void readBack(const std::vector<Uint8>& bytes, DUL_AssociatePdu* pdu)
{
    require(parseAssociate(bytes.data(), static_cast<Uint32>(bytes.size() - 6), pdu) == DUL_Normal);
}

void roundTrip(DUL_AssociatePdu* parsed, NetList* contexts)
{
    DUL_ServiceParameters params;
    std::memset(&params, 0, sizeof params);
    dulCopyText(params.calledAPTitle, parsed->calledAETitle, sizeof params.calledAPTitle);
    dulCopyText(params.callingAPTitle, parsed->callingAETitle, sizeof params.callingAPTitle);
    dulCopyText(params.applicationContextName, parsed->applicationContext.text, sizeof params.applicationContextName);
    dulCopyText(params.requestorImplementationClassUID, parsed->userInfo.implementationClassUID.text,
                sizeof params.requestorImplementationClassUID);
    dulCopyText(params.requestorImplementationVersionName, parsed->userInfo.implementationVersionName.text,
                sizeof params.requestorImplementationVersionName);
    params.maxPDU = parsed->userInfo.maxLength.maxLength;
    params.requestedPresentationContexts = contexts;
    // The parsed negotiation items pass to the parameters.
    params.requestedExtNegList = parsed->userInfo.extNegList;
    parsed->userInfo.extNegList = nullptr;

    std::vector<Uint8> bytes;
    if (contexts->count > 0 && write(&params, DUL_TYPE_ASSOCIATE_RQ, &bytes)) {
        DUL_AssociatePdu again;
        readBack(bytes, &again);
        require(std::strcmp(again.calledAETitle, params.calledAPTitle) == 0);
        require(std::strcmp(again.callingAETitle, params.callingAPTitle) == 0);
        require(std::strcmp(again.applicationContext.text, params.applicationContextName) == 0);
        require(again.userInfo.maxLength.maxLength == params.maxPDU);
        NetList* reread = nullptr;
        require(translatePresentationContextList(&again.presentationContexts, &again.userInfo.roleList, &reread) ==
                DUL_Normal);
        sameContexts(contexts, reread);
        sameExtNeg(params.requestedExtNegList, again.userInfo.extNegList);
        DUL_FreePresentationCtxList(&reread);
        freeAssociatePDULists(&again, true);
    }

    // The acceptor's answer: every context accepted with its first syntax,
    // or refused when it has none this side could name.
    for (const NetListNode* n = contexts->head; n != nullptr; n = n->next) {
        DUL_PresentationCtx* c = const_cast<DUL_PresentationCtx*>(ctxOf(n));
        const char* ts = firstSyntax(c);
        c->result = ts[0] != '\0' ? 0 : 4;
        dulCopyText(c->acceptedTransferSyntax, ts[0] != '\0' ? ts : kImplicitLE, sizeof c->acceptedTransferSyntax);
        c->acceptedSCRole = c->proposedSCRole;
    }
    params.acceptedPresentationContexts = contexts;
    params.requestedPresentationContexts = nullptr;
    dulCopyText(params.acceptorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1",
                sizeof params.acceptorImplementationClassUID);
    params.acceptedExtNegList = params.requestedExtNegList;
    params.requestedExtNegList = nullptr;
    if (contexts->count > 0 && write(&params, DUL_TYPE_ASSOCIATE_AC, &bytes)) {
        DUL_AssociatePdu answer;
        readBack(bytes, &answer);
        require(answer.presentationContexts->count == contexts->count);
        freeAssociatePDULists(&answer, true);
    }
    params.acceptedPresentationContexts = nullptr;
    DUL_FreeServiceParameterLists(&params);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6 || size - 6 > DUL_MAX_ASSOCIATE_PDU_LENGTH)
        return 0;
    // The reader allocates length + 100 bytes for the PDU it holds.
    std::vector<Uint8> buffer(data, data + size);
    buffer.resize(size + 100, 0xA5);
    const Uint32 length = static_cast<Uint32>(size - 6);
    netWriteUint32(buffer.data() + 2, length);

    DUL_AssociatePdu pdu;
    if (parseAssociate(buffer.data(), length, &pdu) == DUL_Normal) {
        // As the requestor reads an answer to its own three contexts.
        DUL_ServiceParameters asked;
        std::memset(&asked, 0, sizeof asked);
        fuzzul::addTransferSyntax(fuzzul::addContext(&asked.requestedPresentationContexts, 1,
                                                     fuzzul::kVerification, 0), kImplicitLE);
        fuzzul::addTransferSyntax(fuzzul::addContext(&asked.requestedPresentationContexts, 3,
                                                     fuzzul::kWorklistFind, 1), kImplicitLE);
        fuzzul::addTransferSyntax(fuzzul::addContext(&asked.requestedPresentationContexts, 5,
                                                     fuzzul::kPrintMeta, 3), kImplicitLE);
        NetList* accepted = nullptr;
        if (translateAcceptedContextList(&pdu, &asked, &accepted) == DUL_Normal)
            DUL_FreePresentationCtxList(&accepted);
        DUL_FreeServiceParameterLists(&asked);
        // As the acceptor reads a request.
        NetList* contexts = nullptr;
        if (translatePresentationContextList(&pdu.presentationContexts, &pdu.userInfo.roleList, &contexts) ==
            DUL_Normal)
            roundTrip(&pdu, contexts);
        DUL_FreePresentationCtxList(&contexts);
        freeAssociatePDULists(&pdu, true);
    }
    DropConditions(true);
    return 0;
}
