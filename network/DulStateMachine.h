#ifndef NETWORK_DULSTATEMACHINE_H
#define NETWORK_DULSTATEMACHINE_H

#include "network/DulRecords.h"

// The upper layer's finite state machine: every request of the caller and
// every PDU head read is an event, fed with the association's state into a
// table that names the action to run.  The table is the DICOM upper layer's, with
// two entries changed: an A-ASSOCIATE-RQ arriving while the own request waits
// for its answer runs AE-4, and a release request that gets no answer within
// the time-out runs AA-2T.

enum DUL_Event
{
    DUL_EV_AssociateRequestLocalUser = 0,   // "A-ASSOCIATE request (local user)"
    DUL_EV_TransportConnConfirmLocal = 1,   // "Transport conn confirmation (local)"
    DUL_EV_AssociateACPdu = 2,              // "A-ASSOCIATE-AC PDU (on transport)"
    DUL_EV_AssociateRJPdu = 3,              // "A-ASSOCIATE-RJ PDU (on transport)"
    DUL_EV_TransportConnIndication = 4,     // "Transport connection indication"
    DUL_EV_AssociateRQPdu = 5,              // "A-ASSOCIATE-RQ PDU (on tranport)"
    DUL_EV_AssociateResponseAccept = 6,     // "A-ASSOCIATE resp prim (accept)"
    DUL_EV_AssociateResponseReject = 7,     // "A-ASSOCIATE resp prim (reject)"
    DUL_EV_PDataRequest = 8,                // "P-DATA request primitive"
    DUL_EV_PDataTFPdu = 9,                  // "P-DATA-TF PDU (on transport)"
    DUL_EV_ReleaseRequest = 10,             // "A-RELEASE request primitive"
    DUL_EV_ReleaseRQPdu = 11,               // "A-RELEASE-RQ PDU (on transport)"
    DUL_EV_ReleaseRPPdu = 12,               // "A-RELEASE-RP PDU (on transport)"
    DUL_EV_ReleaseResponse = 13,            // "A-RELEASE response primitive"
    DUL_EV_AbortRequest = 14,               // "A-ABORT request primitive"
    DUL_EV_AbortPdu = 15,                   // "A-ABORT PDU (on transport)"
    DUL_EV_TransportConnClosed = 16,        // "Transport connection closed"
    DUL_EV_ARTIMTimerExpired = 17,          // "ARTIM timer expired (rej/rel)"
    DUL_EV_InvalidPdu = 18                  // "Unrecognized/invalid PDU"
};

const int DUL_NUMBER_OF_EVENTS = 19;
const int DUL_NUMBER_OF_STATES = 13;

// States 1 to 13.
enum DUL_State
{
    DUL_Sta1 = 1,    // idle
    DUL_Sta2 = 2,    // connection open, waiting for an A-ASSOCIATE-RQ
    DUL_Sta3 = 3,    // waiting for the local answer to a received request
    DUL_Sta4 = 4,    // waiting for the connection to open
    DUL_Sta5 = 5,    // waiting for an A-ASSOCIATE-AC or -RJ
    DUL_Sta6 = 6,    // association established, data transfer
    DUL_Sta7 = 7,    // waiting for an A-RELEASE-RP
    DUL_Sta8 = 8,    // waiting for the local answer to a received release
    DUL_Sta9 = 9,    // collision, requestor: waiting for the local release answer
    DUL_Sta10 = 10,  // collision, acceptor: waiting for the A-RELEASE-RP
    DUL_Sta11 = 11,  // collision, requestor: waiting for the A-RELEASE-RP
    DUL_Sta12 = 12,  // collision, acceptor: waiting for the local release answer
    DUL_Sta13 = 13   // waiting for the connection to close
};

enum DUL_Action
{
    DUL_AE_1 = 0, DUL_AE_2, DUL_AE_3, DUL_AE_4, DUL_AE_5, DUL_AE_6, DUL_AE_7, DUL_AE_8,
    DUL_DT_1, DUL_DT_2,
    DUL_AA_1, DUL_AA_2, DUL_AA_2T, DUL_AA_3, DUL_AA_4, DUL_AA_5, DUL_AA_6, DUL_AA_7, DUL_AA_8,
    DUL_AR_1, DUL_AR_2, DUL_AR_3, DUL_AR_4, DUL_AR_5, DUL_AR_6, DUL_AR_7, DUL_AR_8, DUL_AR_9, DUL_AR_10,
    DUL_NO_ACTION
};

// A next state of -1: the action sets the state itself.
const int DUL_STATE_SET_BY_ACTION = -1;

// The parameter of "A-ASSOCIATE resp prim (reject)" and "A-ABORT request
// primitive".
struct DUL_AbortRejectParameters
{
    Uint8 result;
    Uint8 source;
    Uint8 reason;
};

typedef ConditionCode (*DUL_ActionFunction)(DUL_NetworkKey** network, DUL_AssociationKey** association,
                                            int nextState, void* parameter);

struct PRV_StateTableEntry
{
    int event;
    int state;
    int action;
    int nextState;
    char eventName[64];
    char actionName[64];
    DUL_ActionFunction actionFunction;
};

// Fills the names and functions of the table; DUL_Normal.
ConditionCode PRV_InitStateTable();
// The entry for an event (0..18) and a state (1..13), null outside.
const PRV_StateTableEntry* PRV_StateTableEntryFor(int event, int state);
// Runs the action of (event, state) and returns its result; an event or
// state outside the table, or an entry without action, is
// DUL_StateMachineError.  network may be null for events of an association.
ConditionCode PRV_StateMachine(DUL_NetworkKey** network, DUL_AssociationKey** association, int event, int state,
                               void* parameter);
void PRV_SetStateMachineDebug(int level);

void PRV_StartARTIMTimer(DUL_AssociationKey* association);
void PRV_StopARTIMTimer(DUL_AssociationKey* association);

// The actions, one function each.
ConditionCode AE_1_TransportConnect(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_2_SendAssociateRQPDU(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_3_AssociateConfirmationAccept(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_4_AssociateConfirmationReject(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_5_TransportConnectResponse(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_6_ExamineAssociateRequest(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_7_SendAssociateAC(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AE_8_SendAssociateRJ(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode DT_1_SendPDATAPDU(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode DT_2_IndicatePData(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_1_SendAABORTPDU(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_2_CloseTransport(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_2_CloseTransportReadTimeout(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_3_IndicatePeerAborted(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_4_IndicateAPAbort(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_5_StopARTIMTimer(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_6_IgnorePDU(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_7_State13SendAbort(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AA_8_UnrecognizedPDUSendAbort(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_1_SendReleaseRQ(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_2_IndicateRelease(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_3_ConfirmRelease(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_4_SendReleaseRP(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_5_StopARTIMTimer(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_6_IndicatePDATAPDU(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_7_SendPDATAPDU(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_8_IndicateARELEASE(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_9_SendARELEASERP(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);
ConditionCode AR_10_ConfirmRelease(DUL_NetworkKey**, DUL_AssociationKey**, int, void*);

#endif
