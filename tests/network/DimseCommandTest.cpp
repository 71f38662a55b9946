/*
 * Checks the DIMSE command codec by turning message records into command sets and back, and by
 * giving the decoder sets that are damaged, incomplete or oversized. One table of cases supplies
 * the records: the round trip walks all of it, while other tests pick a case by name, build its
 * command set and then change one element before decoding. Decoding consumes what it understands,
 * so the elements left in the set are part of the result, next to the return code, the record and
 * the queued condition texts. That condition queue is shared by the tests, which is why it is
 * emptied before and after each one and why texts are compared right after the call that caused
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "network/DimseCommand.h"
#include "network/DimseCommandElements.h"
#include "tests/network/DimseTestSupport.h"

namespace {

using namespace dimsetest;

const char* const kClass = "1.2.840.10008.5.1.4.1.1.7";
const char* const kInstance = "1.2.826.0.1.3680043.2.1143.77";
// Serves both as the move originator's title in C-STORE-RQ and as the destination in C-MOVE-RQ.
const char* const kAE = "MOVE_SCP";

// The element numbers of the command set in order (group 0000 throughout).
std::vector<Uint16> elementsOf(DcmDataset* ds)
{
    // Keeps the order in which the set holds its elements, so comparing the result with an
    // expected list checks order as well as presence. It has to run before a decode, which removes
    // elements from the set.
    std::vector<Uint16> out;
    for (Uint32 i = 0; i < ds->getElementCount(); ++i) {
        // A wrong group is only a non-fatal failure, because the function returns a value and the
        // element number is still worth listing.
        EXPECT_EQ(ds->getElement(i)->getGTag(), 0x0000);
        out.push_back(ds->getElement(i)->getETag());
    }
    return out;
}

// Takes the field by reference to an array, so its size is deduced and a plain pointer won't
// compile. Text that is too long is cut to N - 1 characters and still terminated. Bytes behind the
// terminator are left alone, so they stay zero in a zeroed record, as the byte comparison of the
// round trip needs.
template <size_t N>
void set(char (&field)[N], const char* text)
{
    std::snprintf(field, N, "%s", text);
}

// Group and element numbers alternate, so these four values are two tags: (2110,0010) and
// (2110,0020). It has static storage because the records built from the N-GET-RQ case keep a
// pointer to it after the fill function has returned.
Uint16 tagList[] = {0x2110, 0x0010, 0x2110, 0x0020};

// One command as it is filled in and as it should look when encoded. The fill function expects a
// zeroed record and sets only what the case needs; optional elements appear in the expected list
// only if their flag is set.
struct RoundTrip
{
    // Key for the lookup by name, so it must be unique in the table; it also labels failures.
    const char* name;
    std::function<void(DIMSE_MessageRecord&)> fill;
    // Expected element numbers in ascending order, where 0x0000 is the group length and 0x0100 the
    // command field.
    std::vector<Uint16> elements;
};

const std::vector<RoundTrip>& roundTrips()
{
    // Built once on the first call and kept until the program ends, so references to single cases
    // stay valid. A command may have more than one case when its optional fields are worth testing
    // both set and unset.
    static const std::vector<RoundTrip> cases = {
        {"C-STORE-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCStoreRQ;
             auto& p = m.msg.CStoreRQ;
             p.MessageID = 11; set(p.AffectedSOPClassUID, kClass); p.Priority = 2;
             p.DataSetType = DIMSE_DataSetPresent; set(p.AffectedSOPInstanceUID, kInstance);
             set(p.MoveOriginatorApplicationEntityTitle, kAE); p.MoveOriginatorMessageID = 99;
             // These two flags bring in 0x1030 and 0x1031. Without them the title and the number
             // 99 would stay in the record and not be sent.
             p.optionalFields = DIMSE_OptMoveOriginatorAETitle | DIMSE_OptMoveOriginatorMessageID;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0700, 0x0800, 0x1000, 0x1030, 0x1031}},
        {"C-STORE-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCStoreRSP;
             auto& p = m.msg.CStoreRSP;
             p.MessageIDBeingRespondedTo = 11; set(p.AffectedSOPClassUID, kClass);
             p.DataSetType = DIMSE_DataSetNotPresent; p.Status = 0xB000; set(p.AffectedSOPInstanceUID, kInstance);
             // In the response both UIDs are optional and need flags, while the request above
             // sends the same two without any.
             p.optionalFields = DIMSE_OptAffectedSOPClassUID | DIMSE_OptAffectedSOPInstanceUID;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000}},
        {"C-GET-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCGetRQ;
             auto& p = m.msg.CGetRQ;
             p.MessageID = 12; set(p.AffectedSOPClassUID, kClass); p.Priority = 1;
             p.DataSetType = DIMSE_DataSetPresent;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0700, 0x0800}},
        {"C-GET-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCGetRSP;
             auto& p = m.msg.CGetRSP;
             p.MessageIDBeingRespondedTo = 12; set(p.AffectedSOPClassUID, kClass);
             p.DataSetType = DIMSE_DataSetNotPresent; p.Status = 0xFF00;
             // The four counts are all different, so two that were swapped between encoder and
             // decoder would show in the comparison of the records.
             p.NumberOfRemainingSuboperations = 4; p.NumberOfCompletedSuboperations = 3;
             p.NumberOfFailedSuboperations = 2; p.NumberOfWarningSuboperations = 1;
             // Sets the five lowest flag bits, one for each optional element of this response: the
             // class UID at 0x0002 and the four counts at 0x1020 to 0x1023.
             p.optionalFields = 0x1F;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1020, 0x1021, 0x1022, 0x1023}},
        {"C-FIND-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCFindRQ;
             auto& p = m.msg.CFindRQ;
             p.MessageID = 13; set(p.AffectedSOPClassUID, nettest::kWorklistFind); p.Priority = 0;
             p.DataSetType = DIMSE_DataSetPresent;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0700, 0x0800}},
        {"C-FIND-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCFindRSP;
             auto& p = m.msg.CFindRSP;
             p.MessageIDBeingRespondedTo = 13; set(p.AffectedSOPClassUID, nettest::kWorklistFind);
             p.DataSetType = DIMSE_DataSetPresent; p.Status = 0xFF01; p.optionalFields = DIMSE_OptAffectedSOPClassUID;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900}},
        {"C-FIND-RSP without class", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCFindRSP;
             auto& p = m.msg.CFindRSP;
             // No flag is set, so the class UID is left out and the list starts with 0x0000,
             // 0x0100 instead of 0x0000, 0x0002.
             p.MessageIDBeingRespondedTo = 13; p.DataSetType = DIMSE_DataSetNotPresent; p.Status = 0;
         }, {0x0000, 0x0100, 0x0120, 0x0800, 0x0900}},
        {"C-MOVE-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCMoveRQ;
             auto& p = m.msg.CMoveRQ;
             p.MessageID = 14; set(p.AffectedSOPClassUID, kClass); p.Priority = 2;
             p.DataSetType = DIMSE_DataSetPresent; set(p.MoveDestination, kAE);
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0600, 0x0700, 0x0800}},
        {"C-MOVE-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCMoveRSP;
             auto& p = m.msg.CMoveRSP;
             p.MessageIDBeingRespondedTo = 14; p.DataSetType = DIMSE_DataSetNotPresent; p.Status = 0;
             // Flags one count out of four, so 0x1021 must appear alone, without 0x1020, 0x1022 or
             // 0x1023 and without a class UID.
             p.NumberOfCompletedSuboperations = 7; p.optionalFields = DIMSE_OptCompletedSuboperations;
         }, {0x0000, 0x0100, 0x0120, 0x0800, 0x0900, 0x1021}},
        {"C-ECHO-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCEchoRQ;
             auto& p = m.msg.CEchoRQ;
             p.MessageID = 7; set(p.AffectedSOPClassUID, nettest::kVerification);
             p.DataSetType = DIMSE_DataSetNotPresent;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0800}},
        {"C-ECHO-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdCEchoRSP;
             auto& p = m.msg.CEchoRSP;
             p.MessageIDBeingRespondedTo = 7; set(p.AffectedSOPClassUID, nettest::kVerification);
             p.DataSetType = DIMSE_DataSetNotPresent; p.Status = 0; p.optionalFields = DIMSE_OptAffectedSOPClassUID;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900}},
        {"C-CANCEL-RQ", [](DIMSE_MessageRecord& m) {
             // A cancel names the request it stops by that request's message ID, here 13 as in the
             // C-FIND-RQ case. It is the one case whose expected list has no group length, so the
             // decoder has to accept a set without 0x0000.
             m.CommandField = DIMSE_CmdCCancelRQ;
             m.msg.CCancelRQ.MessageIDBeingRespondedTo = 13;
             m.msg.CCancelRQ.DataSetType = DIMSE_DataSetNotPresent;
         }, {0x0100, 0x0120, 0x0800}},
        {"N-EVENT-REPORT-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNEventReportRQ;
             auto& p = m.msg.NEventReportRQ;
             p.MessageID = 15; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.16");
             set(p.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17"); p.DataSetType = DIMSE_DataSetPresent;
             // The event type is required in the request and needs no flag; in the response below
             // it is optional and does.
             p.EventTypeID = 2;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0800, 0x1000, 0x1002}},
        {"N-EVENT-REPORT-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNEventReportRSP;
             auto& p = m.msg.NEventReportRSP;
             p.MessageIDBeingRespondedTo = 15; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.16");
             p.Status = 0; set(p.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
             // Three flag bits for three optional elements: 0x0002, 0x1000 and 0x1002.
             p.DataSetType = DIMSE_DataSetNotPresent; p.EventTypeID = 2; p.optionalFields = 0x07;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000, 0x1002}},
        {"N-GET-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNGetRQ;
             auto& p = m.msg.NGetRQ;
             // The requested class and instance go to 0x0003 and 0x1001, not to the 0x0002 and
             // 0x1000 used for affected ones.
             p.MessageID = 16; set(p.RequestedSOPClassUID, "1.2.840.10008.5.1.1.16");
             set(p.RequestedSOPInstanceUID, "1.2.840.10008.5.1.1.17"); p.DataSetType = DIMSE_DataSetNotPresent;
             // The count is in 16-bit values and not in tags, so two tags give 4.
             p.listCount = 4; p.AttributeIdentifierList = tagList;
         }, {0x0000, 0x0003, 0x0100, 0x0110, 0x0800, 0x1001, 0x1005}},
        {"N-GET-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNGetRSP;
             auto& p = m.msg.NGetRSP;
             p.MessageIDBeingRespondedTo = 16; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.16");
             p.Status = 0; set(p.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
             p.DataSetType = DIMSE_DataSetPresent; p.optionalFields = 0x03;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000}},
        {"N-GET-RSP instance only", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNGetRSP;
             auto& p = m.msg.NGetRSP;
             p.MessageIDBeingRespondedTo = 16;
             p.Status = 0x0107; set(p.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
             // Only the instance is flagged, which shows that the two UIDs are handled
             // independently: 0x1000 is sent without 0x0002.
             p.DataSetType = DIMSE_DataSetPresent; p.optionalFields = DIMSE_OptAffectedSOPInstanceUID;
         }, {0x0000, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000}},
        {"N-SET-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNSetRQ;
             auto& p = m.msg.NSetRQ;
             p.MessageID = 17; set(p.RequestedSOPClassUID, "1.2.840.10008.5.1.1.4");
             set(p.RequestedSOPInstanceUID, kInstance); p.DataSetType = DIMSE_DataSetPresent;
         }, {0x0000, 0x0003, 0x0100, 0x0110, 0x0800, 0x1001}},
        {"N-SET-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNSetRSP;
             auto& p = m.msg.NSetRSP;
             p.MessageIDBeingRespondedTo = 17; p.Status = 0; p.DataSetType = DIMSE_DataSetNotPresent;
         }, {0x0000, 0x0100, 0x0120, 0x0800, 0x0900}},
        {"N-ACTION-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNActionRQ;
             auto& p = m.msg.NActionRQ;
             p.MessageID = 18; set(p.RequestedSOPClassUID, "1.2.840.10008.5.1.1.2");
             set(p.RequestedSOPInstanceUID, kInstance); p.ActionTypeID = 1; p.DataSetType = DIMSE_DataSetNotPresent;
         }, {0x0000, 0x0003, 0x0100, 0x0110, 0x0800, 0x1001, 0x1008}},
        {"N-ACTION-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNActionRSP;
             auto& p = m.msg.NActionRSP;
             p.MessageIDBeingRespondedTo = 18; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.2"); p.Status = 0;
             set(p.AffectedSOPInstanceUID, kInstance); p.ActionTypeID = 1; p.DataSetType = DIMSE_DataSetPresent;
             p.optionalFields = 0x07;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000, 0x1008}},
        {"N-CREATE-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNCreateRQ;
             auto& p = m.msg.NCreateRQ;
             p.MessageID = 19; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1");
             set(p.AffectedSOPInstanceUID, kInstance); p.DataSetType = DIMSE_DataSetPresent;
             // An N-CREATE request may leave the instance to the peer, so this UID is optional
             // here; the next case sends the same command without it.
             p.optionalFields = DIMSE_OptAffectedSOPInstanceUID;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0800, 0x1000}},
        {"N-CREATE-RQ without instance", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNCreateRQ;
             auto& p = m.msg.NCreateRQ;
             p.MessageID = 19; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1");
             p.DataSetType = DIMSE_DataSetPresent;
         }, {0x0000, 0x0002, 0x0100, 0x0110, 0x0800}},
        {"N-CREATE-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNCreateRSP;
             auto& p = m.msg.NCreateRSP;
             p.MessageIDBeingRespondedTo = 19; set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1"); p.Status = 0;
             set(p.AffectedSOPInstanceUID, kInstance); p.DataSetType = DIMSE_DataSetNotPresent;
             p.optionalFields = 0x03;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900, 0x1000}},
        {"N-DELETE-RQ", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNDeleteRQ;
             auto& p = m.msg.NDeleteRQ;
             p.MessageID = 20; set(p.RequestedSOPClassUID, "1.2.840.10008.5.1.1.1");
             set(p.RequestedSOPInstanceUID, kInstance); p.DataSetType = DIMSE_DataSetNotPresent;
         }, {0x0000, 0x0003, 0x0100, 0x0110, 0x0800, 0x1001}},
        {"N-DELETE-RSP", [](DIMSE_MessageRecord& m) {
             m.CommandField = DIMSE_CmdNDeleteRSP;
             auto& p = m.msg.NDeleteRSP;
             // A non-zero status doesn't change the layout: the same elements are sent as for a
             // success with the same flags.
             p.MessageIDBeingRespondedTo = 20; p.Status = 0xC000; p.DataSetType = DIMSE_DataSetNotPresent;
             set(p.AffectedSOPClassUID, "1.2.840.10008.5.1.1.1"); p.optionalFields = DIMSE_OptAffectedSOPClassUID;
         }, {0x0000, 0x0002, 0x0100, 0x0120, 0x0800, 0x0900}},
    };
    return cases;
}

const RoundTrip& byName(const std::string& name)
{
    for (const RoundTrip& c : roundTrips()) {
        if (name == c.name)
            return c;
    }
    // A mistyped name fails the test but doesn't stop it. The first case is returned so that the
    // reference stays valid, which means that later failures in the same test may only be a
    // consequence of this one.
    ADD_FAILURE() << "no case " << name;
    return roundTrips().front();
}

class DimseCommandTest : public ::testing::Test
{
protected:
    // Conditions queued by an earlier test would otherwise turn up in the exact text comparisons
    // of this one.
    void SetUp() override { DropConditions(true); }
    void TearDown() override { DropConditions(true); }

    // A command set built from the record of a case.
    std::unique_ptr<DcmDataset> built(const std::function<void(DIMSE_MessageRecord&)>& fill)
    {
        // Starting from zero keeps all optional flags off unless the case sets them, and leaves
        // the fields it doesn't mention at 0 or empty.
        DIMSE_MessageRecord m = zeroed();
        fill(m);
        DcmDataset* ds = nullptr;
        // EXPECT is needed because ASSERT can't be used in a function that returns a value. If the
        // build fails, the holder may come back empty.
        EXPECT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_Normal) << conditionTexts();
        return std::unique_ptr<DcmDataset>(ds);
    }
};

// Encodes and decodes each case and then makes sure that the table covers the commands the codec
// knows, so adding a command without a case fails here.
TEST_F(DimseCommandTest, EveryCommandEncodesItsElementsAndDecodesToTheSameRecord)
{
        std::vector<Uint32> seen;
    for (const RoundTrip& c : roundTrips()) {
        SCOPED_TRACE(c.name);
        DIMSE_MessageRecord original = zeroed();
        c.fill(original);
        // The encoder gets a copy because it trims texts in the record it is given. The untouched
        // original is what the decoded record is compared with.
        DIMSE_MessageRecord sent = original;
        DcmDataset* ds = nullptr;
        ASSERT_EQ(DIMSE_buildCmdObject(&sent, &ds), DIMSE_Normal) << conditionTexts();
        std::unique_ptr<DcmDataset> owner(ds);
        // Must come before the decode below, which empties the set.
        EXPECT_EQ(elementsOf(ds), c.elements);

        DIMSE_MessageRecord decoded;
        std::memset(&decoded, 0xAB, sizeof decoded);  // the decoder zeroes first
        ASSERT_EQ(DIMSE_parseCmdObject(&decoded, ds), DIMSE_Normal) << conditionTexts();
        EXPECT_EQ(ds->getElementCount(), 0u) << "every element is consumed";
        EXPECT_EQ(decoded.CommandField, original.CommandField);
        // The list is the one field that can't be compared as bytes of the record, since the
        // decoded pointer refers to storage of its own. Its contents are compared first, over the
        // 8 bytes of the two tags.
        if (original.CommandField == DIMSE_CmdNGetRQ) {
            ASSERT_EQ(decoded.msg.NGetRQ.listCount, 4);
            ASSERT_NE(decoded.msg.NGetRQ.AttributeIdentifierList, nullptr);
            EXPECT_EQ(std::memcmp(decoded.msg.NGetRQ.AttributeIdentifierList, tagList, sizeof tagList), 0);
            // Releases the decoded list and resets its fields. The comparison of the whole record
            // after this block relies on the pointer being null and the count being 0.
            DIMSE_freeReceivedAttributeList(&decoded);
            EXPECT_EQ(decoded.msg.NGetRQ.AttributeIdentifierList, nullptr);
            // The original's list is the static array, so it is only detached and not freed. Both
            // records then hold the same empty list.
            original.msg.NGetRQ.AttributeIdentifierList = nullptr;
            original.msg.NGetRQ.listCount = 0;
        }
        // Compares all bytes, including unused parts of the union and the space behind short
        // texts, so both records must start from zeroed memory. It also proves that the decoder
        // derives the same optional flags from the elements it finds as the encoder was given.
        EXPECT_EQ(std::memcmp(&decoded, &original, sizeof decoded), 0) << "fields differ after the round trip";
        EXPECT_EQ(DIMSE_announcesDataSet(&decoded), DIMSE_announcesDataSet(&original));
        seen.push_back(original.CommandField);
    }
    // All 23 commands are among the cases.
    int known = 0;
    // Tries each 16-bit value. The counter is wider than 16 bits because a Uint16 could not exceed
    // 0xFFFF and the loop would not end.
    for (Uint32 kind = 0; kind <= 0xFFFF; ++kind) {
        if (!DIMSE_isKnownCommand(kind))
            continue;
        ++known;
        // Searching for the value instead of comparing sizes allows several cases of one command,
        // as with C-FIND-RSP.
        EXPECT_NE(std::find(seen.begin(), seen.end(), kind), seen.end()) << std::hex << kind;
    }
    EXPECT_EQ(known, 23);
}

// Reads the values of the encoded elements, where the round trip only compares their numbers and
// the final record.
TEST_F(DimseCommandTest, EchoRequestHoldsExactlyItsFiveElements)
{
    std::unique_ptr<DcmDataset> ds = built(byName("C-ECHO-RQ").fill);
    ASSERT_NE(ds, nullptr);
    // Starts at 1 so that the expected 0 can only come from the element. The encoder writes the
    // group length as a placeholder of 0.
    Uint32 groupLength = 1;
    Uint16 command = 0, id = 0, type = 0;
    EXPECT_EQ(readUL(ds.get(), DCM_CommandGroupLength, &groupLength), DIMSE_Normal);
    EXPECT_EQ(groupLength, 0u);
    EXPECT_EQ(readUS(ds.get(), DCM_CommandField, &command), DIMSE_Normal);
    EXPECT_EQ(readUS(ds.get(), DCM_MessageID, &id), DIMSE_Normal);
    EXPECT_EQ(readUS(ds.get(), DCM_DataSetType, &type), DIMSE_Normal);
    EXPECT_EQ(command, 0x0030);
    EXPECT_EQ(id, 7);
    // 0x0101 is the value that announces no data set; any other value announces one.
    EXPECT_EQ(type, 0x0101);
    EXPECT_EQ(textOf(ds.get(), DCM_AffectedSOPClassUID), "1.2.840.10008.1.1");
    // Positions follow the order 0x0000, 0x0002, 0x0100, so index 1 is the class UID and index 2
    // the command field.
    EXPECT_EQ(ds->getElement(1)->getVR(), EVR_UI);
    EXPECT_EQ(ds->getElement(2)->getVR(), EVR_US);
}

TEST_F(DimseCommandTest, OptionalFieldsAreWrittenOnlyWhenFlagged)
{
    DIMSE_MessageRecord m = zeroed();
    m.CommandField = DIMSE_CmdNGetRSP;
    set(m.msg.NGetRSP.AffectedSOPClassUID, "1.2.840.10008.5.1.1.16");
    set(m.msg.NGetRSP.AffectedSOPInstanceUID, "1.2.840.10008.5.1.1.17");
    m.msg.NGetRSP.DataSetType = DIMSE_DataSetNotPresent;
    // Both texts are filled in but only one is flagged, so the flag decides what is sent and not
    // whether the field has content.
    m.msg.NGetRSP.optionalFields = DIMSE_OptAffectedSOPInstanceUID;
    DcmDataset* ds = nullptr;
    ASSERT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_Normal);
    std::unique_ptr<DcmDataset> owner(ds);
    // textOf gives this marker for an element that isn't in the set, which keeps it apart from one
    // that is present but empty.
    EXPECT_EQ(textOf(ds, DCM_AffectedSOPClassUID), "<none>");
    EXPECT_EQ(textOf(ds, DCM_AffectedSOPInstanceUID), "1.2.840.10008.5.1.1.17");
    DIMSE_MessageRecord back = zeroed();
    ASSERT_EQ(DIMSE_parseCmdObject(&back, ds), DIMSE_Normal);
    // The decoder sets a flag only for an optional element it found, so the class stays unflagged
    // and its field empty.
    EXPECT_EQ(back.msg.NGetRSP.optionalFields, DIMSE_OptAffectedSOPInstanceUID);
    EXPECT_STREQ(back.msg.NGetRSP.AffectedSOPClassUID, "");
}

TEST_F(DimseCommandTest, EncodingTrimsTheRecordsTexts)
{
    DIMSE_MessageRecord m = zeroed();
    m.CommandField = DIMSE_CmdCEchoRQ;
    set(m.msg.CEchoRQ.AffectedSOPClassUID, " 1.2.840.10008.1.1\t");
    m.msg.CEchoRQ.DataSetType = DIMSE_DataSetNotPresent;
    DcmDataset* ds = nullptr;
    ASSERT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_Normal);
    std::unique_ptr<DcmDataset> owner(ds);
    // The encoder trims in place: the caller's record changes, not just the element. Code that
    // still needs the untrimmed text has to keep a copy.
    EXPECT_STREQ(m.msg.CEchoRQ.AffectedSOPClassUID, "1.2.840.10008.1.1");
    EXPECT_EQ(textOf(ds, DCM_AffectedSOPClassUID), "1.2.840.10008.1.1");
}

// A text starting with '=' must reach the element unchanged, whether what follows looks like a
// known UID name or not. If the encoder resolved names, the first text would be replaced and a
// peer's own identifier could be altered.
TEST_F(DimseCommandTest, UIDsAreSentAsTheyStandEvenWhereTheyReadLikeANameOfOne)
{
    // A peer's instance, as an N-SET addresses it again, is no UID name.
    DIMSE_MessageRecord m = zeroed();
    m.CommandField = DIMSE_CmdNSetRQ;
    auto& p = m.msg.NSetRQ;
    p.MessageID = 3;
    set(p.RequestedSOPClassUID, "=BasicGrayscaleImageBoxSOPClass");
    set(p.RequestedSOPInstanceUID, "=NoSuchName");
    p.DataSetType = DIMSE_DataSetPresent;
    DcmDataset* ds = nullptr;
    ASSERT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_Normal);
    std::unique_ptr<DcmDataset> owner(ds);
    EXPECT_EQ(textOf(ds, DCM_RequestedSOPClassUID), "=BasicGrayscaleImageBoxSOPClass");
    EXPECT_EQ(textOf(ds, DCM_RequestedSOPInstanceUID), "=NoSuchName");
}

TEST_F(DimseCommandTest, BlankTrimming)
{
    struct Case
    {
        const char* in;
        const char* both;
        const char* leading;
        const char* trailing;
    };
    // Each row gives the input and then the result of trimming both ends, the front and the back.
    // Blanks inside a text stay, a text of blanks only becomes empty, and carriage return, line
    // feed, vertical tab and form feed count as blanks too.
    const Case cases[] = {
        {"  abc \t", "abc", "abc \t", "  abc"},
        {"   ", "", "", ""},
        {"", "", "", ""},
        {"a b", "a b", "a b", "a b"},
        {"\r\n\v\fx", "x", "x", "\r\n\v\fx"},
    };
    for (const Case& c : cases) {
        // Each function gets its own writable copy, since trimming may change the buffer and the
        // inputs are literals. The longest input has 7 characters and fits with its terminator.
        char a[16], b[16], t[16];
        std::strcpy(a, c.in);
        std::strcpy(b, c.in);
        std::strcpy(t, c.in);
        EXPECT_STREQ(trimBlanks(a), c.both) << '"' << c.in << '"';
        EXPECT_STREQ(trimLeadingBlanks(b), c.leading) << '"' << c.in << '"';
        EXPECT_STREQ(trimTrailingBlanks(t), c.trailing) << '"' << c.in << '"';
    }
    // A null pointer is passed through and not dereferenced.
    EXPECT_EQ(trimBlanks(nullptr), nullptr);
}

TEST_F(DimseCommandTest, ReceivedDataSetTypeOtherThan0101MeansPresent)
{
    // The values lie on both sides of 0x0101, including its neighbour 0x0102 and both ends of the
    // 16-bit range, so a comparison by order or by single bits would fail.
    for (Uint16 type : {Uint16(0x0000), Uint16(0x0001), Uint16(0x0102), Uint16(0xFFFF)}) {
        std::unique_ptr<DcmDataset> ds = built(byName("C-ECHO-RQ").fill);
        // Takes the place of the 0x0101 that the C-ECHO-RQ case wrote.
        ASSERT_EQ(addUS(ds.get(), DCM_DataSetType, type), DIMSE_Normal);
        DIMSE_MessageRecord m = zeroed();
        ASSERT_EQ(DIMSE_parseCmdObject(&m, ds.get()), DIMSE_Normal);
        // The record holds the one constant for "present" whatever number was received, so callers
        // can compare with it directly.
        EXPECT_EQ(m.msg.CEchoRQ.DataSetType, DIMSE_DataSetPresent) << type;
        EXPECT_TRUE(DIMSE_announcesDataSet(&m));
    }
}

TEST_F(DimseCommandTest, ElementsBeyondTheCommandStayAsStatusDetail)
{
    std::unique_ptr<DcmDataset> ds = built(byName("C-FIND-RSP").fill);  // C-FIND-RSP
    // The comment belongs to no field of the C-FIND-RSP record. It has to survive the decode so
    // that the caller can read it from the set as detail of the status.
    putText(ds.get(), DCM_ErrorComment, "Worklist unavailable");
    DIMSE_MessageRecord m = zeroed();
    ASSERT_EQ(DIMSE_parseCmdObject(&m, ds.get()), DIMSE_Normal);
    EXPECT_EQ(m.msg.CFindRSP.Status, 0xFF01);
    // All six elements of the response were consumed and only the added one is left.
    ASSERT_EQ(ds->getElementCount(), 1u);
    EXPECT_TRUE(objectHasElements(ds.get()));
    EXPECT_EQ(textOf(ds.get(), DCM_ErrorComment), "Worklist unavailable");
}

TEST_F(DimseCommandTest, AttributeListMustHoldWholeTags)
{
    // Three values are one tag and a half, which can't be encoded.
    Uint16 list[] = {0x2110, 0x0010, 0x2110};
    DIMSE_MessageRecord m = zeroed();
    byName("N-GET-RQ").fill(m);  // N-GET-RQ
    m.msg.NGetRQ.AttributeIdentifierList = list;
    m.msg.NGetRQ.listCount = 3;
    DcmDataset* ds = nullptr;
    EXPECT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_BuildFailed);
    // A failed build hands out no set, so there is nothing to delete and the pointer can be reused
    // for the next build.
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(conditionTexts(), "DIMSE: Command Build Failed: dimcmd:addAttributeList: Error: Uneven listCount: "
                                "Element: (0,1005) AttributeIdentifierList");

    // The same array with a count of 2 is one whole tag, (2110,0010); the third value is ignored.
    m.msg.NGetRQ.listCount = 2;
    ASSERT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_Normal);
    std::unique_ptr<DcmDataset> owner(ds);
    // The list has the highest element number of this command, 0x1005, so it is the last element.
    DcmElement* list2 = ds->getElement(ds->getElementCount() - 1);
    EXPECT_EQ(list2->getVR(), EVR_AT);
    // One tag is two 16-bit numbers, hence 4 bytes.
    EXPECT_EQ(list2->getLength(), 4u);
    DcmTagId first;
    ASSERT_EQ(list2->getTagId(first, 0), DC_Normal);
    EXPECT_EQ(first, DcmTagId(0x2110, 0x0010));

    // No list at all: no element, and none read back.
    m.msg.NGetRQ.AttributeIdentifierList = nullptr;
    m.msg.NGetRQ.listCount = 0;
    DcmDataset* bare = nullptr;
    ASSERT_EQ(DIMSE_buildCmdObject(&m, &bare), DIMSE_Normal);
    std::unique_ptr<DcmDataset> bareOwner(bare);
    DIMSE_MessageRecord back = zeroed();
    ASSERT_EQ(DIMSE_parseCmdObject(&back, bare), DIMSE_Normal);
    EXPECT_EQ(back.msg.NGetRQ.AttributeIdentifierList, nullptr);
    EXPECT_EQ(back.msg.NGetRQ.listCount, 0);
}

TEST_F(DimseCommandTest, UnknownCommandFieldFailsBothWays)
{
    DIMSE_MessageRecord m = zeroed();
    // The cast forces in a number that isn't among the known commands. Encoder and decoder must
    // both refuse it, each naming itself in its text.
    m.CommandField = static_cast<DIMSE_CommandKind>(0x0042);
    DcmDataset* ds = nullptr;
    EXPECT_EQ(DIMSE_buildCmdObject(&m, &ds), DIMSE_BadCommandType);
    EXPECT_EQ(ds, nullptr);
    EXPECT_EQ(conditionTexts(), "DIMSE_buildCmdObject: Invalid Command Message: 0x42");
    EXPECT_FALSE(DIMSE_announcesDataSet(&m));

    DcmDataset received;
    addUS(&received, DCM_CommandField, 0x0042);
    addUS(&received, DCM_MessageID, 1);
    EXPECT_EQ(DIMSE_parseCmdObject(&m, &received), DIMSE_BadCommandType);
    EXPECT_EQ(conditionTexts(), "DIMSE_parseCmdObject: Invalid Command Message: 0x42");
}

TEST_F(DimseCommandTest, MissingOrUnreadableCommandFieldIsReported)
{
    struct Case
    {
        const char* name;
        std::function<void(DcmDataset&)> make;
    };
    // Four different causes lead to the same code and text, so a caller can't tell a missing
    // command field from one that can't be read as a number.
    const Case cases[] = {
        {"absent", [](DcmDataset& d) { addUS(&d, DCM_MessageID, 1); }},
        {"empty", [](DcmDataset& d) {
             DcmElement* e = nullptr;
             dcmCreateElement(e, DcmTag(DCM_CommandField), 0);
             // The set takes the element over, so nothing here deletes it.
             d.insert(e);
         }},
        {"as a string", [](DcmDataset& d) {
             DcmElement* e = new DcmLongString(DcmTag(DCM_CommandField, DcmValueRepresentation(EVR_LO)), 0);
             // 48 is 0x0030, the number of C-ECHO-RQ, so the value would be valid. It is refused
             // because it is held as text and not as an unsigned short.
             e->putString("48");
             d.insert(e);
         }},
        {"empty command set", [](DcmDataset&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DcmDataset ds;
        c.make(ds);
        DIMSE_MessageRecord m = zeroed();
        EXPECT_EQ(DIMSE_parseCmdObject(&m, &ds), DIMSE_ParseFailed);
        EXPECT_EQ(conditionTexts(), "DIMSE_parseCmdObject: Missing CommandField");
    }
}

TEST_F(DimseCommandTest, MissingOrMistypedRequiredElementsAreReportedByName)
{
    struct Case
    {
        const char* command;
        DcmTagId tag;
        bool mistype;  // replaced by an element of another VR instead of removed
        // The tail of the expected condition text. Tags are printed in hexadecimal without leading
        // zeros, so (0000,0110) reads as (0,110).
        const char* text;
    };
    const Case cases[] = {
        {"C-ECHO-RQ", DCM_AffectedSOPClassUID, false, "(0,2) AffectedSOPClassUID"},
        {"C-ECHO-RQ", DCM_AffectedSOPClassUID, true, "(0,2) AffectedSOPClassUID"},
        {"C-ECHO-RQ", DCM_MessageID, false, "(0,110) MessageID"},
        {"C-ECHO-RQ", DCM_MessageID, true, "(0,110) MessageID"},
        {"C-ECHO-RQ", DCM_DataSetType, false, "(0,800) DataSetType"},
        {"C-FIND-RQ", DCM_Priority, false, "(0,700) Priority"},
        {"C-STORE-RQ", DCM_AffectedSOPInstanceUID, false, "(0,1000) AffectedSOPInstanceUID"},
        {"C-MOVE-RQ", DCM_MoveDestination, false, "(0,600) MoveDestination"},
        {"N-EVENT-REPORT-RQ", DCM_EventTypeID, false, "(0,1002) EventTypeID"},
        {"N-ACTION-RQ", DCM_ActionTypeID, false, "(0,1008) ActionTypeID"},
        {"N-GET-RQ", DCM_RequestedSOPInstanceUID, false, "(0,1001) RequestedSOPInstanceUID"},
        {"C-FIND-RSP", DCM_Status, false, "(0,900) Status"},
        {"C-FIND-RSP", DCM_MessageIDBeingRespondedTo, true, "(0,120) MessageIDBeingRespondedTo"},
        {"C-CANCEL-RQ", DCM_MessageIDBeingRespondedTo, false, "(0,120) MessageIDBeingRespondedTo"},
    };
    for (const Case& c : cases) {
        const RoundTrip& rt = byName(c.command);
        SCOPED_TRACE(std::string(rt.name) + " " + c.text + (c.mistype ? " mistyped" : ""));
        std::unique_ptr<DcmDataset> ds = built(rt.fill);
        // remove hands the element back to the caller, who has to delete it.
        delete ds->remove(c.tag);
        if (c.mistype) {
            // A UI value where a number belongs, a number where a UID does.
            DcmElement* e = nullptr;
            // The tag's own VR decides the substitute. MessageID is a US and becomes the UID 1.2,
            // while AffectedSOPClassUID is a UI and becomes the number 1. The element is then
            // present under the right tag but unreadable for its field.
            if (DcmTag(c.tag).getEVR() == EVR_US) {
                e = new DcmUniqueIdentifier(DcmTag(c.tag, DcmValueRepresentation(EVR_UI)), 0);
                e->putString("1.2");
            } else {
                e = new DcmUnsignedShort(DcmTag(c.tag, DcmValueRepresentation(EVR_US)), 0);
                e->putUint16(1, 0);
            }
            ds->insert(e);
        }
        DIMSE_MessageRecord m = zeroed();
        EXPECT_EQ(DIMSE_parseCmdObject(&m, ds.get()), DIMSE_ParseFailed);
        // The exact comparison also shows that a single condition is queued for one bad element,
        // and that a mistyped element reads the same as a missing one.
        EXPECT_EQ(conditionTexts(), std::string("DIMSE: Command Parse Failed: Element: ") + c.text);
    }
}

// The decoder fills the record in an order of its own and gives up at the first required element
// that fails. What was read before stays in the record, so after a failure its contents are only
// partly filled.
TEST_F(DimseCommandTest, FieldsAfterAFailedRequiredElementStayZero)
{
    std::unique_ptr<DcmDataset> ds = built(byName("C-STORE-RQ").fill);  // C-STORE-RQ
    delete ds->remove(DCM_AffectedSOPInstanceUID);
    DIMSE_MessageRecord m = zeroed();
    EXPECT_EQ(DIMSE_parseCmdObject(&m, ds.get()), DIMSE_ParseFailed);
    EXPECT_STREQ(m.msg.CStoreRQ.AffectedSOPClassUID, kClass);
    // The case sends priority 2 at 0x0700, below the removed 0x1000, so the 0 shows that reading
    // doesn't follow the element numbers.
    EXPECT_EQ(m.msg.CStoreRQ.Priority, 0u);
    EXPECT_EQ(m.msg.CStoreRQ.optionalFields, 0u);
    // The set still holds 99 for this field, but decoding ended before the optional elements were
    // taken.
    EXPECT_EQ(m.msg.CStoreRQ.MoveOriginatorMessageID, 0);
}

TEST_F(DimseCommandTest, StringLengthsAreCheckedAgainstTheirFields)
{
    // The prefix "1." adds two characters, so 61, 62 and 63 digits give lengths of 63, 64 and 65.
    // The limit is 64, and the terminator must fit in addition.
    const std::string uid63 = "1." + std::string(61, '3');
    const std::string uid64 = "1." + std::string(62, '4');
    const std::string uid65 = "1." + std::string(63, '5');
    struct Case
    {
        std::string uid;
        bool fits;
    };
    const Case cases[] = {{uid63, true}, {uid64, true}, {uid65, false}, {std::string(300, '9'), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid.size());
        // Required: an echo request's class UID.
        std::unique_ptr<DcmDataset> rq = built(byName("C-ECHO-RQ").fill);
        putText(rq.get(), DCM_AffectedSOPClassUID, c.uid.c_str());
        DIMSE_MessageRecord m = zeroed();
        if (c.fits) {
            ASSERT_EQ(DIMSE_parseCmdObject(&m, rq.get()), DIMSE_Normal);
            EXPECT_EQ(std::string(m.msg.CEchoRQ.AffectedSOPClassUID), c.uid);
        } else {
            EXPECT_EQ(DIMSE_parseCmdObject(&m, rq.get()), DIMSE_ParseFailed);
            // Two conditions are queued for one element: the string read first reports that the
            // text doesn't fit, then the required read reports the element itself.
            EXPECT_EQ(conditionTexts(), "DIMSE: Command Parse Failed: dimcmd:getString: string too small: Element: "
                                        "(0,2) AffectedSOPClassUID | DIMSE: Command Parse Failed: Element: (0,2) "
                                        "AffectedSOPClassUID");
        }
        // Optional: a find response's class UID is left as status detail.
        std::unique_ptr<DcmDataset> rsp = built(byName("C-FIND-RSP").fill);
        putText(rsp.get(), DCM_AffectedSOPClassUID, c.uid.c_str());
        DIMSE_MessageRecord r = zeroed();
        // An optional text that is too long doesn't fail the decode. With 65 characters the flag
        // stays clear, the field stays empty instead of holding a cut UID, and the element remains
        // in the set.
        ASSERT_EQ(DIMSE_parseCmdObject(&r, rsp.get()), DIMSE_Normal);
        EXPECT_EQ((r.msg.CFindRSP.optionalFields & DIMSE_OptAffectedSOPClassUID) != 0, c.fits);
        EXPECT_EQ(rsp->getElementCount(), c.fits ? 0u : 1u);
        EXPECT_EQ(r.msg.CFindRSP.AffectedSOPClassUID[0] != '\0', c.fits);
        // The text isn't checked. The call is made so that conditions from the optional read don't
        // join the exact comparison in the next round.
        conditionTexts();
    }
}

TEST_F(DimseCommandTest, AnAETitleFieldHoldsSixteenCharacters)
{
    std::unique_ptr<DcmDataset> ok = built(byName("C-MOVE-RQ").fill);  // C-MOVE-RQ
    // Exactly 16 characters, which must be kept whole; the second text has 17 and must be refused,
    // not cut.
    putText(ok.get(), DCM_MoveDestination, "SIXTEEN_CHARS_AE");
    DIMSE_MessageRecord m = zeroed();
    ASSERT_EQ(DIMSE_parseCmdObject(&m, ok.get()), DIMSE_Normal);
    EXPECT_STREQ(m.msg.CMoveRQ.MoveDestination, "SIXTEEN_CHARS_AE");

    std::unique_ptr<DcmDataset> tooLong = built(byName("C-MOVE-RQ").fill);
    putText(tooLong.get(), DCM_MoveDestination, "SEVENTEEN_CHARS_A");
    // The record still holds the first result, which does no harm because the decoder zeroes it
    // before reading.
    EXPECT_EQ(DIMSE_parseCmdObject(&m, tooLong.get()), DIMSE_ParseFailed);
    EXPECT_NE(conditionTexts().find("string too small: Element: (0,600) MoveDestination"), std::string::npos);
}

TEST_F(DimseCommandTest, ElementFunctionsReportTheirFailures)
{
    DcmDataset ds;
    Uint16 us = 0;
    // One byte more than the limit of 16 passed to getString, for the terminator.
    char text[17];
    EXPECT_EQ(readUS(&ds, DCM_Status, &us), DIMSE_ParseFailed);
    EXPECT_EQ(getString(&ds, DCM_MoveDestination, text, 16), DIMSE_ParseFailed);
    EXPECT_EQ(takeOptionalUS(&ds, DCM_Status, &us), DIMSE_ParseFailed);
    // Has to be checked before the calls below, which do queue conditions. The silent reads let
    // optional elements be tried without leaving a message.
    EXPECT_EQ(ConditionCount(), 0) << "reads of missing elements push nothing";
    EXPECT_EQ(deleteElem(&ds, DCM_Status), DIMSE_ParseFailed);
    EXPECT_EQ(conditionTexts(), "DIMSE: Command Parse Failed: dimcmd:deleteElem: Cannot delete element: Element: "
                                "(0,900) Status");
    // The required read fails with the same code as the optional one above, but it also queues a
    // condition naming the element.
    EXPECT_EQ(takeUS(&ds, DCM_Status, &us), DIMSE_ParseFailed);
    EXPECT_EQ(conditionTexts(), "DIMSE: Command Parse Failed: Element: (0,900) Status");
    // A tag that isn't in the dictionary still gives a usable message, with a general name in
    // place of its own.
    EXPECT_EQ(reportBuildFailure("x", DcmTagId(0x0000, 0x7777)), DIMSE_BuildFailed);
    EXPECT_EQ(conditionTexts(), "DIMSE: Command Build Failed: x: Element: (0,7777) Unknown Tag & Data");
    // A set without a group length isn't an error, which is what lets a C-CANCEL-RQ be decoded.
    EXPECT_EQ(dropCommandGroupLength(&ds), DIMSE_Normal);

    // An empty attribute list reads as none.
    DcmElement* empty = nullptr;
    dcmCreateElement(empty, DcmTag(DCM_AttributeIdentifierList), 0);
    ds.insert(empty);
    // The pointer and the count start with values other than the expected ones, so null and 0
    // prove that the function wrote both.
    Uint16 dummy[2] = {1, 2};
    Uint16* list = dummy;
    int count = 7;
    EXPECT_EQ(takeOptionalAttributeList(&ds, DCM_AttributeIdentifierList, &list, &count), DIMSE_Normal);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    // The empty element was consumed as well, so it won't be taken for status detail.
    EXPECT_EQ(ds.getElementCount(), 0u);
}

} // namespace
