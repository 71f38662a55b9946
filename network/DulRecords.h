#ifndef NETWORK_DULRECORDS_H
#define NETWORK_DULRECORDS_H

#include "foundation/FndList.h"
#include "foundation/FndString.h"
#include <cstdint>

#include "foundation/FndTypes.h"
#include "network/NetCondition.h"
#include "network/NetList.h"

// The records of the upper layer: the network key and the association key
// (allocated and owned by the upper layer), the A-ASSOCIATE service
// parameters (owned by the caller), presentation contexts and PDVs.  All are
// plain structures allocated with malloc and freed with free, except the
// extended negotiation items, which hold a string and are made with new.

#define DUL_NETWORK_TCP "NETWORK TCP"
#define DUL_KEY_NETWORK "KEY NETWORK"
#define DUL_KEY_ASSOCIATION "KEY ASSOCIATION"

const int DUL_ROLE_ACCEPTOR = 1;
const int DUL_ROLE_REQUESTOR = 2;
const int DUL_ROLE_BOTH = 3;

const int DUL_KEY_TAG_SIZE = 32;

// Bounds of the maximum receive length that this side announces.
const Uint32 DUL_MIN_OWN_MAX_PDU = 4096;
const Uint32 DUL_MAX_OWN_MAX_PDU = 131072;
// Room beyond the own maximum in the P-DATA buffer of an association.
const Uint32 DUL_PDATA_BUFFER_MARGIN = 100;

struct DUL_NetworkKey
{
    char keyTag[DUL_KEY_TAG_SIZE];       // "KEY NETWORK"
    char networkType[DUL_KEY_TAG_SIZE];  // "NETWORK TCP"
    int roleBits;                        // 1 acceptor, 2 requestor, 3 both
    int initialState;                    // state of a new association
    int timeout;                         // seconds, inherited by associations
    int options;
    int listenPort;
    int listenSocket;                    // -1 when there is none
};

// The head of a PDU read ahead to choose the state machine event.
struct DUL_PduHead
{
    Uint8 bytes[6];
    Uint8 type;
    Uint8 reserved;
    Uint32 length;
};

const int DUL_HEAD_NONE = 1;
const int DUL_HEAD_HELD = 2;

enum DUL_PdvKind
{
    DUL_PdvCommand = 0,
    DUL_PdvData = 1
};

struct DUL_PdvRecord
{
    Uint32 fragmentLength;       // data bytes
    Uint8 presentationContextID;
    DUL_PdvKind pdvType;
    int lastPDV;                 // 1 on the last fragment
    void* data;
};

struct DUL_PdvArray
{
    Uint32 count;
    DUL_PdvRecord* pdv;
};

struct DUL_AssociationKey
{
    char keyTag[DUL_KEY_TAG_SIZE];       // "KEY ASSOCIATION"
    char networkType[DUL_KEY_TAG_SIZE];
    int roleBits;
    char peerHostName[64];
    int established;
    int state;                           // 1 to 13
    int transportState;                  // 3 connected, 2 connect failed
    int timeout;                         // seconds
    // Start of the ARTIM timer on the monotonic clock in milliseconds, 0
    // while the timer is stopped.
    std::int64_t timerStart;
    // The time on the monotonic clock (milliseconds) by which every wait
    // for the peer ends, to read or to take what is sent; 0 for none.  It
    // bounds a whole exchange, however the peer spreads it out.
    std::int64_t waitDeadline;
    Uint32 requestorMaxPDU;
    Uint32 acceptorMaxPDU;
    Uint32 peerMaxPDU;                   // outgoing P-DATA-TF are cut to it
    Uint32 ownMaxPDU;                    // longer incoming P-DATA-TF are refused
    int socket;                          // -1 when closed
    int headState;                       // DUL_HEAD_NONE or DUL_HEAD_HELD
    DUL_PduHead pduHead;
    Uint32 pdvCount;
    int pdvIndex;                        // -1 when no PDV is left
    DUL_PdvRecord currentPDV;
    Uint8* pdvItem;                      // current PDV item in pdataBuffer
    Uint32 pdataLength;                  // body length of the last P-DATA-TF
    Uint8* pdataBuffer;                  // ownMaxPDU + margin bytes, same block
};

