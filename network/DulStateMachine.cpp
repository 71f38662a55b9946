/*
 * Drives one association through the upper layer's states: an event and the current state pick a
 * cell, and that cell names the action to run and the state to hand it. PRV_InitStateTable must
 * run first, since it joins the compact transitions to the action functions in stateTable, which
 * PRV_StateMachine then indexes. The actions do the work by calling the transport, PDU reading and
 * PDU building routines, and they set the new state themselves, so a failed action can leave the
 * old one. What they share is the association key: state, timer start, held PDU head, size limits
 * and PDV position. Their results are conditions, and some of these, such as DUL_PDataArrived or
 * DUL_ReleaseConfirmed, report news rather than failure.
 */
#include "network/DulStateMachine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>

#include "network/DulAssociatePdu.h"
#include "network/DulCondition.h"
#include "network/DulDataPdu.h"
#include "network/DulPduReader.h"
#include "network/DulTransport.h"
#include "platform/PlatformClock.h"

namespace {

// Nonzero makes AE_3 and AE_6 dump the association PDUs they read to standard output.
int stateMachineDebug = 0;

// Pairs an event number with its text. PRV_InitStateTable searches for the number, so the order of
// the rows does not matter.
struct EventName
{
    int event;
    const char* name;
};

const EventName eventNames[] = {
    {DUL_EV_AssociateRequestLocalUser, "A-ASSOCIATE request (local user)"},
    {DUL_EV_TransportConnConfirmLocal, "Transport conn confirmation (local)"},
    {DUL_EV_AssociateACPdu, "A-ASSOCIATE-AC PDU (on transport)"},
    {DUL_EV_AssociateRJPdu, "A-ASSOCIATE-RJ PDU (on transport)"},
    {DUL_EV_TransportConnIndication, "Transport connection indication"},
    {DUL_EV_AssociateRQPdu, "A-ASSOCIATE-RQ PDU (on tranport)"},
    {DUL_EV_AssociateResponseAccept, "A-ASSOCIATE resp prim (accept)"},
    {DUL_EV_AssociateResponseReject, "A-ASSOCIATE resp prim (reject)"},
    {DUL_EV_PDataRequest, "P-DATA request primitive"},
    {DUL_EV_PDataTFPdu, "P-DATA-TF PDU (on transport)"},
    {DUL_EV_ReleaseRequest, "A-RELEASE request primitive"},
    {DUL_EV_ReleaseRQPdu, "A-RELEASE-RQ PDU (on transport)"},
    {DUL_EV_ReleaseRPPdu, "A-RELEASE-RP PDU (on transport)"},
    {DUL_EV_ReleaseResponse, "A-RELEASE response primitive"},
    {DUL_EV_AbortRequest, "A-ABORT request primitive"},
    {DUL_EV_AbortPdu, "A-ABORT PDU (on transport)"},
    {DUL_EV_TransportConnClosed, "Transport connection closed"},
    {DUL_EV_ARTIMTimerExpired, "ARTIM timer expired (rej/rel)"},
    {DUL_EV_InvalidPdu, "Unrecognized/invalid PDU"},
};

// Joins an action number to its text and its function. An action that a transition uses but that
// has no row here would keep a null function, and its event would be refused at run time.
struct ActionRow
{
    int action;
    const char* name;
    DUL_ActionFunction function;
};

// AA_2 and AA_2T both close the transport and differ in their result: the second reports
// DUL_ReadTimeout, so that an unanswered release request is not taken for an orderly close.
const ActionRow actionRows[] = {
    {DUL_AE_1, "AE 1 Transport Connect", AE_1_TransportConnect},
    {DUL_AE_2, "AE 2 Send Associate RQ PDU", AE_2_SendAssociateRQPDU},
    {DUL_AE_3, "AE 3 Associate Confirmation Accept", AE_3_AssociateConfirmationAccept},
    {DUL_AE_4, "AE 4 Associate Confirmation Reject", AE_4_AssociateConfirmationReject},
    {DUL_AE_5, "AE 5 Transport Connect Response", AE_5_TransportConnectResponse},
    {DUL_AE_6, "AE 6 Examine Associate Request", AE_6_ExamineAssociateRequest},
    {DUL_AE_7, "AE 7 Send Associate AC", AE_7_SendAssociateAC},
    {DUL_AE_8, "AE 8 Send Associate RJ", AE_8_SendAssociateRJ},
    {DUL_DT_1, "DT 1 Send P DATA PDU", DT_1_SendPDATAPDU},
    {DUL_DT_2, "DT 2 Indicate P DATA PDU Received", DT_2_IndicatePData},
    {DUL_AA_1, "AA 1 Send A ABORT PDU", AA_1_SendAABORTPDU},
    {DUL_AA_2, "AA 2 Close Transport", AA_2_CloseTransport},
    {DUL_AA_2T, "AA 2 Close Transport (Read Timeout)", AA_2_CloseTransportReadTimeout},
    {DUL_AA_3, "AA 3 Indicate Peer Aborted", AA_3_IndicatePeerAborted},
    {DUL_AA_4, "AA 4 Indicate AP Abort", AA_4_IndicateAPAbort},
    {DUL_AA_5, "AA 5 Stop ARTIM timer", AA_5_StopARTIMTimer},
    {DUL_AA_6, "AA 6 Ignore PDU", AA_6_IgnorePDU},
    {DUL_AA_7, "AA 7 State 13 Send Abort", AA_7_State13SendAbort},
    {DUL_AA_8, "AA 8 Unrecognized PDU Send Abort", AA_8_UnrecognizedPDUSendAbort},
    {DUL_AR_1, "AR 1 Send Release RQ", AR_1_SendReleaseRQ},
    {DUL_AR_2, "AR 2 Indicate Release", AR_2_IndicateRelease},
    {DUL_AR_3, "AR 3 Confirm Release", AR_3_ConfirmRelease},
    {DUL_AR_4, "AR 4 Send Release RP", AR_4_SendReleaseRP},
    {DUL_AR_5, "AR 5 Stop ARTIM timer", AR_5_StopARTIMTimer},
    {DUL_AR_6, "AR 6 Indicate P DATA PDU", AR_6_IndicatePDATAPDU},
    {DUL_AR_7, "AR 7 Send P DATA PDU", AR_7_SendPDATAPDU},
    {DUL_AR_8, "AR 8 Indicate A RELEASE", AR_8_IndicateARELEASE},
    {DUL_AR_9, "AR 9 Send A RELEASE RP", AR_9_SendARELEASERP},
    {DUL_AR_10, "AR 10 Confirm Release", AR_10_ConfirmRelease},
};

// One cell of the compact table. The next state is only handed to the action, which decides when,
// and whether, to take it.
struct Transition
{
    int action;
    int nextState;
};

// The transitions: one row per event, one column per state (Sta1 to Sta13).
#define XX {DUL_NO_ACTION, 0}
// Pastes the prefix on, so T(AE_1, 4) becomes {DUL_AE_1, 4}.
#define T(action, next) {DUL_##action, next}
// Marks the two cells, AE_6 in Sta2 and AR_8 in Sta7, whose action picks the state itself and
// ignores the one passed in.
#define STAR DUL_STATE_SET_BY_ACTION
// Cells are found by position alone, so the rows must stay in the order of the event numbers and
// the columns in the order of the states. For example, a release response (row 13) in Sta9 gives
// AR_9 and Sta11, while in Sta8 it gives AR_4 and Sta13. An XX cell means that the event is
// refused in that state.
const Transition transitions[DUL_NUMBER_OF_EVENTS][DUL_NUMBER_OF_STATES] = {
    //        Sta1          Sta2          Sta3          Sta4          Sta5          Sta6          Sta7          Sta8          Sta9          Sta10          Sta11         Sta12         Sta13
    /*  0 */ {T(AE_1, 4),   XX,           XX,           XX,           XX,           XX,           XX,           XX,           XX,           XX,            XX,           XX,           XX},
    /*  1 */ {XX,           XX,           XX,           T(AE_2, 5),   XX,           XX,           XX,           XX,           XX,           XX,            XX,           XX,           XX},
    /*  2 */ {XX,           T(AA_1, 13),  T(AA_8, 13),  XX,           T(AE_3, 6),   T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),   T(AA_8, 13),  T(AA_8, 13),  T(AA_6, 13)},
    /*  3 */ {XX,           T(AA_1, 13),  T(AA_8, 13),  XX,           T(AE_4, 1),   T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),   T(AA_8, 13),  T(AA_8, 13),  T(AA_6, 13)},
    /*  4 */ {T(AE_5, 2),   XX,           XX,           XX,           XX,           XX,           XX,           XX,           XX,           XX,            XX,           XX,           XX},
    /*  5 */ {XX,           T(AE_6, STAR), T(AA_8, 13), XX,           T(AE_4, 1),   T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),   T(AA_8, 13),  T(AA_8, 13),  T(AA_7, 13)},
    /*  6 */ {XX,           XX,           T(AE_7, 6),   XX,           XX,           XX,           XX,           XX,           XX,           XX,            XX,           XX,           XX},
    /*  7 */ {XX,           XX,           T(AE_8, 13),  XX,           XX,           XX,           XX,           XX,           XX,           XX,            XX,           XX,           XX},
    /*  8 */ {XX,           XX,           XX,           XX,           XX,           T(DT_1, 6),   XX,           T(AR_7, 8),   XX,           XX,            XX,           XX,           XX},
    /*  9 */ {XX,           T(AA_1, 13),  T(AA_8, 13),  XX,           T(AA_8, 13),  T(DT_2, 6),   T(AR_6, 7),   T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),   T(AA_8, 13),  T(AA_8, 13),  T(AA_6, 13)},
    /* 10 */ {XX,           XX,           XX,           XX,           XX,           T(AR_1, 7),   XX,           XX,           XX,           XX,            XX,           XX,           XX},
    /* 11 */ {XX,           T(AA_1, 13),  T(AA_8, 13),  XX,           T(AA_8, 13),  T(AR_2, 8),   T(AR_8, STAR), T(AA_8, 13), T(AA_8, 13),  T(AA_8, 13),   T(AA_8, 13),  T(AA_8, 13),  T(AA_6, 13)},
    /* 12 */ {XX,           T(AA_1, 13),  T(AA_8, 13),  XX,           T(AA_8, 13),  T(AA_8, 13),  T(AR_3, 1),   T(AA_8, 13),  T(AA_8, 13),  T(AR_10, 12),  T(AR_3, 1),   T(AA_8, 13),  T(AA_6, 13)},
    /* 13 */ {XX,           XX,           XX,           XX,           XX,           XX,           XX,           T(AR_4, 13),  T(AR_9, 11),  XX,            XX,           T(AR_4, 13),  XX},
    /* 14 */ {XX,           XX,           T(AA_1, 13),  T(AA_2, 1),   T(AA_1, 13),  T(AA_1, 13),  T(AA_1, 13),  T(AA_1, 13),  T(AA_1, 13),  T(AA_1, 13),   T(AA_1, 13),  T(AA_1, 13),  XX},
    /* 15 */ {XX,           T(AA_2, 1),   T(AA_3, 1),   XX,           T(AA_3, 1),   T(AA_3, 1),   T(AA_3, 1),   T(AA_3, 1),   T(AA_3, 1),   T(AA_3, 1),    T(AA_3, 1),   T(AA_3, 1),   T(AA_2, 1)},
    /* 16 */ {XX,           T(AA_5, 1),   T(AA_4, 1),   T(AA_4, 1),   T(AA_4, 1),   T(AA_4, 1),   T(AA_4, 1),   T(AA_4, 1),   T(AA_4, 1),   T(AA_4, 1),    T(AA_4, 1),   T(AA_4, 1),   T(AR_5, 1)},
    /* 17 */ {XX,           T(AA_2, 1),   XX,           XX,           XX,           XX,           T(AA_2T, 1),  XX,           XX,           XX,            XX,           XX,           T(AA_2, 1)},
    /* 18 */ {XX,           T(AA_1, 13),  T(AA_8, 13),  XX,           T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),  T(AA_8, 13),   T(AA_8, 13),  T(AA_8, 13),  T(AA_7, 13)},
};
#undef XX
#undef T
#undef STAR

