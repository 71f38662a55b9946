/*
 * Writes a DIMSE N message to a stream as labelled lines between two banners, followed by its data
 * set when one is given. GLYXDumpNMessage sets the frame, and messageLines picks the part of the
 * record that belongs to the command and prints it through templates shared by requests or
 * responses with the same fields. Optional fields are shown only when their bit in optionalFields
 * is set, otherwise as "none". Nothing is kept between calls.
 */
#include "print/GLYXMessageDump.h"

#include <cstdio>
#include <ostream>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmUid.h"

namespace {

const char* const kOutgoingBanner = "===================== OUTGOING DIMSE MESSAGE ====================";
const char* const kIncomingBanner = "===================== INCOMING DIMSE MESSAGE ====================";
const char* const kEndBanner = "======================= END DIMSE MESSAGE =======================";

// Each label is padded to the length of the longest, "Message ID Being Responded To", so that the
// values start in one column; a new label needs the same padding.
const char* const kMessageType = "Message Type                  : ";
const char* const kMessageID = "Message ID                    : ";
const char* const kRespondedTo = "Message ID Being Responded To : ";
const char* const kAffectedClass = "Affected SOP Class UID        : ";
const char* const kAffectedInstance = "Affected SOP Instance UID     : ";
const char* const kRequestedClass = "Requested SOP Class UID       : ";
const char* const kRequestedInstance = "Requested SOP Instance UID    : ";
const char* const kDataSet = "Data Set                      : ";
const char* const kEventTypeID = "Event Type ID                 : ";
const char* const kActionTypeID = "Action Type ID                : ";
const char* const kAttributeList = "Attribute Identifier List     : ";
const char* const kStatus = "DIMSE Status                  : ";

const char* const kNone = "none";

// The text repeats the code because GLYXDumpNStatus writes the text alone; a row's number and the
// digits in its text must be changed together.
struct StatusText
{
    Uint16 status;
    const char* text;
};

// Searched from the top by exact code, so the order of the rows does not matter as long as each
// code stands here once.
const StatusText kStatusTexts[] = {
    {0x0000, "0x0000: Success"},
    {0x0105, "0x0105: No such attribute"},
    {0x0106, "0x0106: Invalid attribute value"},
    {0x0107, "0x0107: Attribute list error"},
    {0x0110, "0x0110: Processing failure"},
    {0x0111, "0x0111: Duplicate SOP instance"},
    {0x0112, "0x0112: No such object instance"},
    {0x0113, "0x0113: No such event type"},
    {0x0114, "0x0114: No such argument"},
    {0x0115, "0x0115: Invalid argument value"},
    {0x0117, "0x0117: Invalid object instance"},
    {0x0118, "0x0118: No such SOP class"},
    {0x0119, "0x0119: Class/instance conflict"},
    {0x0120, "0x0120: Missing attribute"},
    {0x0121, "0x0121: Missing attribute value"},
    {0x0122, "0x0122: SOP class not supported"},
    {0x0210, "0x0210: Duplicate invocation"},
    {0x0211, "0x0211: Unrecognized operation"},
    {0x0212, "0x0212: Mistyped argument"},
    {0x0213, "0x0213: Resource limitation"},
    {0xB600, "0xB600: Basic film session warning - memory allocation"},
    {0xB601, "0xB601: Basic film session warning - no session printing"},
    {0xB602, "0xB602: Basic film session warning - empty page"},
    {0xB603, "0xB603: Basic film box warning - empty page"},
    {0xC600, "0xC600: Basic film session failure - no film box"},
    {0xC601, "0xC601: Basic film session failure - print queue full"},
    {0xC602, "0xC602: Basic film box failure - print queue full"},
    {0xC603, "0xC603: Basic film session/box failure - Image size"},
    {0xC604, "0xC604: Basic film session/box failure - Position collision"},
    {0xC605, "0xC605: Image box failure - Insufficient memory"},
    {0xC606, "0xC606: Image box failure - More than one VOI LUT"},
    {0xFE00, "0xFE00: Cancel"},
};

// A line: label, value, line end.
template <typename Value>
void line(std::ostream& out, const char* label, const Value& value)
{
    // Numbers follow the format set on the stream, which is decimal unless the caller changed it.
    out << label << value << '\n';
}

// A SOP class by its name where the UID table has one.
const char* classText(const char* uid)
{
    const char* name = dcmFindNameOfUID(uid);
    // A UID without a table entry is shown as it was received, so the line still identifies the
    // class.
    return name != nullptr ? name : uid;
}

const char* dataSetText(DIMSE_DataSetType type)
{
    // Reports what the command's field declares, not whether a data set was handed to the dump.
    // Any value other than DIMSE_DataSetNotPresent counts as present.
    return type == DIMSE_DataSetNotPresent ? kNone : "present";
}

bool has(Uint32 optionalFields, Uint32 bit)
{
    // Each optional field has a bit of its own: with optionalFields 5, bits 1 and 4 are set and
    // bit 2 is not.
    return (optionalFields & bit) != 0;
}

// A number that was sent, or "none".
void optionalNumber(std::ostream& out, const char* label, bool present, Uint16 value)
{
    // Written in two branches because a number and the text "none" have no common type that one
    // conditional expression could pass to line().
    out << label;
    if (present)
        out << value;
    else
        out << kNone;
    out << '\n';
}

void statusLine(std::ostream& out, Uint16 status)
{
    out << kStatus;
    // GLYXDumpNStatus leaves the line open, so the line end is added here.
    GLYXDumpNStatus(out, status);
    out << '\n';
}

// The lines every N response opens with: the message ID responded to and
// the affected SOP class and instance where they were sent.
template <typename Part>
void responseHead(std::ostream& out, const Part& rsp)
{
    // A template because the response records are separate types that share only their member
    // names; a new response type can use it if it has the five members read here.
    line(out, kRespondedTo, rsp.MessageIDBeingRespondedTo);
    // The bit is tested before the UID is looked at, so a field the sender left out is never shown
    // as if it held a value.
    line(out, kAffectedClass,
         has(rsp.optionalFields, DIMSE_OptAffectedSOPClassUID) ? classText(rsp.AffectedSOPClassUID) : kNone);
    line(out, kAffectedInstance,
         has(rsp.optionalFields, DIMSE_OptAffectedSOPInstanceUID) ? rsp.AffectedSOPInstanceUID : kNone);
    line(out, kDataSet, dataSetText(rsp.DataSetType));
}

// N-GET, N-SET and N-DELETE responses.
template <typename Part>
void plainResponse(std::ostream& out, const Part& rsp)
{
    // Serves N-CREATE responses as well. Event report and action responses call the two halves
    // themselves, as their type ID goes between the data set line and the status.
    responseHead(out, rsp);
    statusLine(out, rsp.Status);
}

// N-SET, N-DELETE and the start of N-GET and N-ACTION requests.
template <typename Part>
void requestedHead(std::ostream& out, const Part& rq)
{
    // The data set line is left to the caller, since an N-ACTION request puts its action type
    // ahead of it. The requested UIDs are printed without a test of optional bits.
    line(out, kMessageID, rq.MessageID);
    line(out, kRequestedClass, classText(rq.RequestedSOPClassUID));
    line(out, kRequestedInstance, rq.RequestedSOPInstanceUID);
}

void attributeList(std::ostream& out, const NGetRQ& rq)
{
    out << kAttributeList;
    // listCount counts single 16-bit values, two for each attribute: a group and an element.
    if (rq.listCount <= 0 || rq.AttributeIdentifierList == nullptr) {
        out << kNone << '\n';
        return;
    }
    // Whole pairs only: an odd count leaves its last value without partner.
    for (int i = 0; i + 1 < rq.listCount; i += 2) {
        char pair[16];
        // The four values 0x0010, 0x0010, 0x0020, 0x000D come out as "(0010,0010) (0020,000D) ".
        // One pair with its trailing blank is 12 characters, which fits the buffer with its
        // terminator.
        std::snprintf(pair, sizeof pair, "(%04X,%04X) ", static_cast<unsigned>(rq.AttributeIdentifierList[i]),
                      static_cast<unsigned>(rq.AttributeIdentifierList[i + 1]));
        out << pair;
    }
    out << '\n';
}

void messageLines(std::ostream& out, const DIMSE_MessageRecord& message)
{
    const auto& m = message.msg;
    // CommandField decides which member of msg is read; each case must touch only the member of
    // its own command.
    switch (message.CommandField) {
    case DIMSE_CmdNEventReportRQ:
        line(out, kMessageType, "N-EVENT-REPORT RQ");
        line(out, kMessageID, m.NEventReportRQ.MessageID);
        // An event report names the affected class and instance, unlike the get, set, action and
        // delete requests, so requestedHead does not fit here.
        line(out, kAffectedClass, classText(m.NEventReportRQ.AffectedSOPClassUID));
        line(out, kAffectedInstance, m.NEventReportRQ.AffectedSOPInstanceUID);
        line(out, kDataSet, dataSetText(m.NEventReportRQ.DataSetType));
        line(out, kEventTypeID, m.NEventReportRQ.EventTypeID);
        break;
    case DIMSE_CmdNGetRQ:
        line(out, kMessageType, "N-GET RQ");
        requestedHead(out, m.NGetRQ);
        line(out, kDataSet, dataSetText(m.NGetRQ.DataSetType));
        // The attribute list comes last and belongs to N-GET alone; it is part of the command, not
        // of a data set.
        attributeList(out, m.NGetRQ);
        break;
    case DIMSE_CmdNSetRQ:
        line(out, kMessageType, "N-SET RQ");
        requestedHead(out, m.NSetRQ);
        line(out, kDataSet, dataSetText(m.NSetRQ.DataSetType));
        break;
    case DIMSE_CmdNActionRQ:
        line(out, kMessageType, "N-ACTION RQ");
        requestedHead(out, m.NActionRQ);
        line(out, kActionTypeID, m.NActionRQ.ActionTypeID);
        line(out, kDataSet, dataSetText(m.NActionRQ.DataSetType));
        break;
    case DIMSE_CmdNCreateRQ:
        line(out, kMessageType, "N-CREATE RQ");
        line(out, kMessageID, m.NCreateRQ.MessageID);
        line(out, kAffectedClass, classText(m.NCreateRQ.AffectedSOPClassUID));
        // The instance UID is optional in a create request, because the requester may leave it to
        // the responder to assign one.
        line(out, kAffectedInstance,
             has(m.NCreateRQ.optionalFields, DIMSE_OptAffectedSOPInstanceUID) ? m.NCreateRQ.AffectedSOPInstanceUID
                                                                             : kNone);
        line(out, kDataSet, dataSetText(m.NCreateRQ.DataSetType));
        break;
    case DIMSE_CmdNDeleteRQ:
        line(out, kMessageType, "N-DELETE RQ");
        requestedHead(out, m.NDeleteRQ);
        line(out, kDataSet, dataSetText(m.NDeleteRQ.DataSetType));
        break;
    case DIMSE_CmdNEventReportRSP:
        line(out, kMessageType, "N-EVENT-REPORT RSP");
        responseHead(out, m.NEventReportRSP);
        // The type ID is optional in the response, though the request above prints it without a
        // test.
        optionalNumber(out, kEventTypeID, has(m.NEventReportRSP.optionalFields, DIMSE_OptEventTypeID),
                       m.NEventReportRSP.EventTypeID);
        statusLine(out, m.NEventReportRSP.Status);
        break;
    case DIMSE_CmdNGetRSP:
        line(out, kMessageType, "N-GET RSP");
        plainResponse(out, m.NGetRSP);
        break;
    case DIMSE_CmdNSetRSP:
        line(out, kMessageType, "N-SET RSP");
        plainResponse(out, m.NSetRSP);
        break;
    case DIMSE_CmdNActionRSP:
        line(out, kMessageType, "N-ACTION RSP");
        responseHead(out, m.NActionRSP);
        // Handled like the event type ID, with the action's own bit.
        optionalNumber(out, kActionTypeID, has(m.NActionRSP.optionalFields, DIMSE_OptActionTypeID),
                       m.NActionRSP.ActionTypeID);
        statusLine(out, m.NActionRSP.Status);
        break;
    case DIMSE_CmdNCreateRSP:
        line(out, kMessageType, "N-CREATE RSP");
        plainResponse(out, m.NCreateRSP);
        break;
    case DIMSE_CmdNDeleteRSP:
        line(out, kMessageType, "N-DELETE RSP");
        plainResponse(out, m.NDeleteRSP);
        break;
    default:
        // Reached by every other command, the C services included. No member of msg is read, and
        // the caller still writes the data set and the end banner.
        line(out, kMessageType, "UNKNOWN (NOT DIMSE-N)");
        break;
    }
}

} // namespace

// Writes no line end, so the text can stand within a longer line.
void GLYXDumpNStatus(std::ostream& out, Uint16 status)
{
    for (const StatusText& row : kStatusTexts) {
        if (row.status == status) {
            out << row.text;
            return;
        }
    }
    char text[48];
    // A code without a row keeps its number: 0xC616 gives "0xc616: Unknown Status Code".
    // Formatting in a local buffer leaves the stream's own number format unchanged.
    std::snprintf(text, sizeof text, "0x%04x: Unknown Status Code", static_cast<unsigned>(status));
    out << text;
}

void GLYXDumpNMessage(std::ostream& out, const DIMSE_MessageRecord& message, DcmDataset* dataset, bool outgoing)
{
    out << (outgoing ? kOutgoingBanner : kIncomingBanner) << '\n';
    messageLines(out, message);
    // With a null data set the dump holds the command lines alone, even when its data set line
    // says "present".
    if (dataset != nullptr)
        dataset->print(out, false, 0, nullptr, nullptr);
    // The empty line after the banner separates one dump from the next.
    out << kEndBanner << "\n\n";
}
