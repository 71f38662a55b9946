#ifndef NETWORK_ASCASSOCIATION_H
#define NETWORK_ASCASSOCIATION_H

#include <cstdint>

#include "foundation/FndTypes.h"
#include "network/AscCondition.h"
#include "network/AscParameters.h"
#include "network/DulRecords.h"

// Association control: the network and the associations on it as the
// programs see them, requesting, releasing and aborting an association,
// and what both sides share (the mapping of upper-layer outcomes and the
// largest PDV that message exchange sends).

typedef int ASC_EntityRole;
const ASC_EntityRole ASC_EntityAcceptor = 0;
const ASC_EntityRole ASC_EntityRequestor = 1;
const ASC_EntityRole ASC_EntityBoth = 2;

// The outgoing PDV limit when the peer announces none (0 means "no limit")
// or more than this library ever sends at once.
const Sint32 ASC_MAX_PEER_PDU = 131072;
// The send length used when the peer's maximum leaves too little room.
const Sint32 ASC_DEFAULT_PDV_SEND_LENGTH = 4084;

struct ASC_NetworkHandle
{
    ASC_EntityRole entityRole;
    int listenPort;               // as given (0 for a requestor)
    DUL_NetworkKey* dulNetwork;   // owned
};

struct ASC_AssociationHandle
{
    DUL_AssociationKey* dulAssociation;         // owned; null once dropped or when the request failed
    ASC_AssociationParameters* associationParams;  // owned from the moment the handle exists
    Uint16 nextMessageID;                       // 1 at first; the user takes it and increments it
    Sint32 pdvSendLength;                       // data bytes of one sent PDV, 0 until established
    Uint8* pdvSendBuffer;                       // pdvSendLength bytes, owned
};

// Opens the process's one upper-layer network in the role (for an acceptor
// listening on port) with the time-out in seconds.
ConditionCode ASC_initializeNetwork(ASC_EntityRole role, int port, int timeout, ASC_NetworkHandle** network);
ConditionCode ASC_disposeNetwork(ASC_NetworkHandle** network);

// Requests the association that params describe.  The handle is stored in
// *assoc as soon as it is made and owns params from then on, also when the
// request fails (ASC_AssociationRejected: read the reason with
// ASC_readRejectParameters); dispose of it with ASC_disposeAssociation.
ConditionCode ASC_requestAssociation(ASC_NetworkHandle* network, ASC_AssociationParameters* params,
                                     ASC_AssociationHandle** assoc);
// The ID of the first accepted context of the abstract syntax; 0 for none.
Uint8 ASC_acceptedContextIDFor(ASC_AssociationHandle* assoc, const char* abstractSyntax);
// True when the association's connection becomes readable within seconds.
bool ASC_isDataPending(ASC_AssociationHandle* assoc, int seconds);
// A-RELEASE: ASC_Normal once the peer confirmed it (data it still sends is
// dropped, a release collision carried through), within the network's
// time-out.
ConditionCode ASC_requestRelease(ASC_AssociationHandle* assoc);
// Every wait for the peer on the association ends by deadline
// (milliseconds on the monotonic clock; 0: none again): the bound of a
// whole exchange, where each wait alone is bounded by its own time-out.
// ASC_NullKey without an association.
ConditionCode ASC_setWaitDeadline(ASC_AssociationHandle* assoc, std::int64_t deadline);
ConditionCode ASC_sendAbort(ASC_AssociationHandle* assoc);
// Closes the connection without a word to the peer.
ConditionCode ASC_closeAssociation(ASC_AssociationHandle* assoc);
// Closes what is still open and frees the handle with its parameters.
ConditionCode ASC_disposeAssociation(ASC_AssociationHandle** assoc);

ConditionCode ASC_mapUpperLayerCondition(ConditionCode dulCode);

// The largest PDV that message exchange sends to a peer announcing
// peerMaxPDU (0 for none), with the warnings about odd or too small values
// on the error stream.
Sint32 ASC_computePdvSendLength(std::int64_t peerMaxPDU);
// The peer's announced maximum as the parameters keep it (a value beyond
// the field's range is kept as its largest value).
Sint32 ascPeerMaxPDU(Uint32 peerMaxPDU);
// Sets pdvSendLength from theirMaxPDUReceiveSize and allocates the send
// buffer; ASC_MallocFailed (pushed) when memory is short.
ConditionCode ASC_setupSendBuffer(ASC_AssociationHandle* assoc);

#endif