// All zero until PRV_InitStateTable fills it. Before that each function pointer is null, and
// PRV_StateMachine answers any event with DUL_StateMachineError.
PRV_StateTableEntry stateTable[DUL_NUMBER_OF_EVENTS][DUL_NUMBER_OF_STATES];

// ---- helpers of the actions ----------------------------------------------

// Every action that uses the transport first checks that there is one.
ConditionCode checkTransport(DUL_NetworkKey** network, DUL_AssociationKey* association)
{
    // The type is compared as text with the association's own copy, so the check works without a
    // network key.
    if (std::strcmp(association->networkType, DUL_NETWORK_TCP) == 0)
        return DUL_Normal;
    // Many callers in DulService.cpp pass a null network, for instance for release, abort and
    // data. The message then names the association's type instead.
    const char* type = network != nullptr && *network != nullptr ? (*network)->networkType : association->networkType;
    return PushCondition(DUL_UnsupportedNetworkType, DUL_UnsupportedNetworkType_Text, type);
}

// Prints a PDU as hex for debugging, 16 bytes to a line. The size given must cover the head as
// well, as pdu points to the first head byte.
void dumpPDU(const char* text, const Uint8* pdu, Uint32 size)
{
    std::cout << "PDU Type: " << text << " PDU Length: " << size << std::endl;
    // The length printed above is the true one; only the dump is cut. A PDU of 2000 bytes is
    // announced as 2000 and shown as 32 lines of 16.
    if (size > 512) {
        std::cout << "Only dumping 512 bytes" << std::endl;
        size = 512;
    }
    // Two spaces, two hex digits and the terminator take 5 of these 8 bytes.
    char hex[8];
    for (Uint32 i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "  %02x", static_cast<unsigned>(pdu[i]));
        std::cout << hex;
        // Counting from one puts the break after the 16th byte (i = 15), not before it.
        if ((i + 1) % 16 == 0)
            std::cout << '\n';
    }
    std::cout << std::endl;
}

