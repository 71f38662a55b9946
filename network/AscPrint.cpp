/*
 * Prints the negotiation parameters as labelled lines, for people to read. ASC_printParameters
 * writes the identification, titles and PDU sizes, then turns each requested context into an
 * ASC_PresentationContextInfo and passes it to ASC_printPresentationContext, and ends with the two
 * extended negotiation lists. The result stored in a context decides which transfer syntaxes are
 * shown for it.
 */
#include "network/AscPrint.h"

#include <iostream>

#include "network/DulAcceptor.h"
#include "network/NetUidName.h"

namespace {

// The result may come from the peer, so a number outside the enumeration still gets a text.
const char* contextResultText(int result)
{
    switch (result) {
    case ASC_ContextAccepted: return "(Accepted)";
    case ASC_ContextUserRejection: return "(User Rejection)";
    case ASC_ContextNoReason: return "(No Reason)";
    case ASC_ContextAbstractSyntaxNotSupported: return "(Abstract Syntax Not Supported)";
    case ASC_ContextTransferSyntaxesNotSupported: return "(Transfer Syntaxes Not Supported)";
    case ASC_ContextProposed: return "(Proposed)";
    default: return "(--Invalid Result/Reason--)";
    }
}

// The label and "=" with the UID's name, or the label and the UID itself
// when it has no name.
void printUid(const char* label, const char* uid)
{
    const char* name = netUidName(uid);
    if (name != nullptr)
        std::cout << label << "=" << name << std::endl;
    else
        std::cout << label << uid << std::endl;
}

// A null list is reported as "none" on the label's own line; otherwise the entries start on the
// line below.
void printExtNeg(const char* label, DUL_ExtNegList* list)
{
    std::cout << label;
    if (list == nullptr) {
        std::cout << " none" << std::endl;
        return;
    }
    std::cout << std::endl;
    printExtNegList(list);
}

} // namespace

// Callers cast plain integers to the enumeration, so the default branch can be reached.
const char* ASC_roleName(ASC_ScpScuRole role)
{
    switch (role) {
    case ASC_RoleDefault: return "Default";
    case ASC_RoleSCU: return "SCU";
    case ASC_RoleSCP: return "SCP";
    case ASC_RoleSCPSCU: return "SCP/SCU";
    default: return "Unknown";
    }
}

// Shows the one accepted transfer syntax for an accepted context and the whole proposal for an
// unanswered one. A refused context shows neither, just the reason beside its ID.
void ASC_printPresentationContext(const ASC_PresentationContextInfo* info)
{
    if (info == nullptr)
        return;
    // The ID is a byte, which the stream would print as a character without the cast.
    std::cout << "  Context ID:        " << static_cast<int>(info->presentationContextID) << " "
              << contextResultText(info->result) << std::endl;
    printUid("    Abstract Syntax: ", info->abstractSyntax);
    std::cout << "    Proposed SCP/SCU Role: " << ASC_roleName(static_cast<ASC_ScpScuRole>(info->proposedSCRole))
              << std::endl;
    std::cout << "    Accepted SCP/SCU Role: " << ASC_roleName(static_cast<ASC_ScpScuRole>(info->acceptedSCRole))
              << std::endl;
    if (info->result == ASC_ContextAccepted)
        printUid("    Accepted Transfer Syntax: ", info->acceptedTransferSyntax);
    if (info->result == ASC_ContextProposed) {
        std::cout << "    Proposed Transfer Syntax(es):" << std::endl;
        // The count is a byte and could be as high as 255, but the array has 50 rows, so the loop
        // is held to the array.
        const int count = info->transferSyntaxCount <= ASC_MAX_TRANSFER_SYNTAXES ? info->transferSyntaxCount
                                                                                : ASC_MAX_TRANSFER_SYNTAXES;
        for (int i = 0; i < count; ++i)
            printUid("      ", info->proposedTransferSyntaxes[i]);
    }
}

// Expects the peer's answers to have been merged into the requested contexts already; without
// that, contexts appear as "(Proposed)".
void ASC_printParameters(ASC_AssociationParameters* params)
{
    if (params == nullptr)
        return;
    const DUL_ServiceParameters& sp = params->serviceParameters;
    std::cout << "Our Implementation Class UID:    " << params->ourImplementationClassUID << std::endl;
    std::cout << "Our Implementation Version Name: " << params->ourImplementationVersionName << std::endl;
    std::cout << "Their Implementation Class UID:    " << params->theirImplementationClassUID << std::endl;
    std::cout << "Their Implementation Version Name: " << params->theirImplementationVersionName << std::endl;
    std::cout << "Application Context Name:    " << sp.applicationContextName << std::endl;
    std::cout << "Calling Application Name:    " << sp.callingAPTitle << std::endl;
    std::cout << "Called Application Name:     " << sp.calledAPTitle << std::endl;
    std::cout << "Responding Application Name: " << sp.respondingAPTitle << std::endl;
    std::cout << "Our Max PDU Receive Size: " << params->ourMaxPDUReceiveSize << std::endl;
    std::cout << "Their Max PDU Receive Size: " << params->theirMaxPDUReceiveSize << std::endl;
    std::cout << "Presentation Contexts:" << std::endl;
    // The list is null until a first context is proposed, and then the heading stands alone.
    if (sp.requestedPresentationContexts != nullptr) {
        // One record serves all contexts, since ascFillContextInfo clears it before filling it.
        ASC_PresentationContextInfo info;
        for (NetListNode* n = sp.requestedPresentationContexts->head; n != nullptr; n = n->next) {
            // A context with more transfer syntaxes than the record holds is
            // shown with the first ones.
            ascFillContextInfo(reinterpret_cast<const DUL_PresentationCtx*>(n), &info);
            ASC_printPresentationContext(&info);
        }
    }
    printExtNeg("Requested Extended Negotiation:", sp.requestedExtNegList);
    printExtNeg("Accepted Extended Negotiation:", sp.acceptedExtNegList);
}
