/*
 * Gives tests a ready parameter block whose fixed texts and maximum PDU length are already set. A
 * test constructs TestParams, fills in the called address it needs, and may hang presentation
 * contexts on a list with addContext. Contexts and syntax nodes live on the heap, linked through
 * their embedded nodes, until the destructor frees the lists of the block.
 */
#ifndef TESTS_NETWORK_DULTESTPARAMS_H
#define TESTS_NETWORK_DULTESTPARAMS_H

// Service parameters for the upper layer tests, filled as association
// control fills them, and freed with everything that hangs off them.

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "network/DulRecords.h"

namespace nettest {

// Appends one context and creates the list on first use. The id is narrowed to Uint8, so 300 would
// be stored as 44. The one role value serves as both the proposed and the accepted role.
inline void addContext(NetList** list, int id, const char* abstractSyntax,
                       std::initializer_list<const char*> transferSyntaxes, int role = 0, int result = 255)
{
    if (*list == nullptr)
        *list = NetList_create();
    // Zeroed memory keeps every field not set below empty, including the accepted syntax when no
    // transfer syntax is given.
    DUL_PresentationCtx* ctx = static_cast<DUL_PresentationCtx*>(std::calloc(1, sizeof(DUL_PresentationCtx)));
    ctx->presentationContextID = static_cast<Uint8>(id);
    dulCopyText(ctx->abstractSyntax, abstractSyntax, sizeof ctx->abstractSyntax);
    ctx->result = static_cast<Uint8>(result);
    ctx->proposedSCRole = role;
    ctx->acceptedSCRole = role;
    ctx->proposedTransferSyntaxes = NetList_create();
    for (const char* ts : transferSyntaxes) {
        DUL_TransferSyntaxNode* n =
            static_cast<DUL_TransferSyntaxNode*>(std::calloc(1, sizeof(DUL_TransferSyntaxNode)));
        dulCopyText(n->transferSyntax, ts, sizeof n->transferSyntax);
        NetList_enqueue(&ctx->proposedTransferSyntaxes, &n->node);
    }
    // The first proposed syntax counts as the accepted one. An empty list has no first element to
    // dereference, hence the check.
    if (transferSyntaxes.size() > 0)
        dulCopyText(ctx->acceptedTransferSyntax, *transferSyntaxes.begin(), sizeof ctx->acceptedTransferSyntax);
    NetList_enqueue(list, &ctx->node);
}

struct TestParams
{
    DUL_ServiceParameters p;

    TestParams()
    {
        // Must come first: it nulls the list pointers, so the destructor also works on a block
        // that never got a context.
        std::memset(&p, 0, sizeof p);
        dulCopyText(p.applicationContextName, "1.2.840.10008.3.1.1.1", sizeof p.applicationContextName);
        dulCopyText(p.callingAPTitle, "SPOOL", sizeof p.callingAPTitle);
        dulCopyText(p.calledAPTitle, "PRINTER", sizeof p.calledAPTitle);
        dulCopyText(p.respondingAPTitle, "resp AP Title", sizeof p.respondingAPTitle);
        p.maxPDU = 16384;
        dulCopyText(p.requestorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1",
                    sizeof p.requestorImplementationClassUID);
        dulCopyText(p.requestorImplementationVersionName, "TALEN_ORVIK_341",
                    sizeof p.requestorImplementationVersionName);
        dulCopyText(p.acceptorImplementationClassUID, "1.2.999.0.4401882.3.0.3.4.1",
                    sizeof p.acceptorImplementationClassUID);
        dulCopyText(p.acceptorImplementationVersionName, "TALEN_ORVIK_341",
                    sizeof p.acceptorImplementationVersionName);
    }
    ~TestParams() { DUL_FreeServiceParameterLists(&p); }

    // A copy would share the list pointers, and both destructors would free the same lists.
    TestParams(const TestParams&) = delete;
    TestParams& operator=(const TestParams&) = delete;
};

} // namespace nettest

#endif