// The state changes of this file all go through here. PRV_StateMachine does not touch the state,
// so an action that returns without calling this leaves it as it was.
void setState(DUL_AssociationKey* association, int nextState)
{
    association->state = nextState;
}

// Reads the body of an A-RELEASE or A-ASSOCIATE-RJ, which is not examined
// beyond its first bytes.
ConditionCode readShortBody(DUL_AssociationKey* association, Uint8* buffer, Uint32* length)
{
    // The limit passed is DUL_SHORT_BODY_BUFFER whatever the caller provides, so buffer must be at
    // least that large; both callers declare their array with this constant.
    return readPDUContents(association, buffer, DUL_SHORT_BODY_BUFFER, 0, -1, length);
}

// Reads a P-DATA-TF body into the association's buffer and makes its PDVs
// available.
ConditionCode receivePData(DUL_AssociationKey* association)
{
    // The old PDVs are given up before the read, because they point into the buffer that is about
    // to be overwritten. If the read fails, no PDV of the previous PDU is left on offer.
    association->pdvIndex = -1;
    association->pdvCount = 0;
    Uint32 length = 0;
    // The limit comes from ownMaxPDU and not from peerMaxPDU, since this is data coming in; the
    // margin is added on top.
    const ConditionCode cond = readPDUContents(association, association->pdataBuffer,
                                               association->ownMaxPDU + DUL_PDATA_BUFFER_MARGIN, 0, -1, &length);
    if (cond != DUL_Normal)
        return cond;
    // The body is split into PDVs only after it has been read completely, and a failure there is
    // passed on to the caller.
    return indicatePDataBody(association, length);
}

// The sending actions: check the transport, send, and take the next state
// only once the PDU went out.
template <typename Send>
ConditionCode sendThenSetState(DUL_NetworkKey** network, DUL_AssociationKey* association, int nextState, Send send)
{
    ConditionCode cond = checkTransport(network, association);
    if (cond != DUL_Normal)
        return cond;
    // Runs before this function returns, so the callers' lambdas may capture their locals by
    // reference.
    cond = send();
    if (cond != DUL_Normal)
        return cond;
    // A failed send has returned above with the state unchanged. If the A-RELEASE-RQ cannot be
    // sent, for example, the association stays in Sta6 and does not wait in Sta7 for an answer to
    // something never sent.
    setState(association, nextState);
    return DUL_Normal;
}

// The release PDUs, whose short body is read only to keep the stream in
// step: check the transport, read the body, take the next state and report
// `result`.
ConditionCode readReleaseBody(DUL_NetworkKey** network, DUL_AssociationKey* association, int nextState,
                              ConditionCode result)
{
    ConditionCode cond = checkTransport(network, association);
    if (cond != DUL_Normal)
        return cond;
    // The contents are thrown away on return. Without the read, these bytes would be taken for the
    // head of the next PDU.
    Uint8 body[DUL_SHORT_BODY_BUFFER];
    Uint32 length = 0;
    cond = readShortBody(association, body, &length);
    if (cond != DUL_Normal)
        return cond;
    // Reached only when the whole body was read. A failed read returns its own condition and keeps
    // the old state.
    setState(association, nextState);
    // The result is returned without being pushed, because a peer's release request or
    // confirmation is news to act on and not an error.
    return result;
}

