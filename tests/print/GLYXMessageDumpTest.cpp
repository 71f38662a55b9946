/*
 * Fills DIMSE message records by hand, dumps them through GLYXDumpNMessage into a string stream
 * and compares the result character by character with the expected text. A table covers the
 * message types, one test adds a data set, and the last checks the status texts on their own
 * through GLYXPrintMessageHandler::traceNStatus. The records start zeroed, so a case sets only
 * what matters to it and relies on zero for the rest, such as no optional field sent, no attribute
 * list and status success.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXMessageDump.h"
#include "print/GLYXPrintMessageHandler.h"

// The DIMSE-N message dump: the exact lines of every message type, the
// optional fields shown as "none", SOP classes by name, the attribute list
// of an N-GET, the data set between the lines and the end banner, and the
// status texts.

namespace {

// The banners are part of the exact comparison, including the empty line that follows the end
// banner.
const char* const kOut = "===================== OUTGOING DIMSE MESSAGE ====================\n";
const char* const kIn = "===================== INCOMING DIMSE MESSAGE ====================\n";
const char* const kEnd = "======================= END DIMSE MESSAGE =======================\n\n";

// Builds a record by zeroing it, setting the command and letting fill write the fields of that
// message type. The fill function must use the msg member that belongs to field, since nothing
// here ties the two together.
DIMSE_MessageRecord record(DIMSE_CommandKind field, const std::function<void(DIMSE_MessageRecord&)>& fill)
{
    DIMSE_MessageRecord m;
    // Has to come before fill: the cases leave out optionalFields, Status or the list pointer and
    // count wherever zero is what they want. Without it those would hold stray values and the
    // expected lines would vary from run to run.
    std::memset(&m, 0, sizeof m);
    m.CommandField = field;
    fill(m);
    return m;
}

// The dataset argument only adds the printed data set. The "Data Set" line comes from the
// DataSetType in the record, which is why cases without a dataset can still expect "present".
std::string dumped(const DIMSE_MessageRecord& m, bool outgoing, DcmDataset* dataset = nullptr)
{
    std::ostringstream out;
    GLYXDumpNMessage(out, m, dataset, outgoing);
    return out.str();
}

// One row of the table. The outgoing flag is passed to the dump and also picks the opening banner
// the row is compared with, so lines holds only what stands between the banners.
struct Case
{
    const char* what;
    DIMSE_MessageRecord message;
    bool outgoing;
    std::string lines;  // between the banners
};

TEST(GLYXMessageDump, WritesTheLinesOfEachMessageType)
{
    // Static, so the lambda below can name it without a capture, and so it stays alive for the
    // records, which keep only a pointer to it.
    static Uint16 attributes[] = {0x2110, 0x0010, 0x2010, 0x00A6, 0x2000};
    const std::vector<Case> cases = {
        {"N-GET RQ without list",
         record(DIMSE_CmdNGetRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NGetRQ.MessageID = 1;
                    // A known class UID is replaced by its name, here PrinterSOPClass, whereas the
                    // instance UID on the next line is printed as digits.
                    std::strcpy(m.msg.NGetRQ.RequestedSOPClassUID, "1.2.840.10008.5.1.1.16");
                    std::strcpy(m.msg.NGetRQ.RequestedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
                    m.msg.NGetRQ.DataSetType = DIMSE_DataSetNotPresent;
                }),
         true,
         "Message Type                  : N-GET RQ\n"
         "Message ID                    : 1\n"
         "Requested SOP Class UID       : PrinterSOPClass\n"
         "Requested SOP Instance UID    : 1.2.840.10008.5.1.1.17\n"
         "Data Set                      : none\n"
         "Attribute Identifier List     : none\n"},
        // Pairs in upper-case hexadecimal; a value without partner is left out.
        {"N-GET RQ with list",
         record(DIMSE_CmdNGetRQ,
                [](DIMSE_MessageRecord& m) {
                    // The largest 16-bit number, which must come out as 65535 and not as a
                    // negative value.
                    m.msg.NGetRQ.MessageID = 65535;
                    // A class UID without a known name is printed as it stands.
                    std::strcpy(m.msg.NGetRQ.RequestedSOPClassUID, "1.2.3.4");
                    std::strcpy(m.msg.NGetRQ.RequestedSOPInstanceUID, "5.6");
                    m.msg.NGetRQ.DataSetType = DIMSE_DataSetNotPresent;
                    m.msg.NGetRQ.AttributeIdentifierList = attributes;
                    // Counts single 16-bit values, not pairs. Five values give (2110,0010) and
                    // (2010,00A6), and the fifth, 0x2000, has no partner and is dropped. Each pair
                    // is followed by a blank, so the expected line ends with one.
                    m.msg.NGetRQ.listCount = 5;
                }),
         true,
         "Message Type                  : N-GET RQ\n"
         "Message ID                    : 65535\n"
         "Requested SOP Class UID       : 1.2.3.4\n"
         "Requested SOP Instance UID    : 5.6\n"
         "Data Set                      : none\n"
         "Attribute Identifier List     : (2110,0010) (2010,00A6) \n"},
        {"N-SET RQ",
         record(DIMSE_CmdNSetRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NSetRQ.MessageID = 4;
                    std::strcpy(m.msg.NSetRQ.RequestedSOPClassUID, "1.2.840.10008.5.1.1.4");
                    std::strcpy(m.msg.NSetRQ.RequestedSOPInstanceUID, "1.2.3.4.5");
                    // No data set is handed to the dump in this table, yet the line reads
                    // "present", because it follows this field alone.
                    m.msg.NSetRQ.DataSetType = DIMSE_DataSetPresent;
                }),
         true,
         "Message Type                  : N-SET RQ\n"
         "Message ID                    : 4\n"
         "Requested SOP Class UID       : BasicGrayscaleImageBoxSOPClass\n"
         "Requested SOP Instance UID    : 1.2.3.4.5\n"
         "Data Set                      : present\n"},
        // The action type comes before the data set line.
        {"N-ACTION RQ",
         record(DIMSE_CmdNActionRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NActionRQ.MessageID = 9;
                    std::strcpy(m.msg.NActionRQ.RequestedSOPClassUID, "1.2.840.10008.5.1.1.2");
                    std::strcpy(m.msg.NActionRQ.RequestedSOPInstanceUID, "1.2.3");
                    // In a request the action type has no bit to say it was sent and is printed as
                    // it is. In the response below it depends on optionalFields.
                    m.msg.NActionRQ.ActionTypeID = 1;
                    m.msg.NActionRQ.DataSetType = DIMSE_DataSetNotPresent;
                }),
         true,
         "Message Type                  : N-ACTION RQ\n"
         "Message ID                    : 9\n"
         "Requested SOP Class UID       : BasicFilmBoxSOPClass\n"
         "Requested SOP Instance UID    : 1.2.3\n"
         "Action Type ID                : 1\n"
         "Data Set                      : none\n"},
        // The instance UID only where its bit says it was sent.
        {"N-CREATE RQ without instance",
         record(DIMSE_CmdNCreateRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NCreateRQ.MessageID = 2;
                    std::strcpy(m.msg.NCreateRQ.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1");
                    // Filled in although its bit stays unset. The line must still read "none",
                    // which shows that the dump goes by the bit and not by whether the string is
                    // empty.
                    std::strcpy(m.msg.NCreateRQ.AffectedSOPInstanceUID, "9.9.9");
                    m.msg.NCreateRQ.DataSetType = DIMSE_DataSetPresent;
                }),
         true,
         "Message Type                  : N-CREATE RQ\n"
         "Message ID                    : 2\n"
         "Affected SOP Class UID        : BasicFilmSessionSOPClass\n"
         "Affected SOP Instance UID     : none\n"
         "Data Set                      : present\n"},
        {"N-CREATE RQ with instance",
         record(DIMSE_CmdNCreateRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NCreateRQ.MessageID = 3;
                    std::strcpy(m.msg.NCreateRQ.AffectedSOPClassUID, "1.2.840.10008.5.1.1.2");
                    std::strcpy(m.msg.NCreateRQ.AffectedSOPInstanceUID, "9.9.9");
                    // The same instance UID as in the case before, now with its bit set, so it is
                    // printed.
                    m.msg.NCreateRQ.optionalFields = DIMSE_OptAffectedSOPInstanceUID;
                    m.msg.NCreateRQ.DataSetType = DIMSE_DataSetPresent;
                }),
         true,
         "Message Type                  : N-CREATE RQ\n"
         "Message ID                    : 3\n"
         "Affected SOP Class UID        : BasicFilmBoxSOPClass\n"
         "Affected SOP Instance UID     : 9.9.9\n"
         "Data Set                      : present\n"},
        {"N-DELETE RQ",
         record(DIMSE_CmdNDeleteRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NDeleteRQ.MessageID = 12;
                    // Another class shown by name. A delete request carries no optional fields, so
                    // both UIDs are printed without any bit being set.
                    std::strcpy(m.msg.NDeleteRQ.RequestedSOPClassUID, "1.2.840.10008.5.1.1.23");
                    std::strcpy(m.msg.NDeleteRQ.RequestedSOPInstanceUID, "7.7");
                    m.msg.NDeleteRQ.DataSetType = DIMSE_DataSetNotPresent;
                }),
         true,
         "Message Type                  : N-DELETE RQ\n"
         "Message ID                    : 12\n"
         "Requested SOP Class UID       : PresentationLUTSOPClass\n"
         "Requested SOP Instance UID    : 7.7\n"
         "Data Set                      : none\n"},
        // The data set line comes before the event type.
        {"N-EVENT-REPORT RQ",
         record(DIMSE_CmdNEventReportRQ,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NEventReportRQ.MessageID = 1001;
                    std::strcpy(m.msg.NEventReportRQ.AffectedSOPClassUID, "1.2.840.10008.5.1.1.16");
                    std::strcpy(m.msg.NEventReportRQ.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
                    m.msg.NEventReportRQ.DataSetType = DIMSE_DataSetPresent;
                    // An event report request prints its event type without a bit, while the
                    // response needs DIMSE_OptEventTypeID for it.
                    m.msg.NEventReportRQ.EventTypeID = 2;
                }),
         false,
         "Message Type                  : N-EVENT-REPORT RQ\n"
         "Message ID                    : 1001\n"
         "Affected SOP Class UID        : PrinterSOPClass\n"
         "Affected SOP Instance UID     : 1.2.840.10008.5.1.1.17\n"
         "Data Set                      : present\n"
         "Event Type ID                 : 2\n"},
        // As the handler answers an event report.
        {"N-EVENT-REPORT RSP",
         record(DIMSE_CmdNEventReportRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NEventReportRSP.MessageIDBeingRespondedTo = 1001;
                    m.msg.NEventReportRSP.DataSetType = DIMSE_DataSetNotPresent;
                    m.msg.NEventReportRSP.EventTypeID = 2;
                    // Only the event type is marked as sent, so both UID lines read "none". Status
                    // is not set and stays 0 from the zeroed record, which prints as Success.
                    m.msg.NEventReportRSP.optionalFields = DIMSE_OptEventTypeID;
                }),
         true,
         "Message Type                  : N-EVENT-REPORT RSP\n"
         "Message ID Being Responded To : 1001\n"
         "Affected SOP Class UID        : none\n"
         "Affected SOP Instance UID     : none\n"
         "Data Set                      : none\n"
         "Event Type ID                 : 2\n"
         "DIMSE Status                  : 0x0000: Success\n"},
        {"N-GET RSP",
         record(DIMSE_CmdNGetRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NGetRSP.MessageIDBeingRespondedTo = 1;
                    std::strcpy(m.msg.NGetRSP.AffectedSOPClassUID, "1.2.840.10008.5.1.1.16");
                    std::strcpy(m.msg.NGetRSP.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
                    // Both UIDs are filled but only the class bit is set, so the class is named
                    // and the instance reads "none". Each UID is judged by its own bit.
                    m.msg.NGetRSP.optionalFields = DIMSE_OptAffectedSOPClassUID;
                    m.msg.NGetRSP.DataSetType = DIMSE_DataSetPresent;
                    m.msg.NGetRSP.Status = 0x0107;
                }),
         false,
         "Message Type                  : N-GET RSP\n"
         "Message ID Being Responded To : 1\n"
         "Affected SOP Class UID        : PrinterSOPClass\n"
         "Affected SOP Instance UID     : none\n"
         "Data Set                      : present\n"
         "DIMSE Status                  : 0x0107: Attribute list error\n"},
        {"N-SET RSP",
         record(DIMSE_CmdNSetRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NSetRSP.MessageIDBeingRespondedTo = 4;
                    std::strcpy(m.msg.NSetRSP.AffectedSOPInstanceUID, "1.2.3.4.5");
                    // The reverse of the N-GET response: only the instance bit is set, so the
                    // class line reads "none".
                    m.msg.NSetRSP.optionalFields = DIMSE_OptAffectedSOPInstanceUID;
                    m.msg.NSetRSP.DataSetType = DIMSE_DataSetNotPresent;
                    // A status with a text of its own is printed with upper-case digits, 0xC605.
                    // Compare 0xa700 in the N-DELETE response, which has no text.
                    m.msg.NSetRSP.Status = 0xC605;
                }),
         false,
         "Message Type                  : N-SET RSP\n"
         "Message ID Being Responded To : 4\n"
         "Affected SOP Class UID        : none\n"
         "Affected SOP Instance UID     : 1.2.3.4.5\n"
         "Data Set                      : none\n"
         "DIMSE Status                  : 0xC605: Image box failure - Insufficient memory\n"},
        {"N-ACTION RSP with action type",
         record(DIMSE_CmdNActionRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NActionRSP.MessageIDBeingRespondedTo = 9;
                    std::strcpy(m.msg.NActionRSP.AffectedSOPClassUID, "1.2.840.10008.5.1.1.2");
                    m.msg.NActionRSP.ActionTypeID = 1;
                    // The bits are combined with |, and the missing instance bit leaves that line
                    // at "none". In the response the action type comes after the data set line,
                    // the other way round from the request.
                    m.msg.NActionRSP.optionalFields = DIMSE_OptAffectedSOPClassUID | DIMSE_OptActionTypeID;
                    m.msg.NActionRSP.DataSetType = DIMSE_DataSetNotPresent;
                    m.msg.NActionRSP.Status = 0xB603;
                }),
         false,
         "Message Type                  : N-ACTION RSP\n"
         "Message ID Being Responded To : 9\n"
         "Affected SOP Class UID        : BasicFilmBoxSOPClass\n"
         "Affected SOP Instance UID     : none\n"
         "Data Set                      : none\n"
         "Action Type ID                : 1\n"
         "DIMSE Status                  : 0xB603: Basic film box warning - empty page\n"},
        {"N-ACTION RSP without action type",
         record(DIMSE_CmdNActionRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NActionRSP.MessageIDBeingRespondedTo = 9;
                    // Set without its bit, so the line reads "none" and the 1 must not appear.
                    m.msg.NActionRSP.ActionTypeID = 1;
                    m.msg.NActionRSP.DataSetType = DIMSE_DataSetNotPresent;
                    // A code the dump has no text for; the number is still shown, so the status is
                    // not lost.
                    m.msg.NActionRSP.Status = 0x0116;
                }),
         false,
         "Message Type                  : N-ACTION RSP\n"
         "Message ID Being Responded To : 9\n"
         "Affected SOP Class UID        : none\n"
         "Affected SOP Instance UID     : none\n"
         "Data Set                      : none\n"
         "Action Type ID                : none\n"
         "DIMSE Status                  : 0x0116: Unknown Status Code\n"},
        {"N-CREATE RSP",
         record(DIMSE_CmdNCreateRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NCreateRSP.MessageIDBeingRespondedTo = 2;
                    std::strcpy(m.msg.NCreateRSP.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1");
                    std::strcpy(m.msg.NCreateRSP.AffectedSOPInstanceUID, "1.2.999.5");
                    // With both bits set, both UIDs are printed, the class by name and the
                    // instance as digits.
                    m.msg.NCreateRSP.optionalFields = DIMSE_OptAffectedSOPClassUID | DIMSE_OptAffectedSOPInstanceUID;
                    m.msg.NCreateRSP.DataSetType = DIMSE_DataSetPresent;
                    m.msg.NCreateRSP.Status = 0x0000;
                }),
         false,
         "Message Type                  : N-CREATE RSP\n"
         "Message ID Being Responded To : 2\n"
         "Affected SOP Class UID        : BasicFilmSessionSOPClass\n"
         "Affected SOP Instance UID     : 1.2.999.5\n"
         "Data Set                      : present\n"
         "DIMSE Status                  : 0x0000: Success\n"},
        {"N-DELETE RSP",
         record(DIMSE_CmdNDeleteRSP,
                [](DIMSE_MessageRecord& m) {
                    m.msg.NDeleteRSP.MessageIDBeingRespondedTo = 12;
                    m.msg.NDeleteRSP.DataSetType = DIMSE_DataSetNotPresent;
                    // Has no text either. Its letter digit shows the lower-case form used for such
                    // codes, which 0x0116 above cannot show.
                    m.msg.NDeleteRSP.Status = 0xA700;
                }),
         false,
         "Message Type                  : N-DELETE RSP\n"
         "Message ID Being Responded To : 12\n"
         "Affected SOP Class UID        : none\n"
         "Affected SOP Instance UID     : none\n"
         "Data Set                      : none\n"
         "DIMSE Status                  : 0xa700: Unknown Status Code\n"},
        {"C-ECHO RQ", record(DIMSE_CmdCEchoRQ, [](DIMSE_MessageRecord& m) { m.msg.CEchoRQ.MessageID = 5; }), true,
         "Message Type                  : UNKNOWN (NOT DIMSE-N)\n"},
    };
    // The last row is a C-ECHO request. It gets a single line saying that it is not DIMSE-N,
    // without its message ID, but still both banners.
    for (const Case& c : cases) {
        // Names the case in a failure message, which matters because all rows share the one
        // comparison below.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(dumped(c.message, c.outgoing), std::string(c.outgoing ? kOut : kIn) + c.lines + kEnd);
    }
}

// The data set follows the message's lines in the data model's short print
// form, before the end banner.
TEST(GLYXMessageDump, PrintsTheDataSetBeforeTheEndBanner)
{
    DcmDataset data;
    DcmElement* copies = nullptr;
    // A fatal check, because the next line uses the pointer that this call sets.
    ASSERT_EQ(dcmCreateElement(copies, DcmTag(DCM_NumberOfCopies), 0), DC_Normal);
    copies->putString("2");
    // From here on the element is left to the data set; the test does not delete it.
    data.insert(copies, true);
    // The expected text is printed here from the same data set instead of being written out, so
    // the test does not depend on the details of the data model's format. The arguments of print
    // must match those the dump uses, or the two texts would differ.
    std::ostringstream printed;
    data.print(printed, false, 0, nullptr, nullptr);
    // Guards the comparison below: if print wrote nothing, a dump that left the data set out would
    // match as well. (2000,0010) is the tag of the element inserted above.
    ASSERT_NE(printed.str().find("(2000,0010)"), std::string::npos) << printed.str();

    // DataSetType is set by hand to agree with the data set passed to the dump; the "present" line
    // comes from here and the printed element from data.
    const DIMSE_MessageRecord m = record(DIMSE_CmdNCreateRQ, [](DIMSE_MessageRecord& r) {
        r.msg.NCreateRQ.MessageID = 2;
        std::strcpy(r.msg.NCreateRQ.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1");
        r.msg.NCreateRQ.DataSetType = DIMSE_DataSetPresent;
    });
    // The order is what counts: the data set text directly follows the "Data Set" line, with no
    // empty line or heading between them, and only then comes the end banner.
    EXPECT_EQ(dumped(m, true, &data), std::string(kOut) +
                                          "Message Type                  : N-CREATE RQ\n"
                                          "Message ID                    : 2\n"
                                          "Affected SOP Class UID        : BasicFilmSessionSOPClass\n"
                                          "Affected SOP Instance UID     : none\n"
                                          "Data Set                      : present\n" +
                                          printed.str() + kEnd);
}

TEST(GLYXMessageDump, StatusTexts)
{
    // Codes are matched one by one and not by range: 0xC600, 0xC603 and 0xC606 each have a text,
    // while 0xC6FF with the same upper byte has none. Likewise 0x0001 is unknown although it lies
    // next to Success.
    const std::vector<std::pair<Uint16, std::string>> cases = {
        {0x0000, "0x0000: Success"},
        {0x0105, "0x0105: No such attribute"},
        {0x0110, "0x0110: Processing failure"},
        {0x0119, "0x0119: Class/instance conflict"},
        {0x0122, "0x0122: SOP class not supported"},
        {0x0213, "0x0213: Resource limitation"},
        {0xB600, "0xB600: Basic film session warning - memory allocation"},
        {0xB602, "0xB602: Basic film session warning - empty page"},
        {0xC600, "0xC600: Basic film session failure - no film box"},
        {0xC603, "0xC603: Basic film session/box failure - Image size"},
        {0xC606, "0xC606: Image box failure - More than one VOI LUT"},
        {0xFE00, "0xFE00: Cancel"},
        // Codes without text: four lower-case hexadecimal digits.
        {0x0116, "0x0116: Unknown Status Code"},
        {0xA700, "0xa700: Unknown Status Code"},
        {0xC6FF, "0xc6ff: Unknown Status Code"},
        {0x0001, "0x0001: Unknown Status Code"},
    };
    for (const auto& c : cases) {
        // A new stream for each code, so that neither text nor number formatting left by one code
        // can reach the next.
        std::ostringstream out;
        GLYXPrintMessageHandler::traceNStatus(out, c.first);
        // traceNStatus writes neither the label nor a line end. The "DIMSE Status" label and the
        // line feed in the table above are added around this text.
        EXPECT_EQ(out.str(), c.second);
    }
}

} // namespace