// One item of SOP class extended negotiation, kept in an FndList.
struct DUL_ExtNegItem
{
    Uint8 type;
    Uint8 reserved;
    Uint16 itemLength;
    Uint16 uidLength;
    FndString sopClassUID;
    Uint8* applicationInfo;              // malloc'd, may be null
    Uint16 applicationInfoLength;
};

typedef FndList<DUL_ExtNegItem*> DUL_ExtNegList;

struct DUL_TransferSyntaxNode
{
    NetListNode node;
    char transferSyntax[65];
};

struct DUL_PresentationCtx
{
    NetListNode node;
    Uint8 presentationContextID;
    char abstractSyntax[65];
    NetList* proposedTransferSyntaxes;   // of DUL_TransferSyntaxNode
    char acceptedTransferSyntax[65];
    Uint8 result;                        // 0 to 4, 255 while not answered
    int proposedSCRole;                  // 0 default, 1 SCU, 2 SCP, 3 both
    int acceptedSCRole;
};

struct DUL_ServiceParameters
{
    char applicationContextName[65];
    char callingAPTitle[17];
    char calledAPTitle[17];
    char respondingAPTitle[17];
    Uint32 maxPDU;
    Uint16 result;
    Uint16 source;
    Uint16 reason;
    char callingPresentationAddress[64];
    char calledPresentationAddress[64];
    NetList* requestedPresentationContexts;
    NetList* acceptedPresentationContexts;
    char requestorImplementationClassUID[65];
    char requestorImplementationVersionName[17];
    char acceptorImplementationClassUID[65];
    char acceptorImplementationVersionName[17];
    Uint32 peerMaxPDU;
    DUL_ExtNegList* requestedExtNegList;
    DUL_ExtNegList* acceptedExtNegList;
};

// Extended negotiation items: made by the PDU parser or by a caller, owned by
// the list of the service parameters that holds them.
DUL_ExtNegItem* DUL_MakeExtNegItem(const char* sopClassUID, const Uint8* info, Uint16 infoLength);
void DUL_FreeExtNegItem(DUL_ExtNegItem* item);
// Frees every item, then the list; clears *list.
void DUL_FreeExtNegList(DUL_ExtNegList** list);

// Frees every context of the list with its transfer syntax nodes and list,
// then the list itself; clears *list.  A null list does nothing.
void DUL_FreePresentationCtxList(NetList** list);

// Frees the four lists that hang off the service parameters (both context
// lists and both extended negotiation lists) and clears the pointers.
void DUL_FreeServiceParameterLists(DUL_ServiceParameters* params);

// Helpers of the upper layer, shared by its parts and the acceptor side.

// Copies at most size - 1 characters and always ends with a NUL.
void dulCopyText(char* destination, const char* source, Uint32 size);

// Checks a key argument; pushes DUL_NullKey or DUL_IllegalKey with caller.
ConditionCode checkNetworkKey(DUL_NetworkKey** key, const char* caller);
ConditionCode checkAssociationKey(DUL_AssociationKey** key, const char* caller);

// Makes an association key of the network, in its initial state, with an
// empty or the given peer host name and one block holding the P-DATA buffer
// of ownMaxPDU + margin bytes.  DUL_KeyCreateFailed when memory is short.
ConditionCode makeAssociationKey(DUL_NetworkKey* network, const char* peerHostName,
                                 Uint32 ownMaxPDU, DUL_AssociationKey** key);
// Closes the connection when it is still open, frees the key, clears *key.
void destroyAssociationKey(DUL_AssociationKey** key);

#endif