// Common part of AA_1, AA_7 and AA_8, which differ in source, reason and whether the ARTIM timer
// starts. The timer starts only after the abort went out, so the time spent sending does not count
// against the wait for the peer to close.
ConditionCode sendAbort(DUL_NetworkKey** network, DUL_AssociationKey* association, int nextState, Uint8 source,
                        Uint8 reason, bool startTimer)
{
    const ConditionCode cond = sendThenSetState(network, association, nextState,
                                                [&] { return sendAbortTCP(association, source, reason); });
    if (cond == DUL_Normal && startTimer)
        PRV_StartARTIMTimer(association);
    return cond;
}

// The parsed items of extended negotiation now belong to the service
// parameters: a copy replaces what the destination held.  On failure the
// PDU's lists are freed, as the caller gives up on the PDU.
ConditionCode takeExtNegList(DUL_AssociatePdu* pdu, DUL_ExtNegList** destination, const char* routine)
{
    // A PDU without extended negotiation leaves the destination as it is.
    if (pdu->userInfo.extNegList == nullptr)
        return DUL_Normal;
    // The copy is finished before the old list is freed, so running out of memory leaves the
    // destination with its previous, still valid list.
    DUL_ExtNegList* list = new (std::nothrow) DUL_ExtNegList();
    // The null test comes first, so nothing is copied into a list that could not be allocated;
    // deleting a null pointer does nothing.
    if (list == nullptr || copyExtNegList(pdu->userInfo.extNegList, list) != DUL_Normal) {
        delete list;
        // The PDU's lists are gone after this. The callers must return on failure without freeing
        // them again, as AE_3 and AE_6 do.
        freeAssociatePDULists(pdu, true);
        return PushCondition(DUL_MallocFailed, DUL_MallocFailed_Text, routine,
                             static_cast<int>(sizeof(DUL_ExtNegList)));
    }
    DUL_FreeExtNegList(destination);
    *destination = list;
    return DUL_Normal;
}

// Common end of the connection for AA_2, AA_2T, AA_3, AA_4 and AR_3. The association key itself
// stays allocated; freeing it is left to the owner, for instance through DUL_DropAssociation.
ConditionCode closeTransport(DUL_NetworkKey** network, DUL_AssociationKey* association, int nextState)
{
    const ConditionCode cond = checkTransport(network, association);
    if (cond != DUL_Normal)
        return cond;
    PRV_StopARTIMTimer(association);
    // The PDU that led here, such as an A-ABORT or A-RELEASE-RP, has had only its head looked at.
    // Its body goes down with the connection, so the head must not be left to be matched with
    // later bytes.
    forgetPDUHead(association);
    shutTransport(association);
    setState(association, nextState);
    return DUL_Normal;
}

} // namespace

// ---- table ---------------------------------------------------------------

ConditionCode PRV_InitStateTable()
{
    // The whole table is rebuilt from constant data, so running this again gives the same
    // contents. DUL_OpenNetwork does so on each call, even one that then fails.
    for (int e = 0; e < DUL_NUMBER_OF_EVENTS; ++e) {
        for (int s = 0; s < DUL_NUMBER_OF_STATES; ++s) {
            PRV_StateTableEntry& entry = stateTable[e][s];
            // Needed because the searches below write only on a match: a cell without an action
            // must end up with a null function and an empty name.
            std::memset(&entry, 0, sizeof entry);
            entry.event = e;
            // States count from 1 and columns from 0, so column 0 is Sta1 and column 12 is Sta13.
            entry.state = s + 1;
            entry.action = transitions[e][s].action;
            entry.nextState = transitions[e][s].nextState;
            for (const EventName& n : eventNames) {
                if (n.event == e) {
                    // Takes at most 63 characters of the name; snprintf also ends the text within
                    // the size of the field.
                    std::snprintf(entry.eventName, sizeof entry.eventName, "%.*s", 63, n.name);
                    break;
                }
            }
            // DUL_NO_ACTION has no row, so an XX cell runs through without a match and keeps its
            // null function. PRV_StateMachine and refuseInvalidPDU recognise a refused event by
            // exactly that.
            for (const ActionRow& a : actionRows) {
                if (a.action == entry.action) {
                    std::snprintf(entry.actionName, sizeof entry.actionName, "%.*s", 63, a.name);
                    entry.actionFunction = a.function;
                    break;
                }
            }
        }
    }
    return DUL_Normal;
}

// Looks up a cell without running it. Null means that event or state is out of range; a valid cell
// can still have a null actionFunction, so a caller has to test both, as refuseInvalidPDU does.
// The entry belongs to the static table and must not be freed.
const PRV_StateTableEntry* PRV_StateTableEntryFor(int event, int state)
{
    if (event < 0 || event >= DUL_NUMBER_OF_EVENTS || state < 1 || state > DUL_NUMBER_OF_STATES)
        return nullptr;
    return &stateTable[event][state - 1];
}

// Runs one event. The state is taken from the argument and not compared with the association's
// own, so callers must pass the current one, as runEvent does. The return value is the action's,
// which means that a condition other than DUL_Normal need not be a failure.
ConditionCode PRV_StateMachine(DUL_NetworkKey** network, DUL_AssociationKey** association, int event, int state,
                               void* parameter)
{
    // Both range checks must come before the table is indexed, as event and state are used
    // directly as subscripts.
    if (event < 0 || event >= DUL_NUMBER_OF_EVENTS) {
        std::cerr << "Bad event: " << event << std::endl << "This must be a coding error of some kind." << std::endl;
        return PushCondition(DUL_StateMachineError, DUL_StateMachineError_Text, state, event);
    }
    if (state < 1 || state > DUL_NUMBER_OF_STATES) {
        std::cerr << "Bad state: " << state << std::endl << "This must be a coding error of some kind." << std::endl;
        return PushCondition(DUL_StateMachineError, DUL_StateMachineError_Text, state, event);
    }
    const PRV_StateTableEntry& entry = stateTable[event][state - 1];
    // The actions dereference the association without a test of their own and rely on this one.
    if (association == nullptr || *association == nullptr)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "PRV_StateMachine without an association");
    // This is how a request at the wrong time ends: DUL_WritePDVs in Sta7, after the own release
    // request, finds an XX cell and gets DUL_StateMachineError. Nothing is sent and the state
    // stays.
    if (entry.actionFunction == nullptr) {
        std::cerr << "PRV_StateMachine: No action defined, state: " << state << " event " << event << std::endl;
        return PushCondition(DUL_StateMachineError, DUL_StateMachineError_Text, state, event);
    }
    // For example, a release request in Sta6 calls AR_1 with next state 7, and AR_1 moves to Sta7
    // once the PDU is out.
    return entry.actionFunction(network, association, entry.nextState, parameter);
}

