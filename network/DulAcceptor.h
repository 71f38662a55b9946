#ifndef NETWORK_DULACCEPTOR_H
#define NETWORK_DULACCEPTOR_H

#include "network/DulCondition.h"
#include "network/DulRecords.h"
#include "network/DulStateMachine.h"

// The upper layer's acceptor side: taking a connection on the listening
// socket, receiving and examining its A-ASSOCIATE-RQ, answering it with an
// A-ASSOCIATE-AC or -RJ, and answering an A-RELEASE-RQ.  Every protocol step
// is an event of the state machine; these functions only feed the events.

// The block argument of DUL_ReceiveAssociationRQ: wait for a connection
// without limit, or only look once.
const int DUL_BLOCK = 0;
const int DUL_NOBLOCK = 1;

// An A-ASSOCIATE-RQ proposes at most this many presentation contexts: their
// IDs are the odd numbers 1 to 255.
const Uint32 DUL_MAX_PRESENTATION_CONTEXTS = 128;

// Takes the next connection and reads its request into params (whose lists
// are freed first).  DUL_Normal with the key in Sta3 when a request arrived;
// DUL_Normal with emptied params and the key back in Sta1 when the peer
// closed, or sent nothing (or only part of its request) within the network
// time-out.  A request that breaks the protocol is answered with an A-ABORT
// and its condition returned; one of an unsupported protocol version with an
// A-ASSOCIATE-RJ and DUL_UnsupportedPeerProtocol.  The key stays in
// *association in every case once it is made.
ConditionCode DUL_ReceiveAssociationRQ(DUL_NetworkKey** network, int block, DUL_ServiceParameters* params,
                                       DUL_AssociationKey** association);
// Sends the A-ASSOCIATE-AC built from params (the accepted contexts); Sta6.
ConditionCode DUL_AcknowledgeAssociationRQ(DUL_AssociationKey** association, DUL_ServiceParameters* params);
// Sends an A-ASSOCIATE-RJ with the result and reason; the source is always
// the service user.  Result 1 or 2, reason 1, 2, 3 or 7.
ConditionCode DUL_RejectAssociationRQ(DUL_AssociationKey** association, const DUL_AbortRejectParameters* params);
// Answers the peer's A-RELEASE-RQ and waits for its close; Sta13.
ConditionCode DUL_AcknowledgeRelease(DUL_AssociationKey** association);

// Empties the texts, result, source and reason and sets the four list
// pointers to null without freeing them (free them first).  maxPDU, the
// acceptor's implementation class UID and version name and peerMaxPDU stay.
DUL_ServiceParameters* DUL_ResetServiceParameters(DUL_ServiceParameters* params);

// A new presentation context record with the given values and the transfer
// syntaxes that follow, up to a null pointer (empty texts are skipped).
ConditionCode DUL_MakePresentationCtx(DUL_PresentationCtx** ctx, int proposedSCRole, int acceptedSCRole,
                                      int presentationContextID, int result, const char* abstractSyntax,
                                      const char* acceptedTransferSyntax, ...);

// The listening socket of a TCP network key; -1 for none.
int DUL_ListenSocket(DUL_NetworkKey* network);

ConditionCode awaitTransportConnection(DUL_NetworkKey** network, int block, DUL_ServiceParameters* params,
                                       DUL_AssociationKey** association);
ConditionCode receiveTransportConnectionTCP(DUL_NetworkKey** network, int block, DUL_ServiceParameters* params,
                                            DUL_AssociationKey** association);
// "TCP_BUFFER_LENGTH" (default 32768) as send and receive buffer size of an
// accepted connection; failures are ignored.
void applyAcceptedBufferLength(int socket);

// The peer's name as the calling presentation address shows it: with option
// bit 4 of the network the full name, otherwise the part before its first
// '.'; at most size - 1 characters.
void dulPeerNameForOptions(const char* fullName, int options, char* out, Uint32 size);

// Prints the SOP class and application information of every item.
void printExtNegList(DUL_ExtNegList* list);

#endif
