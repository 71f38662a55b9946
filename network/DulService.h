#ifndef NETWORK_DULSERVICE_H
#define NETWORK_DULSERVICE_H

#include <cstdint>

#include "network/DulCondition.h"
#include "network/DulRecords.h"

// The upper layer's service interface.  Every function takes the address of
// the caller's key pointer and checks the key first (DUL_NullKey,
// DUL_IllegalKey, pushed with the function's name).  Each request becomes an
// event of the state machine in the association's current state.

// Opens the process's one network: networkType "NETWORK TCP", mode "AE
// REQUESTOR", "AE ACCEPTOR" or "AE BOTH"; for the acceptor bit params points
// to the int port to listen on.  A timeout of 0 or less becomes 100 seconds.
ConditionCode DUL_OpenNetwork(const char* networkType, const char* mode, void* params, int timeout, int options,
                              DUL_NetworkKey** key);
ConditionCode DUL_DropNetwork(DUL_NetworkKey** key);

// Connects to params->calledPresentationAddress, sends the A-ASSOCIATE-RQ and
// waits for the answer (at most the network's time-out, else
// DUL_ReadTimeout); DUL_Normal when accepted (Sta6, params hold the answer),
// DUL_AssociationRejected with result, source and reason in params.  On any
// failure *association is null again.
ConditionCode DUL_RequestAssociation(DUL_NetworkKey** network, DUL_ServiceParameters* params,
                                     DUL_AssociationKey** association);
// Closes the connection without a word to the peer and frees the key.
ConditionCode DUL_DropAssociation(DUL_AssociationKey** association);
// A-RELEASE-RQ and its answer: DUL_ReleaseConfirmed normally.  Data that
// the peer still sends is read and dropped, a release collision is carried
// through; the whole wait ends within the network's time-out
// (DUL_ReadTimeout, pushed).
ConditionCode DUL_ReleaseAssociation(DUL_AssociationKey** association);
// A-ABORT, then what the peer still sends is read and dropped until it
// closes or the ARTIM timer runs out.
ConditionCode DUL_AbortAssociation(DUL_AssociationKey** association);

// From now on every wait for the peer on the association, to read or to
// have data taken, ends by deadline (milliseconds on the monotonic clock of
// platformMonotonicMilliseconds; 0 or less: no deadline).  A read that runs
// into it is DUL_ReadTimeout, a send a DUL_TCPIOError.
ConditionCode DUL_SetWaitDeadline(DUL_AssociationKey** association, std::int64_t deadline);

ConditionCode DUL_WritePDVs(DUL_AssociationKey** association, DUL_PdvArray* pdvs);
// Reads the next PDU: with block 1 it first waits up to timeout seconds (-1:
// the network's) and returns DUL_ReadTimeout, unpushed and with the state
// untouched, when nothing comes.  DUL_PDataArrived makes PDVs available to
// DUL_NextPDV; they point into the association's buffer and stay valid
// until the next read.
ConditionCode DUL_ReadPDVs(DUL_AssociationKey** association, DUL_PdvArray* pdvs, int block, int timeout);
ConditionCode DUL_NextPDV(DUL_AssociationKey** association, DUL_PdvRecord* pdv);
int DUL_AssociationSocket(DUL_AssociationKey* key);

// Sets the upper layer's, the state machine's and the PDU construction's
// debug switches.
void DUL_SetDebugLevel(int level);
bool dulUpperLayerDebug();

// The state machine event of a received PDU type.
int pduTypeEvent(Uint8 type);

#endif