void PRV_SetStateMachineDebug(int level)
{
    stateMachineDebug = level;
}

// Only notes the time; nothing fires by itself. The expiry shows when a read works out its
// remaining wait from timerStart and runs out, which nextEvent turns into
// DUL_EV_ARTIMTimerExpired. Calling this again restarts the wait from now.
void PRV_StartARTIMTimer(DUL_AssociationKey* association)
{
    association->timerStart = platformMonotonicMilliseconds();
}

// Zero stands for a timer that is not running.
void PRV_StopARTIMTimer(DUL_AssociationKey* association)
{
    association->timerStart = 0;
}

// ---- actions -------------------------------------------------------------

// Connects to the called presentation address; Sta4 whatever the outcome.
ConditionCode AE_1_TransportConnect(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                    void* parameter)
{
    DUL_AssociationKey* key = *association;
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    // A head kept from an earlier connection would otherwise be taken for the start of the answer
    // on this one.
    forgetPDUHead(key);
    cond = requestAssociationTCP(static_cast<DUL_ServiceParameters*>(parameter), key);
    // Set even when connecting failed, because DUL_RequestAssociation then reports the connection
    // as closed. That event has an action in Sta4 (AA_4, back to Sta1) but none in Sta1.
    setState(key, nextState);
    return cond;
}

// Builds the A-ASSOCIATE-RQ from the service parameters and sends it.
ConditionCode AE_2_SendAssociateRQPDU(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                      void* parameter)
{
    DUL_AssociationKey* key = *association;
    // Sta5, the wait for the answer, is entered only if the request was sent; parameter has to
    // point to the DUL_ServiceParameters it is built from.
    return sendThenSetState(network, key, nextState, [&] {
        return sendAssociationRQTCP(static_cast<DUL_ServiceParameters*>(parameter), key);
    });
}

// Reads the A-ASSOCIATE-AC into the service parameters.
ConditionCode AE_3_AssociateConfirmationAccept(DUL_NetworkKey** network, DUL_AssociationKey** association,
                                               int nextState, void* parameter)
{
    DUL_AssociationKey* key = *association;
    // Used without a null test, so the caller must supply it; DUL_RequestAssociation refuses null
    // parameters beforehand.
    DUL_ServiceParameters* params = static_cast<DUL_ServiceParameters*>(parameter);
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    // readPDU hands over a buffer that holds head and body, while length counts the body alone.
    // That is why raw[0] is the PDU type and the dump adds the head length.
    Uint8* raw = nullptr;
    Uint32 length = 0;
    cond = readPDU(key, 0, -1, &raw, &length);
    if (cond != DUL_Normal)
        return cond;
    // The buffer has to be released with free, and the early returns below rely on this owner to
    // do it.
    std::unique_ptr<Uint8, decltype(&std::free)> buffer(raw, &std::free);
    if (stateMachineDebug)
        dumpPDU("Associate Accept", raw, length + DUL_PDU_HEAD_LENGTH);
    if (raw[0] != DUL_TYPE_ASSOCIATE_AC)
        return PushCondition(DUL_UnexpectedPDU, DUL_UnexpectedPDU_Text);
    DUL_AssociatePdu pdu;
    cond = parseAssociate(raw, length, &pdu);
    // The raw bytes are no longer needed; everything below works from the parsed pdu.
    buffer.reset();
    if (stateMachineDebug)
        std::cout << std::flush;
    // Whatever the parser objected to is reported as DUL_IllFormedPDU. DUL_RequestAssociation
    // counts that as a broken protocol and answers with an abort, which it can do because the
    // state is still Sta5.
    if (cond != DUL_Normal)
        return PushCondition(DUL_IllFormedPDU, DUL_IllFormedPDU_Text, static_cast<unsigned>(DUL_TYPE_ASSOCIATE_AC));

    dulCopyText(params->respondingAPTitle, pdu.calledAETitle, sizeof params->respondingAPTitle);
    dulCopyText(params->callingAPTitle, pdu.callingAETitle, sizeof params->callingAPTitle);
    dulCopyText(params->applicationContextName, pdu.applicationContext.text, sizeof params->applicationContextName);

    NetList* accepted = nullptr;
    // The translation fills a separate list, and the one in params is freed only after it
    // succeeded. On failure the caller keeps its old list.
    cond = translateAcceptedContextList(&pdu, params, &accepted);
    if (cond != DUL_Normal) {
        freeAssociatePDULists(&pdu, true);
        return cond;
    }
    DUL_FreePresentationCtxList(&params->acceptedPresentationContexts);
    params->acceptedPresentationContexts = accepted;

    cond = takeExtNegList(&pdu, &params->acceptedExtNegList, "AE_3_AssociateConfirmationAccept");
    // No cleanup is due here, since takeExtNegList has already freed the PDU's lists.
    if (cond != DUL_Normal)
        return cond;
    // The peer is the acceptor on this side, so its limit goes into acceptorMaxPDU as well as into
    // peerMaxPDU; AE_6 does the same with requestorMaxPDU.
    const Uint32 peerMax = pdu.userInfo.maxLength.maxLength;
    params->peerMaxPDU = peerMax;
    key->acceptorMaxPDU = peerMax;
    key->peerMaxPDU = peerMax;
    dulCopyText(params->acceptorImplementationClassUID, pdu.userInfo.implementationClassUID.text,
                sizeof params->acceptorImplementationClassUID);
    dulCopyText(params->acceptorImplementationVersionName, pdu.userInfo.implementationVersionName.text,
                sizeof params->acceptorImplementationVersionName);
    freeAssociatePDULists(&pdu, false);
    key->established = 1;
    // Comes last, so Sta6 shows that the answer was read, parsed and copied.
    // DUL_RequestAssociation depends on this and treats DUL_Normal in another state as no
    // association.
    setState(key, nextState);
    return DUL_Normal;
}

