#ifndef NETWORK_ASCPARAMETERS_H
#define NETWORK_ASCPARAMETERS_H

#include <cstdio>

#include "foundation/FndTypes.h"
#include "network/AscCondition.h"
#include "network/DulRecords.h"

// The negotiation parameters of one association as association control
// keeps them: the upper layer's service parameters with this side's and the
// peer's implementation and PDU sizes, the presentation contexts proposed
// and answered, and a rejection.  Plain records allocated with malloc and
// freed by their dispose functions.

enum ASC_ContextResult
{
    ASC_ContextAccepted = 0,
    ASC_ContextUserRejection = 1,
    ASC_ContextNoReason = 2,
    ASC_ContextAbstractSyntaxNotSupported = 3,
    ASC_ContextTransferSyntaxesNotSupported = 4,
    ASC_ContextProposed = 255  // proposed, not yet answered
};

enum ASC_ScpScuRole
{
    ASC_RoleDefault = 0,  // no role selection
    ASC_RoleSCU = 1,
    ASC_RoleSCP = 2,
    ASC_RoleSCPSCU = 3
};

// The library-wide implementation identification, also in the file meta
// header.
#define ASC_IMPLEMENTATION_CLASS_UID "1.2.999.0.4401882.3.0.3.4.1"
#define ASC_IMPLEMENTATION_VERSION_NAME "TALEN_ORVIK_341"
#define ASC_APPLICATION_CONTEXT_NAME "1.2.840.10008.3.1.1.1"

const int ASC_MAX_TRANSFER_SYNTAXES = 50;
const int ASC_MIN_RECEIVE_PDU = 4096;

// One presentation context as a caller sees it.
struct ASC_PresentationContextInfo
{
    Uint8 presentationContextID;
    char abstractSyntax[65];
    Uint8 transferSyntaxCount;
    char proposedTransferSyntaxes[ASC_MAX_TRANSFER_SYNTAXES][65];
    char acceptedTransferSyntax[65];
    int result;          // ASC_ContextResult
    int proposedSCRole;  // ASC_ScpScuRole
    int acceptedSCRole;
};

struct ASC_AssociationParameters
{
    char ourImplementationClassUID[65];
    char ourImplementationVersionName[17];
    char theirImplementationClassUID[65];
    char theirImplementationVersionName[17];
    DUL_ServiceParameters serviceParameters;
    Sint32 ourMaxPDUReceiveSize;    // even, at least 4096
    Sint32 theirMaxPDUReceiveSize;  // 0 until negotiated
};

// reason holds the source in bits 8-15 and the reason byte in bits 0-7.
struct ASC_RejectionInfo
{
    int result;
    int source;
    int reason;
};

// Makes zero-filled parameters with this library's identification, the
// default titles and addresses and the receive size made even and at least
// 4096 (each change announced on the error stream).
ConditionCode ASC_createAssociationParameters(ASC_AssociationParameters** params, int maxReceivePDUSize);
// Frees the parameters with every list that hangs off them; *params null.
ConditionCode ASC_disposeAssociationParameters(ASC_AssociationParameters** params);
// Copies each non-null title (cut to 16 characters).
ConditionCode ASC_assignAPTitles(ASC_AssociationParameters* params, const char* calling, const char* called,
                                 const char* responding);
// Copies each non-null address (cut to 63 characters); a requestor's called
// address is "host:port".
ConditionCode ASC_assignPresentationAddresses(ASC_AssociationParameters* params, const char* calling,
                                              const char* called);
// Proposes a context: an odd ID (its low 8 bits) not proposed yet, the
// abstract syntax and count transfer syntaxes in order of preference (each
// at most 64 characters).
ConditionCode ASC_addPresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                         const char* abstractSyntax, const char* transferSyntaxes[], int count,
                                         ASC_ScpScuRole proposedRole);
int ASC_countRequestedContexts(ASC_AssociationParameters* params);
// Fills info from the requested context of this ID when the peer accepted
// it; ASC_BadPresentationContextID (not pushed) otherwise.
ConditionCode ASC_findAcceptedPresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                                  ASC_PresentationContextInfo* info);
ConditionCode ASC_readRejectParameters(ASC_AssociationParameters* params, ASC_RejectionInfo* info);
// "Result: ..., Source: ...\nReason: ...\n".
void ASC_describeRejectParameters(FILE* stream, const ASC_RejectionInfo* info);

// Keeps 1, 2 and 3; every other value is ASC_RoleDefault.
ASC_ScpScuRole ASC_normalizeRole(int role);
// The first context whose ID equals the low 8 bits of the argument.
DUL_PresentationCtx* ASC_findContextInList(NetList* list, int presentationContextID);
// Frees one context that is on no list, with its transfer syntaxes.
void ascFreeContext(DUL_PresentationCtx* ctx);
// Frees every context with its transfer syntaxes, then the list; clears it.
void ASC_freeContextList(NetList** list);
// Copies the peer's answers (result, accepted transfer syntax and role)
// into the requested contexts of the same ID.
ConditionCode ASC_applyAcceptedContexts(DUL_ServiceParameters* params);

// Fills info from a requested context (the accepted transfer syntax only
// when accepted); false when it proposes more transfer syntaxes than info
// holds, with the first ones filled all the same.
bool ascFillContextInfo(const DUL_PresentationCtx* ctx, ASC_PresentationContextInfo* info);

// The texts of ASC_describeRejectParameters.
const char* ASC_rejectResultText(int result);
const char* ASC_rejectSourceText(int source);
const char* ASC_rejectReasonText(int reason);

#endif
