/*
 * Defines the upper layer's condition codes and their message texts from one macro list, so that a
 * code and its text cannot drift apart. The list takes another macro, X, and applies it to each
 * entry's name, value and text. Here that makes the constants; the source file expands the same
 * list again to make the rows that DUL_ConditionText searches. A new condition therefore needs
 * just one new entry, with a value that no other entry uses and that is not 0, because a row with
 * code 0 ends the table. Entries are not sorted by value: 0x1C0012 stands before 0x1B0012, for
 * example.
 */
#ifndef NETWORK_DULCONDITION_H
#define NETWORK_DULCONDITION_H

#include "network/NetCondition.h"

// The upper layer's codes (facility 1), in the order of its text table; each
// text is also a constant NAME_Text, so that a push names its format by the
// code and the compiler checks the arguments against the placeholders.
#define DUL_CONDITIONS(X) \
    X(DUL_Normal, 0x10011, "Normal return from DUL routine") \
    X(DUL_NetworkAlreadyInitialized, 0x20012, "Network already initialized") \
    X(DUL_KeyCreateFailed, 0x30012, "Failed to create key") \
    X(DUL_UnsupportedNetworkType, 0x40012, "Unsupported network type: %s") \
    X(DUL_UnrecognizedApplicationEntity, 0x50012, "Unrecognized Application Entity: %s") \
    X(DUL_TCPInitializationError, 0x60012, "TCP Initialization Error: %s") \
    X(DUL_NullKey, 0x70012, "NULL key passed to routine: %s") \
    X(DUL_IllegalKey, 0x80012, "Illegal key passed to routine: %s") \
    X(DUL_AcceptByRequestor, 0x90012, "Attempt to accept by requestor") \
    X(DUL_RequestByAcceptor, 0xA0012, "Attempt to request by acceptor") \
    X(DUL_UnexpectedPDU, 0xB0012, "Received unexpected PDU") \
    X(DUL_UnknownNode, 0xC0012, "Connection attempt from unknown node: %s") \
    X(DUL_UnknownHost, 0xD0012, "Attempt to connect to unknown host: %s") \
    X(DUL_MallocFailed, 0xE0012, "Routine %s failed to malloc %d bytes") \
    X(DUL_TCPIOError, 0xF0012, "TCP I/O Error (%s) occurred in routine: %s") \
    X(DUL_NoAssociationRequests, 0x100015, "No requests for associations for this server") \
    X(DUL_UnrecognizedPDUType, 0x110012, "Unrecognized PDU type: %2x") \
    X(DUL_PeerAbortedAssociation, 0x130012, "Peer aborted Association (or never connected)") \
    X(DUL_PeerDroppedAssociation, 0x140012, "Peer dropped Association") \
    X(DUL_WrongAssociationState, 0x150012, "Wrong Association state for operation") \
    X(DUL_CodingError, 0x160012, "Coding Error in DUL routine: %s") \
    X(DUL_IllegalServiceParameter, 0x170012, "Illegal service parameter: %s") \
    X(DUL_AssociationNotEstablished, 0x180012, "Failed to establish association") \
    X(DUL_ProviderAbort, 0x190012, "DUL A-P-ABORT") \
    X(DUL_AssociationRejected, 0x1A0012, "DUL Association Rejected") \
    X(DUL_IllegalRejectReason, 0x1C0012, "DUL Illegal reason for rejecting Association: %x") \
    X(DUL_IllegalRejectResult, 0x1B0012, "DUL Illegal result for rejecting Association: %x") \
    X(DUL_ReleaseConfirmed, 0x1D0011, "DUL Release Confirmed") \
    X(DUL_PDataArrived, 0x1F0011, "DUL P-Data PDU arrived") \
    X(DUL_ReadTimeout, 0x200015, "DUL network read timeout") \
    X(DUL_NetworkClosed, 0x210012, "DUL network closed") \
    X(DUL_IllFormedPDU, 0x220012, "DUL Illegal or ill-formed pdu of type: %02x") \
    X(DUL_StateMachineError, 0x230014, "DUL Finite State Machine Error, State: %d Event %d") \
    X(DUL_PeerRequestedRelease, 0x1E0011, "DUL Peer Requested Release") \
    X(DUL_WrongDataType, 0x240012, "DUL Wrong Data Type Specified for Request") \
    X(DUL_InsufficientBuffer, 0x250012, "DUL Insufficient buffer space allocated for data") \
    X(DUL_IncorrectBuffer, 0x260012, "DUL Incorrect buffer space allocated for data") \
    X(DUL_ParameterNotRetrieved, 0x270012, "DUL Failed to retrieve parameter: %s") \
    X(DUL_NoPDVs, 0x280012, "DUL No PDVs available in current buffer") \
    X(DUL_IllegalParameter, 0x290012, "DUL Illegal parameter (%s) in function %s") \
    X(DUL_ListError, 0x2A0012, "DUL List error occurred in function %s") \
    X(DUL_IllegalPDULength, 0x2B0014, "DUL Illegal PDU Length %d.  Max expected %d in %s") \
    X(DUL_ListCreateFailed, 0x2C0012, "DUL Failed to create a new list in %s") \
    X(DUL_UnsupportedPeerProtocol, 0x2D0012, "DUL Unsupported peer protocol %04x; expected %04x in %s") \
    X(DUL_IllegalTransferSyntaxCount, 0x2E0012, "DUL Peer supplied illegal number of transfer syntaxes (%d)") \
    X(DUL_ContextTranslationFailed, 0x2F0012, "DUL Presentation Context translation failure in %s") \
    X(DUL_FileOpenError, 0x300012, "DUL Error opening file %s in %s") \
    X(DUL_CallbackUseError, 0x320012, "DUL Error using callback %s in %s") \
    X(DUL_CallbackRegisterError, 0x330012, "DUL Error registering callback %s in %s") \
    X(DUL_SnoopInitFailed, 0x340012, "DUL SNP_Init failure in %s") \
    X(DUL_MoreFileDataExpected, 0x350012, "DUL Expecting more data from files in function %s") \
    X(DUL_SnoopStartFailed, 0x360012, "DUL Failure of SNP_Start function in %s") \
    X(DUL_SnoopStopFailed, 0x370012, "DUL Failure of SNP_Stop function in %s") \
    X(DUL_SnoopTerminateFailed, 0x380012, "DUL Failure of SNP_Terminate function in %s") \
    X(DUL_SnoopError, 0x390012, "DUL SNP Error %s with %d associations to snoop on in %s") \
    X(DUL_SnoopBadState, 0x3A0012, "DUL SNP facility in bad state %s in function %s") \
    X(DUL_SnoopBadTransition, 0x3B0012, "DUL snooper transition into bad DUL association state") \
    X(DUL_SnoopUnimplemented, 0x3C0012, "DUL snoop function %s unimplemented")

// Turns one list entry into two constants. For DUL_ReadTimeout it gives a ConditionCode equal to
// 0x200015 and, by pasting _Text onto the name, the array DUL_ReadTimeout_Text holding "DUL
// network read timeout". Both have internal linkage at namespace scope, so several source files
// can include this header without duplicate definitions at link time. The text must be a string
// literal, since it initialises a char array. Changing a placeholder in a text changes the
// arguments that its users must pass: DUL_MallocFailed takes a string and then an int, in that
// order.
#define DUL_DECLARE_CONDITION(name, value, text) \
    const ConditionCode name = value; \
    constexpr char name##_Text[] = text;
// No semicolon follows because the macro body already ends each declaration with its own. The
// helper macro is dropped straight afterwards, but DUL_CONDITIONS has to stay defined for the
// source file that builds the table from it. The table rows refer to the constants made here, so
// this expansion must come before that one.
DUL_CONDITIONS(DUL_DECLARE_CONDITION)
#undef DUL_DECLARE_CONDITION

const char* DUL_ConditionText(ConditionCode code);

#endif