// Reads an A-ASSOCIATE-RJ: result, source and reason, then closes; any other
// PDU here is unexpected and leaves the state.
ConditionCode AE_4_AssociateConfirmationReject(DUL_NetworkKey** network, DUL_AssociationKey** association,
                                               int nextState, void* parameter)
{
    DUL_AssociationKey* key = *association;
    DUL_ServiceParameters* params = static_cast<DUL_ServiceParameters*>(parameter);
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    // Noted before the body is read, while the head is still held. Without a held head the type is
    // 0, which fails the test below.
    const Uint8 type = key->headState == DUL_HEAD_HELD ? key->pduHead.type : 0;
    Uint8 body[DUL_SHORT_BODY_BUFFER];
    Uint32 length = 0;
    cond = readShortBody(key, body, &length);
    if (cond != DUL_Normal)
        return cond;
    // This test is needed because the table leads here not only for an A-ASSOCIATE-RJ but also for
    // an A-ASSOCIATE-RQ in Sta5. The params are written only after it.
    if (type != DUL_TYPE_ASSOCIATE_RJ)
        return PushCondition(DUL_UnexpectedPDU, DUL_UnexpectedPDU_Text);
    // The reason is the fourth byte, so a shorter body would leave part of the array below unset.
    if (length < 4)
        return PushCondition(DUL_IllFormedPDU, DUL_IllFormedPDU_Text, static_cast<unsigned>(type));
    if (params != nullptr) {
        // The first body byte is reserved and skipped. A body of 00 01 02 03 gives result 1,
        // source 2 and reason 3.
        params->result = body[1];
        params->source = body[2];
        params->reason = body[3];
    }
    setState(key, nextState);
    shutTransport(key);
    // A rejection that was read correctly still returns a pushed condition, so
    // DUL_RequestAssociation destroys the key and the caller finds the details in params.
    return PushCondition(DUL_AssociationRejected, DUL_AssociationRejected_Text);
}

// A connection was accepted: a fresh stream, Sta2.
ConditionCode AE_5_TransportConnectResponse(DUL_NetworkKey**, DUL_AssociationKey** association, int nextState,
                                            void*)
{
    // The first bytes of the new connection must be read as a head, whatever was held before.
    forgetPDUHead(*association);
    setState(*association, nextState);
    return DUL_Normal;
}

// Reads an A-ASSOCIATE-RQ into the service parameters; Sta3.
ConditionCode AE_6_ExamineAssociateRequest(DUL_NetworkKey** network, DUL_AssociationKey** association, int,
                                           void* parameter)
{
    DUL_AssociationKey* key = *association;
    // Must not be null, as the fields are written without a test. The next state from the table is
    // not used: this action sets Sta3 itself, and its other failures leave Sta2.
    DUL_ServiceParameters* params = static_cast<DUL_ServiceParameters*>(parameter);
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    // The ARTIM timer keeps running while the request body arrives, so a
    // peer that trickles it in byte by byte is still cut off in time.
    Uint8* raw = nullptr;
    Uint32 length = 0;
    cond = readPDU(key, 0, -1, &raw, &length);
    if (cond != DUL_Normal)
        return cond;
    // Reached only with the whole request in hand; a failed read returns above with the timer
    // still running.
    PRV_StopARTIMTimer(key);
    std::unique_ptr<Uint8, decltype(&std::free)> buffer(raw, &std::free);
    if (raw[0] != DUL_TYPE_ASSOCIATE_RQ)
        return PushCondition(DUL_UnexpectedPDU, DUL_UnexpectedPDU_Text);
    if (stateMachineDebug)
        dumpPDU("Associate Request", raw, length + DUL_PDU_HEAD_LENGTH);
    DUL_AssociatePdu pdu;
    cond = parseAssociate(raw, length, &pdu);
    buffer.reset();
    if (stateMachineDebug)
        std::cout << std::flush;
    // Sta3 is the one state in which the table has an action for rejecting a request, AE_8.
    if (cond == DUL_UnsupportedPeerProtocol) {
        // The acceptor answers this one with a rejection from Sta3.
        setState(key, DUL_Sta3);
        // Nothing has been copied yet, so params still hold what the caller put there, not the
        // titles of the refused request.
        return cond;
    }
    // The parser's own condition is passed on here, whereas AE_3 turns each parse failure into
    // DUL_IllFormedPDU.
    if (cond != DUL_Normal)
        return cond;

    dulCopyText(params->calledAPTitle, pdu.calledAETitle, sizeof params->calledAPTitle);
    dulCopyText(params->callingAPTitle, pdu.callingAETitle, sizeof params->callingAPTitle);
    dulCopyText(params->applicationContextName, pdu.applicationContext.text, sizeof params->applicationContextName);
    NetList* requested = nullptr;
    // The role items sit in the user information, apart from the contexts they refer to, so both
    // lists go into the translation.
    cond = translatePresentationContextList(&pdu.presentationContexts, &pdu.userInfo.roleList, &requested);
    if (cond != DUL_Normal) {
        freeAssociatePDULists(&pdu, true);
        // These two keep their own code because it tells the caller more: isInvalidPDU, for one,
        // counts DUL_IllegalTransferSyntaxCount as a broken protocol. Other failures are folded
        // into DUL_ContextTranslationFailed.
        if (cond == DUL_ListCreateFailed || cond == DUL_IllegalTransferSyntaxCount)
            return cond;
        return PushCondition(DUL_ContextTranslationFailed, DUL_ContextTranslationFailed_Text,
                             "AE_6_ExamineAssociateRequest");
    }
    // The old list is given up only now that its replacement is complete.
    DUL_FreePresentationCtxList(&params->requestedPresentationContexts);
    params->requestedPresentationContexts = requested;
    cond = takeExtNegList(&pdu, &params->requestedExtNegList, "AE_6_ExamineAssociateRequest");
    if (cond != DUL_Normal)
        return cond;
    const Uint32 peerMax = pdu.userInfo.maxLength.maxLength;
    params->peerMaxPDU = peerMax;
    key->peerMaxPDU = peerMax;
    key->requestorMaxPDU = peerMax;
    dulCopyText(params->requestorImplementationClassUID, pdu.userInfo.implementationClassUID.text,
                sizeof params->requestorImplementationClassUID);
    dulCopyText(params->requestorImplementationVersionName, pdu.userInfo.implementationVersionName.text,
                sizeof params->requestorImplementationVersionName);
    key->established = 1;
    freeAssociatePDULists(&pdu, false);
    // Sta3 waits for the local decision: AE_7 accepts and moves to Sta6, AE_8 rejects and moves to
    // Sta13.
    setState(key, DUL_Sta3);
    return DUL_Normal;
}

