#ifndef NETWORK_DULASSOCIATEPDU_H
#define NETWORK_DULASSOCIATEPDU_H

#include "network/DulRecords.h"

// The A-ASSOCIATE-RQ, -AC and -RJ PDUs: their items in memory, building them
// from the service parameters, writing them, reading them back (bounded by
// the received length at every item and sub-item), and turning read items
// into the service parameters' presentation contexts.

const Uint8 DUL_TYPE_ASSOCIATE_RQ = 0x01;
const Uint8 DUL_TYPE_ASSOCIATE_AC = 0x02;
const Uint8 DUL_TYPE_ASSOCIATE_RJ = 0x03;
const Uint8 DUL_TYPE_DATA = 0x04;
const Uint8 DUL_TYPE_RELEASE_RQ = 0x05;
const Uint8 DUL_TYPE_RELEASE_RP = 0x06;
const Uint8 DUL_TYPE_ABORT = 0x07;

const Uint8 DUL_TYPE_APPLICATION_CONTEXT = 0x10;
const Uint8 DUL_TYPE_PRESENTATION_CONTEXT_RQ = 0x20;
const Uint8 DUL_TYPE_PRESENTATION_CONTEXT_AC = 0x21;
const Uint8 DUL_TYPE_ABSTRACT_SYNTAX = 0x30;
const Uint8 DUL_TYPE_TRANSFER_SYNTAX = 0x40;
const Uint8 DUL_TYPE_USER_INFO = 0x50;
const Uint8 DUL_TYPE_MAX_LENGTH = 0x51;
const Uint8 DUL_TYPE_IMPLEMENTATION_CLASS_UID = 0x52;
const Uint8 DUL_TYPE_ASYNC_OPERATIONS = 0x53;
const Uint8 DUL_TYPE_SCU_SCP_ROLE = 0x54;
const Uint8 DUL_TYPE_IMPLEMENTATION_VERSION_NAME = 0x55;
const Uint8 DUL_TYPE_SOP_CLASS_EXTENDED = 0x56;

// Protocol version that this side speaks (bit 0 of the received one).
const Uint16 DUL_PROTOCOL_VERSION = 0x0001;
// Length field of an A-ASSOCIATE PDU up to its first item.
const Uint32 DUL_ASSOCIATE_FIXED_LENGTH = 68;
// The longest A-ASSOCIATE PDU accepted from a peer; real ones are a few
// kilobytes, and the length is the peer's word, so it is not allocated blind.
const Uint32 DUL_MAX_ASSOCIATE_PDU_LENGTH = 1048576;

struct DUL_TextItem
{
    NetListNode node;
    Uint8 type;
    Uint8 reserved;
    Uint16 itemLength;  // the text length
    char text[65];
};

struct DUL_MaxLengthItem
{
    NetListNode node;
    Uint8 type;
    Uint8 reserved;
    Uint16 itemLength;  // 4
    Uint32 maxLength;
};

struct DUL_RoleSelectionItem
{
    NetListNode node;
    Uint8 type;
    Uint8 reserved;
    Uint16 itemLength;  // UID length + 4
    char sopClassUID[65];
    Uint8 scuRole;
    Uint8 scpRole;
};

struct DUL_PresentationContextItem
{
    NetListNode node;
    Uint8 type;
    Uint8 reserved;
    Uint16 itemLength;
    Uint8 presentationContextID;
    Uint8 reserved1;
    Uint8 result;       // the result/reason byte
    Uint8 reserved2;
    DUL_TextItem abstractSyntax;  // itemLength 0 when absent
    NetList* transferSyntaxes;    // of DUL_TextItem
};

struct DUL_UserInfoItem
{
    NetListNode node;
    Uint8 type;
    Uint8 reserved;
    Uint16 itemLength;
    DUL_MaxLengthItem maxLength;
    DUL_TextItem implementationClassUID;
    DUL_TextItem implementationVersionName;  // itemLength 0 when absent
    NetList* roleList;                       // of DUL_RoleSelectionItem
    DUL_ExtNegList* extNegList;              // null until the first 0x56
};

struct DUL_AssociatePdu
{
    NetListNode node;
    Uint8 type;
    Uint8 reserved;
    Uint32 length;  // the PDU length field
    Uint16 protocolVersion;
    Uint8 reserved1[2];
    char calledAETitle[17];
    char callingAETitle[17];
    Uint8 reserved2[32];
    DUL_TextItem applicationContext;
    NetList* presentationContexts;  // of DUL_PresentationContextItem
    DUL_UserInfoItem userInfo;
};

// A-ASSOCIATE-RJ, A-RELEASE-RQ/RP and A-ABORT: ten bytes on the wire.  For an
// RJ the parameters are result, source and reason; for an A-ABORT result is
// a reserved 0.
struct DUL_RejectReleaseAbortPdu
{
    Uint8 type;
    Uint8 reserved;
    Uint32 length;  // always 4
    Uint8 reserved1;
    Uint8 result;
    Uint8 source;
    Uint8 reason;
};

// Building and writing.
ConditionCode constructAssociatePDU(DUL_ServiceParameters* params, Uint8 type, DUL_AssociatePdu* pdu);
ConditionCode serializeAssociatePDU(const DUL_AssociatePdu* pdu, Uint8* buffer, Uint32 size, Uint32* written);
ConditionCode makeTextItem(const char* text, Uint8 type, DUL_TextItem* item, Uint32* length);
ConditionCode makeMaxLength(Uint32 value, DUL_MaxLengthItem* item, Uint32* length);
ConditionCode makeRoleItem(const char* uid, Uint8 type, Uint8 scu, Uint8 scp,
                           DUL_RoleSelectionItem* item, Uint32* length);
ConditionCode makeAssociateRJ(Uint8 result, Uint8 source, Uint8 reason, DUL_RejectReleaseAbortPdu* pdu);

// Freeing what a build or a parse made.  freeUserInfoItem frees the role
// items and the extended negotiation list, but not the items of that list,
// which the service parameters own.
void freeParsedContextList(NetList** list);
void freeUserInfoItem(DUL_UserInfoItem* userInfo);
// Both of the above for a whole PDU; with ownsExtNegItems also the items of
// the extended negotiation list (a parse whose result went nowhere).
void freeAssociatePDULists(DUL_AssociatePdu* pdu, bool ownsExtNegItems);

// Reading a whole received RQ or AC: buffer from the PDU's first byte,
// holding length + 6 bytes, length the PDU length field.  On failure nothing
// that the parse made is left in pdu.
ConditionCode parseAssociate(const Uint8* buffer, Uint32 length, DUL_AssociatePdu* pdu);

// The DUL_PresentationCtx records of a received RQ.
ConditionCode translatePresentationContextList(NetList** contexts, NetList** roles, NetList** result);
// The accepted contexts of a received AC, matched with the requested ones.
ConditionCode translateAcceptedContextList(DUL_AssociatePdu* pdu, DUL_ServiceParameters* params,
                                           NetList** result);
DUL_PresentationCtx* findRequestedContext(NetList** list, Uint8 id);
DUL_RoleSelectionItem* findRoleItem(NetList** roles, const char* uid);
ConditionCode copyExtNegList(DUL_ExtNegList* source, DUL_ExtNegList* destination);
// The role value of a received pair of role bytes.
int roleFromBytes(Uint8 scu, Uint8 scp);



// "Constructing Associate .. PDU" lines on standard output when not 0.
void PRV_SetConstructDebug(int level);
#endif
