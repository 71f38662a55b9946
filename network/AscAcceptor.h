#ifndef NETWORK_ASCACCEPTOR_H
#define NETWORK_ASCACCEPTOR_H

#include "network/AscAssociation.h"
#include "network/AscParameters.h"

// Association control for an acceptor: waiting for and receiving an
// association request, reading what the peer proposed, answering each
// presentation context, acknowledging or rejecting the association and
// answering a release.  Sequence of a served association:
// ASC_isAssociationPending, ASC_receiveAssociation, then either
// ASC_rejectAssociationRQ + ASC_closeAssociation, or
// ASC_acceptByPreferredTransferSyntaxes + ASC_acknowledgeAssociationRQ,
// message exchange, ASC_acknowledgeReleaseRQ + ASC_dropAcceptedAssociation
// (or ASC_sendAbort + ASC_closeAssociation); ASC_disposeAssociation always.

// How long an acknowledged release waits for the peer to close first.
const int ASC_RELEASE_CLOSE_WAIT_SECONDS = 180;

// True when a connection waits on the listening socket within seconds.
bool ASC_isAssociationPending(ASC_NetworkHandle* network, int seconds);
// Takes the next connection and receives its request into new parameters
// (receive size maxReceivePDUSize) held by a new handle in *assoc, which the
// caller disposes of in every case, also when this fails.  A peer that
// closed or stayed silent gives ASC_Normal with empty parameters.
ConditionCode ASC_receiveAssociation(ASC_NetworkHandle* network, ASC_AssociationHandle** assoc,
                                     int maxReceivePDUSize);

// The request as received; null destinations are skipped.  Buffers: 17
// bytes per title, 65 for the name, 64 per address.
ConditionCode ASC_readAPTitles(ASC_AssociationParameters* params, char* calling, char* called, char* responding);
ConditionCode ASC_readApplicationContextName(ASC_AssociationParameters* params, char* name);
ConditionCode ASC_readPresentationAddresses(ASC_AssociationParameters* params, char* calling, char* called);
void ASC_readRequestedExtNeg(ASC_AssociationParameters* params, DUL_ExtNegList** out);
void ASC_readAcceptedExtNeg(ASC_AssociationParameters* params, DUL_ExtNegList** out);
// The number of accepted contexts in the answer.
int ASC_countAcceptedContexts(ASC_AssociationParameters* params);
// The requested context at position (from 0).
ConditionCode ASC_getPresentationContext(ASC_AssociationParameters* params, int position,
                                         ASC_PresentationContextInfo* info);

ConditionCode ASC_acceptPresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                            const char* transferSyntax, ASC_ScpScuRole role);
ConditionCode ASC_declinePresentationContext(ASC_AssociationParameters* params, int presentationContextID,
                                             ASC_ContextResult reason);
// Accepts with transferSyntax every context of one of the abstract syntaxes
// that proposes it; declines the others not accepted before.
ConditionCode ASC_acceptByTransferSyntax(ASC_AssociationParameters* params, const char* transferSyntax,
                                         const char* abstractSyntaxes[], int abstractCount, ASC_ScpScuRole role);
// Each context of one of the abstract syntaxes ends up accepted with the
// first listed transfer syntax that it proposes; the others are declined.
ConditionCode ASC_acceptByPreferredTransferSyntaxes(ASC_AssociationParameters* params,
                                                    const char* abstractSyntaxes[], int abstractCount,
                                                    const char* transferSyntaxes[], int transferCount,
                                                    ASC_ScpScuRole role);

// Sends the A-ASSOCIATE-AC and sets up the send length and buffer.
ConditionCode ASC_acknowledgeAssociationRQ(ASC_AssociationHandle* assoc);
// Sends the A-ASSOCIATE-RJ: result, source 1 and the low byte of reason.
ConditionCode ASC_rejectAssociationRQ(ASC_AssociationHandle* assoc, const ASC_RejectionInfo* info);
ConditionCode ASC_acknowledgeReleaseRQ(ASC_AssociationHandle* assoc);
// Waits for the peer to close (at most 180 seconds), then drops the
// connection.
ConditionCode ASC_dropAcceptedAssociation(ASC_AssociationHandle* assoc);

#endif