// Builds the A-ASSOCIATE-AC from the service parameters and sends it.
ConditionCode AE_7_SendAssociateAC(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                   void* parameter)
{
    DUL_AssociationKey* key = *association;
    // Sta6, where data may flow, is taken only after the acceptance went out; a failed send leaves
    // Sta3.
    return sendThenSetState(network, key, nextState, [&] {
        return ReplyAssociationTCP(static_cast<DUL_ServiceParameters*>(parameter), key);
    });
}

// Sends an A-ASSOCIATE-RJ with the given result, source and reason.
ConditionCode AE_8_SendAssociateRJ(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                   void* parameter)
{
    DUL_AssociationKey* key = *association;
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    // Here parameter is a DUL_AbortRejectParameters, not the service parameters that AE_7 takes
    // for the same request.
    const DUL_AbortRejectParameters* rj = static_cast<const DUL_AbortRejectParameters*>(parameter);
    if (rj == nullptr)
        return PushCondition(DUL_CodingError, DUL_CodingError_Text, "AE_8_SendAssociateRJ without parameters");
    cond = sendAssociationRJTCP(key, rj->result, rj->source, rj->reason);
    if (cond != DUL_Normal)
        return cond;
    // In Sta13 most PDUs that still arrive are read and dropped by AA_6.
    setState(key, nextState);
    return DUL_Normal;
}

// Sends the caller's PDVs as P-DATA-TF PDUs.
ConditionCode DT_1_SendPDATAPDU(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                void* parameter)
{
    DUL_AssociationKey* key = *association;
    // Sending does not move the association: the table passes 6 from Sta6, and AR_7 passes 8 from
    // Sta8.
    return sendThenSetState(network, key, nextState,
                            [&] { return writePDataTCP(key, static_cast<const DUL_PdvArray*>(parameter)); });
}

// Reads a P-DATA-TF and makes its PDVs available; Sta6.
ConditionCode DT_2_IndicatePData(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    DUL_AssociationKey* key = *association;
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    // Set before the read, unlike in AR_6. The order makes no difference, because the table leads
    // from Sta6 back to Sta6.
    setState(key, nextState);
    cond = receivePData(key);
    if (cond != DUL_Normal)
        return cond;
    // Not a failure: it tells the caller of DUL_ReadPDVs that DUL_NextPDV has something to fetch.
    return DUL_PDataArrived;
}

// Sends an A-ABORT on the caller's request and starts the ARTIM timer.
ConditionCode AA_1_SendAABORTPDU(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    // Source and reason are fixed here, and the parameter of the event is not looked at. The table
    // also uses this action for PDUs that do not belong in Sta2.
    return sendAbort(network, *association, nextState, DUL_ABORT_SOURCE_USER, DUL_ABORT_REASON_NOT_SPECIFIED, true);
}

// Stops the timer and closes the connection.
ConditionCode AA_2_CloseTransport(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    return closeTransport(network, *association, nextState);
}

// Closes the connection after a release request that got no answer.
ConditionCode AA_2_CloseTransportReadTimeout(DUL_NetworkKey** network, DUL_AssociationKey** association,
                                             int nextState, void*)
{
    const ConditionCode cond = closeTransport(network, *association, nextState);
    // Returned without being pushed; awaitRelease pushes it when it sees this condition. A failed
    // close takes precedence over the time-out.
    return cond != DUL_Normal ? cond : DUL_ReadTimeout;
}

// The peer aborted: close and report it.
ConditionCode AA_3_IndicatePeerAborted(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                       void*)
{
    // The body of the A-ABORT is not read, so its source and reason do not reach the caller.
    const ConditionCode cond = closeTransport(network, *association, nextState);
    if (cond != DUL_Normal)
        return cond;
    return PushCondition(DUL_PeerAbortedAssociation, DUL_PeerAbortedAssociation_Text);
}

// The connection went away under the association: close and report it.
ConditionCode AA_4_IndicateAPAbort(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                   void*)
{
    const ConditionCode cond = closeTransport(network, *association, nextState);
    if (cond != DUL_Normal)
        return cond;
    // The same condition as for a received A-ABORT, so the caller cannot tell a lost connection
    // from an abort by the code alone.
    return PushCondition(DUL_PeerAbortedAssociation, DUL_PeerAbortedAssociation_Text);
}

// The peer closed while nothing was expected of it: stop the timer, Sta1.
ConditionCode AA_5_StopARTIMTimer(DUL_NetworkKey**, DUL_AssociationKey** association, int nextState, void*)
{
    // Unlike closeTransport, this neither shuts the socket nor drops a held head.
    PRV_StopARTIMTimer(*association);
    setState(*association, nextState);
    return DUL_Normal;
}

// Reads and drops a PDU that arrives while the connection is closing.
ConditionCode AA_6_IgnorePDU(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    DUL_AssociationKey* key = *association;
    const ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    setState(key, nextState);
    // The body is read away so that the next head is found in its place, and no buffer is needed
    // for it here.
    return dropPDUContents(key, 1, -1);
}

// Answers a PDU in Sta13 with a provider abort, without the timer.
ConditionCode AA_7_State13SendAbort(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                    void*)
{
    // Leaving the timer alone means that a peer which keeps sending bad PDUs in Sta13 cannot push
    // back the end of a wait already running.
    return sendAbort(network, *association, nextState, DUL_ABORT_SOURCE_PROVIDER, DUL_ABORT_REASON_UNEXPECTED_PDU,
                     false);
}

// Answers an unexpected or invalid PDU with a provider abort.
ConditionCode AA_8_UnrecognizedPDUSendAbort(DUL_NetworkKey** network, DUL_AssociationKey** association,
                                            int nextState, void*)
{
    // Returns DUL_Normal once the abort is out, although the association is lost.
    // DUL_RequestAssociation and awaitRelease therefore turn that into DUL_UnexpectedPDU.
    return sendAbort(network, *association, nextState, DUL_ABORT_SOURCE_PROVIDER, DUL_ABORT_REASON_UNEXPECTED_PDU,
                     true);
}

// Sends an A-RELEASE-RQ; Sta7.
ConditionCode AR_1_SendReleaseRQ(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    DUL_AssociationKey* key = *association;
    // No timer is started here; DUL_ReleaseAssociation limits the wait for the answer through
    // waitDeadline.
    return sendThenSetState(network, key, nextState, [key] { return sendReleaseRQTCP(key); });
}

// The peer asks for release: read its A-RELEASE-RQ; Sta8.
ConditionCode AR_2_IndicateRelease(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                   void*)
{
    // In Sta8 the local side may still send data through AR_7 until it answers with AR_4.
    return readReleaseBody(network, *association, nextState, DUL_PeerRequestedRelease);
}

// The A-RELEASE-RP arrived: close; Sta1.
ConditionCode AR_3_ConfirmRelease(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    const ConditionCode cond = closeTransport(network, *association, nextState);
    // Serves both the plain release from Sta7 and the end of a requestor's collision from Sta11.
    // The body is left unread, as the connection closes anyway.
    return cond != DUL_Normal ? cond : DUL_ReleaseConfirmed;
}

// Answers the peer's release request and waits for the close; Sta13.
ConditionCode AR_4_SendReleaseRP(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState, void*)
{
    DUL_AssociationKey* key = *association;
    const ConditionCode cond = sendThenSetState(network, key, nextState, [key] { return sendReleaseRPTCP(key); });
    // From here on the peer is expected to close, and the timer bounds that wait. It starts only
    // if the answer was sent.
    if (cond == DUL_Normal)
        PRV_StartARTIMTimer(key);
    return cond;
}

// The peer closed as expected: stop the timer; Sta1.
ConditionCode AR_5_StopARTIMTimer(DUL_NetworkKey**, DUL_AssociationKey** association, int nextState, void*)
{
    PRV_StopARTIMTimer(*association);
    setState(*association, nextState);
    return DUL_Normal;
}

// Data still arriving after the own release request: read it like DT-2 so
// that the stream stays in step; the state stays Sta7.
ConditionCode AR_6_IndicatePDATAPDU(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                    void*)
{
    DUL_AssociationKey* key = *association;
    ConditionCode cond = checkTransport(network, key);
    if (cond != DUL_Normal)
        return cond;
    cond = receivePData(key);
    if (cond != DUL_Normal)
        return cond;
    // Set only after a complete read, but the table passes 7 from Sta7, so the state is the same
    // either way.
    setState(key, nextState);
    return DUL_PDataArrived;
}

// Sends PDVs while the peer's release request waits for its answer.
ConditionCode AR_7_SendPDATAPDU(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                void* parameter)
{
    // Differs from DT_1 only in nextState, which is 8 here, so the release request remains to be
    // answered.
    return DT_1_SendPDATAPDU(network, association, nextState, parameter);
}

// Release collision: read the peer's A-RELEASE-RQ; Sta9 for a requestor,
// Sta10 otherwise.
ConditionCode AR_8_IndicateARELEASE(DUL_NetworkKey** network, DUL_AssociationKey** association, int, void*)
{
    DUL_AssociationKey* key = *association;
    // The role decides who answers first. A requestor goes Sta7, Sta9, Sta11 (AR_9 answers), then
    // Sta1 (AR_3 confirms); an acceptor goes Sta7, Sta10, Sta12 (AR_10 confirms), then Sta13 (AR_4
    // answers).
    return readReleaseBody(network, key, key->roleBits == DUL_ROLE_REQUESTOR ? DUL_Sta9 : DUL_Sta10,
                           DUL_PeerRequestedRelease);
}

// Release collision, requestor: answer the peer's request; Sta11.
ConditionCode AR_9_SendARELEASERP(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                  void*)
{
    DUL_AssociationKey* key = *association;
    // Sends the same PDU as AR_4 but starts no timer: in Sta11 the answer to the own request is
    // still to come, so the association is not yet waiting for the close.
    return sendThenSetState(network, key, nextState, [key] { return sendReleaseRPTCP(key); });
}

// Release collision, acceptor: the A-RELEASE-RP arrived (its body is read
// so that the next head is where it belongs); Sta12.
ConditionCode AR_10_ConfirmRelease(DUL_NetworkKey** network, DUL_AssociationKey** association, int nextState,
                                   void*)
{
    // DUL_ReleaseConfirmed covers the own request alone here. awaitRelease sees Sta12 beside it,
    // carries on and answers the peer's request before it reports the release as done.
    return readReleaseBody(network, *association, nextState, DUL_ReleaseConfirmed);
}
