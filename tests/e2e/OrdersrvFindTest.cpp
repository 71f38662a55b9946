// Worklist queries against the real server from npm's dcmjs-dimse Client:
// which files match, what the responses hold, the statuses of good, odd and
// invalid queries, a long answer, a C-CANCEL in the middle of one,
// several associations in a row, a writer that keeps the lock, and a value
// too long for explicit VR.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "datamodel/DcmTagConstants.h"
#include "tests/e2e/E2eFixture.h"
#include "tests/support/LockHolder.h"

namespace {

using namespace e2e;

// "P002:SPS002A,SPS002B": the patient and the steps of one response.
std::string describe(const JsonValue& response)
{
    // A query without the step sequence gives just "P001:", because the loop finds no steps to
    // add.
    const JsonValue& ids = response["identifiers"];
    std::string out = ids[tag::PatientID].text() + ":";
    const JsonValue& steps = ids[tag::SPSSequence];
    for (size_t i = 0; i < steps.size(); ++i)
        out += (i > 0 ? "," : "") + steps[i][tag::SPSID].text();
    return out;
}

// A multiset, so that the order in which the server reads the files does not matter while a
// response sent twice still shows. The final response has no identifiers object and is passed
// over.
std::multiset<std::string> described(const std::vector<JsonValue>& responses)
{
    std::multiset<std::string> out;
    for (const JsonValue& r : responses)
        if (r["identifiers"].kind() == JsonValue::Object)
            out.insert(describe(r));
    return out;
}

std::string dump(const NodeRun& run, const OrdersrvProcess& server)
{
    return "--- node peer ---\n" + run.transcript() + "\n" + server.logTail();
}

// The step ID is added as an empty key so that the response names the step, which describe() needs
// to tell one step from another.
Keys step(const std::string& key, const std::string& value)
{
    return Keys().add(key, value).add(tag::SPSID);
}

// One query and everything its answer must show. The statuses are compared in order with the final
// one last, the matches in no order.
struct FindCase
{
    const char* name;
    const char* title;
    Keys keys;
    std::vector<int> statuses;
    std::multiset<std::string> matches;  // describe() of each pending response
    // Compared exactly, so "" demands that the response has no comment.
    const char* errorComment;            // of the final response
    // When empty, the response must name no element at all.
    std::vector<std::string> offending;  // tags named by (0000,0901)
};

class OrdersrvFindTest : public OrdersrvTest
{
protected:
    // Builds every directory before a test starts the server. A failed ASSERT here makes
    // googletest skip the test body, so no query runs against half a setup.
    void SetUp() override
    {
        ASSERT_FALSE(makeClinicWorklist(base).empty()) << "cannot write the clinic's worklist";
        ASSERT_FALSE(makeClinicWorklist(base, "NOLOCK").empty());
        // Takes the lockfile away, so that this directory differs from "WL" in nothing else.
        std::remove((base.path() + "/NOLOCK/lockfile").c_str());
        // Has its lockfile but no worklist file, which must give an empty answer and not an error.
        base.title("EMPTY");
        WorklistBase::writeBytes(base.title("BADFILE") + "/broken.wl", "this is no DICOM file at all\n");
        WorklistEntry odd = clinicJohn();
        // The step status is no key this server returns.
        odd.steps[0].push_back({DCM_ScheduledProcedureStepStatus, "SCHEDULED"});
        // The file is well formed and differs from a good one by a single attribute, so a failure
        // in this directory comes from that attribute and not from the encoding.
        ASSERT_TRUE(base.write(base.title("BADATTR"), "odd.wl", odd));
        const std::string john = encodeWorklistFile(clinicJohn());
        // encodeWorklistFile returns "" on failure, and the subtraction below would then wrap
        // around to a huge length.
        ASSERT_GT(john.size(), 200u);
        // Only the last three bytes are missing. Preamble, meta header and nearly all of the data
        // set are intact, so the damage shows only once the reader comes to the end.
        WorklistBase::writeBytes(base.title("TRUNCATED") + "/cut.wl", john.substr(0, john.size() - 3));
    }
};

// A matching query gives one pending status per match and then the final one: "DOE^*" finds P001
// and P002, hence pending, pending, success. Step keys also choose the steps within an entry: the
// range 20240311-20240312 keeps both steps of P002, while 20240312- drops SPS002A and lets in
// P003. An entry whose name matches but none of whose steps do gives no response. Invalid queries
// and unreadable files give a single failure status and no matches here.
TEST_F(OrdersrvFindTest, QueriesMatchTheRightFilesAndStepsWithTheirStatuses)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(startServer());
    // NOLOCK holds the clinic's files without "lockfile": served all the
    // same, so only the file that the name matches comes back.
    const std::vector<FindCase> cases = {
        {"a name pattern", "WL", Keys().add(tag::PatientsName, "DOE^*").add(tag::PatientID),
         {kPending, kPending, kSuccess}, {"P001:", "P002:"}, "", {}},
        {"a modality keeps only the matching step", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::Modality, "MR")}),
         {kPending, kPending, kSuccess}, {"P002:SPS002A", "P003:SPS003"}, "", {}},
        {"a date range over two date forms", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::SPSStartDate, "20240311-20240312")}),
         {kPending, kSuccess}, {"P002:SPS002A,SPS002B"}, "", {}},
        {"an open date range", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::SPSStartDate, "20240312-")}),
         {kPending, kPending, kSuccess}, {"P002:SPS002B", "P003:SPS003"}, "", {}},
        {"a dashed date matches nothing", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::SPSStartDate, "2024-03-10")}),
         {kSuccess}, {}, "", {}},
        {"a time range over three time forms", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::SPSStartTime, "0800-1000")}),
         {kPending, kPending, kPending, kSuccess}, {"P001:SPS001", "P002:SPS002B", "P003:SPS003"}, "", {}},
        {"one value of a multi-valued station title", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::ScheduledStationAETitle, "CT2")}),
         {kPending, kSuccess}, {"P002:SPS002B"}, "", {}},
        {"name and step together", "WL",
         Keys().add(tag::PatientsName, "DOE^JANE").add(tag::PatientID).sequence(tag::SPSSequence,
                                                                                {step(tag::Modality, "CT")}),
         {kPending, kSuccess}, {"P002:SPS002B"}, "", {}},
        {"the name matches but no step does", "WL",
         Keys().add(tag::PatientsName, "DOE^JOHN").add(tag::PatientID).sequence(tag::SPSSequence,
                                                                                {step(tag::Modality, "MR")}),
         {kSuccess}, {}, "", {}},
        {"no patient of that name", "WL", Keys().add(tag::PatientsName, "NOBODY").add(tag::PatientID), {kSuccess}, {},
         "", {}},
        {"names match case-sensitively", "WL", Keys().add(tag::PatientsName, "doe*").add(tag::PatientID),
         {kSuccess}, {}, "", {}},
        {"a modality with ? for its second letter", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::Modality, "M?")}),
         {kPending, kPending, kSuccess}, {"P002:SPS002A", "P003:SPS003"}, "", {}},
        {"a modality with ? for its first letter", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {step(tag::Modality, "?R")}),
         {kPending, kPending, kSuccess}, {"P002:SPS002A", "P003:SPS003"}, "", {}},
        {"a patient's sex of ? is accepted, and returned rather than matched", "WL",
         Keys().add(tag::PatientsName, "*").add(tag::PatientID).add(tag::PatientsSex, "?"),
         {kPendingWarning, kPendingWarning, kPendingWarning, kSuccess}, {"P001:", "P002:", "P003:"}, "", {}},
        {"a return key with a value is a warning", "WL",
         Keys().add(tag::AccessionNumber, "A001").add(tag::PatientsName, "DOE^JOHN").add(tag::PatientID),
         {kPendingWarning, kSuccess}, {"P001:"}, "", {}},
        {"a return key alone matches nothing", "WL", Keys().add(tag::AccessionNumber, "A001"), {kSuccess}, {}, "",
         {}},
        {"a lower-case modality is invalid", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence, {Keys().add(tag::Modality, "mr")}),
         {kInvalidQuery}, {}, "Invalid Character Repertoir for CS", {tag::Modality}},
        {"two steps in the query are invalid", "WL",
         Keys().add(tag::PatientID).sequence(tag::SPSSequence,
                                             {Keys().add(tag::Modality, "MR"), Keys().add(tag::Modality, "CT")}),
         {kInvalidQuery}, {}, "More than 1 item in sequence", {tag::SPSSequence}},
        {"two invalid keys", "WL",
         Keys().add(tag::PatientsSex, "m").sequence(tag::SPSSequence, {Keys().add(tag::Modality, "mr")}),
         {kInvalidQuery}, {}, "Syntax error in 1 or more matching keys", {tag::PatientsSex, tag::Modality}},
        {"a worklist file that is no DICOM file", "BADFILE", Keys().add(tag::PatientsName, "*").add(tag::PatientID),
         {kUnableToProcess}, {}, "Error in SCP Worklist Database", {}},
        {"a worklist file with an attribute the server does not return", "BADATTR",
         Keys().add(tag::PatientsName, "*").add(tag::PatientID), {kUnableToProcess}, {},
         "Error in SCP Worklist Database", {}},
        {"a worklist file cut short", "TRUNCATED", Keys().add(tag::PatientsName, "*").add(tag::PatientID),
         {kUnableToProcess}, {}, "Error in SCP Worklist Database", {}},
        {"a directory without lockfile", "NOLOCK", Keys().add(tag::PatientsName, "SMITH^*").add(tag::PatientID),
         {kPending, kSuccess}, {"P003:"}, "", {}},
        {"a directory without worklist files", "EMPTY", Keys().add(tag::PatientsName, "*").add(tag::PatientID),
         {kSuccess}, {}, "", {}},
    };
    // One association per case, all in one run of the peer.
    std::vector<AssociationPlan> plans;
    // The position of a case in the table becomes the number of its association, by which its
    // events are found again below.
    for (const FindCase& c : cases)
        plans.push_back(AssociationPlan(c.title).find(c.keys));
    const NodeRun run = runNodePlan(server.port(), plans, 60000);
    ASSERT_TRUE(run.ended) << dump(run, server);

    for (size_t i = 0; i < cases.size(); ++i) {
        const FindCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const int a = static_cast<int>(i);
        // Expected for the broken directories too: a damaged worklist file does not stop the
        // association and shows only in the status of the query.
        ASSERT_EQ(run.of("associationAccepted", a).size(), 1u) << dump(run, server);
        const std::vector<JsonValue> responses = responsesOf(run, a);
        EXPECT_EQ(statusesOf(responses), c.statuses) << dump(run, server);
        EXPECT_EQ(described(responses), c.matches);
        // Must stop the test here, because back() of an empty vector is undefined.
        ASSERT_FALSE(responses.empty());
        const JsonValue& final = responses.back();
        EXPECT_TRUE(final["identifiers"].isNull()) << "a final response carries no identifiers";
        EXPECT_EQ(final["errorComment"].text(), c.errorComment);
        std::string offending = final["offendingElement"].text();
        // The peer may write hexadecimal digits in lower case while the expected tags are compared
        // in upper case. The cast to unsigned char is needed because toupper is undefined for
        // negative values.
        for (char& ch : offending)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Looked for as parts of the text, because one value can name several tags: the case with
        // two invalid keys expects both the sex and the modality in it.
        for (const std::string& t : c.offending)
            EXPECT_NE(offending.find(t), std::string::npos) << "(0000,0901) is \"" << offending << "\"";
        if (c.offending.empty()) {
            EXPECT_EQ(offending, "");
        }
        // Holds for failed queries as well: an error status must not turn into an abort.
        EXPECT_EQ(run.of("released", a).size(), 1u) << "each association ends with a release";
    }
}

// Sends three queries over one association and reads them back by their request number, 0 to 2, in
// the order of the find calls. Only the patient's name has a value in each query and selects the
// entry. The other keys are empty and ask for values to be returned.
TEST_F(OrdersrvFindTest, ResponsesHoldExactlyTheQueryKeysWithTheFilesValues)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const Keys everything = Keys()
                                .add(tag::SpecificCharacterSet)
                                .add(tag::AccessionNumber)
                                .add(tag::PatientsName, "DOE^JOHN")
                                .add(tag::PatientID)
                                .add(tag::PatientsBirthDate)
                                .add(tag::PatientsSex)
                                .add(tag::StudyInstanceUID)
                                .add(tag::RequestedProcedureDescription)
                                .add(tag::RequestedProcedureID)
                                .sequence(tag::SPSSequence, {Keys()
                                                                 .add(tag::Modality)
                                                                 .add(tag::ScheduledStationAETitle)
                                                                 .add(tag::SPSStartDate)
                                                                 .add(tag::SPSStartTime)
                                                                 .add(tag::ScheduledPerformingPhysiciansName)
                                                                 .add(tag::SPSDescription)
                                                                 .add(tag::SPSID)
                                                                 .add(tag::ScheduledStationName)
                                                                 .add(tag::SPSLocation)});
    // Keys the server holds no value for come back empty: one the file
    // lacks (Patient's Sex of P002), one that is no return key at all
    // (Study Description, which also makes the pending status a warning).
    const Keys odd = Keys()
                         .add(tag::PatientsName, "DOE^JANE")
                         .add(tag::PatientID)
                         .add(tag::PatientsSex)
                         .add(tag::PatientsWeight)
                         .add(tag::PregnancyStatus)
                         .add("00081030");
    // A step sequence without items asks for every step attribute.
    const Keys wholeSteps = Keys().add(tag::PatientsName, "DOE^JOHN").sequence(tag::SPSSequence, {});
    const NodeRun run = runNodePlan(server.port(), {AssociationPlan("WL").find(everything).find(odd).find(wholeSteps)});
    ASSERT_TRUE(run.ended) << dump(run, server);

    {
        SCOPED_TRACE("every key of the worklist");
        const std::vector<JsonValue> responses = responsesOf(run, 0, 0);
        ASSERT_EQ(statusesOf(responses), (std::vector<int>{kPending, kSuccess})) << dump(run, server);
        const JsonValue& ids = responses[0]["identifiers"];
        // The whole set of tags is compared, so an attribute that was not asked for fails the test
        // just as a missing one does.
        EXPECT_EQ(tagsOf(ids), (std::set<std::string>{tag::SpecificCharacterSet, tag::AccessionNumber,
                                                      tag::PatientsName, tag::PatientID, tag::PatientsBirthDate,
                                                      tag::PatientsSex, tag::StudyInstanceUID,
                                                      tag::RequestedProcedureDescription, tag::RequestedProcedureID,
                                                      tag::SPSSequence}));
        // The peer decodes every text to UTF-8 and names that character set
        // in place of the one the server sent ("ISO_IR 100").
        EXPECT_EQ(ids[tag::SpecificCharacterSet].text(), "ISO_IR 192");
        const std::vector<std::pair<const char*, const char*>> top = {
            {tag::AccessionNumber, "A001"},
            {tag::PatientsName, "DOE^JOHN"},           {tag::PatientID, "P001"},
            {tag::PatientsBirthDate, "19700101"},      {tag::PatientsSex, "M"},
            {tag::StudyInstanceUID, "1.2.826.0.1.3680043.9.7777.10.1"},
            {tag::RequestedProcedureDescription, "CT HEAD"},
            {tag::RequestedProcedureID, "RP001"}};
        for (const auto& kv : top)
            EXPECT_EQ(ids[kv.first].text(), kv.second) << kv.first;
        // Asserted before the first item is used below. The entry has one step and the query asks
        // for one sequence.
        ASSERT_EQ(ids[tag::SPSSequence].size(), 1u);
        const JsonValue& item = ids[tag::SPSSequence][0];
        // The query lists nine step keys, from the modality to the location. The count catches an
        // additional attribute, which the comparison of values below would not notice.
        EXPECT_EQ(item.size(), 9u) << item.text();
        const std::vector<std::pair<const char*, const char*>> inStep = {
            {tag::Modality, "CT"},          {tag::ScheduledStationAETitle, "CT1"},
            {tag::SPSStartDate, "20240310"}, {tag::SPSStartTime, "0930"},
            {tag::ScheduledPerformingPhysiciansName, "HOUSE^GREGORY"},
            {tag::SPSDescription, "HEAD"},  {tag::SPSID, "SPS001"},
            {tag::ScheduledStationName, "CTROOM1"}, {tag::SPSLocation, "WING B"}};
        for (const auto& kv : inStep)
            EXPECT_EQ(item[kv.first].text(), kv.second) << kv.first;
    }
    {
        SCOPED_TRACE("keys without a value in the file");
        const std::vector<JsonValue> responses = responsesOf(run, 0, 1);
        ASSERT_EQ(statusesOf(responses), (std::vector<int>{kPendingWarning, kSuccess})) << dump(run, server);
        const JsonValue& ids = responses[0]["identifiers"];
        // Shows that the sex and the study description are present in the response although the
        // file gives no value for them. That their text is empty is checked separately below.
        EXPECT_EQ(tagsOf(ids), (std::set<std::string>{tag::PatientsName, tag::PatientID, tag::PatientsSex,
                                                      tag::PatientsWeight, tag::PregnancyStatus, "00081030"}));
        EXPECT_EQ(ids[tag::PatientID].text(), "P002");
        EXPECT_EQ(ids[tag::PatientsSex].text(), "");
        EXPECT_EQ(ids[tag::PatientsWeight].text(), "61.5");
        EXPECT_EQ(ids[tag::PregnancyStatus].text(), "4");
        // Answered as an empty element and not left out, even though the server does not support
        // the key.
        EXPECT_EQ(ids["00081030"].text(), "");
    }
    {
        SCOPED_TRACE("a step sequence without items");
        const std::vector<JsonValue> responses = responsesOf(run, 0, 2);
        ASSERT_EQ(statusesOf(responses), (std::vector<int>{kPending, kSuccess})) << dump(run, server);
        const JsonValue& steps = responses[0]["identifiers"][tag::SPSSequence];
        ASSERT_EQ(steps.size(), 1u) << responses[0].text();
        // The same count as in the first query, where the nine step keys were spelled out, so an
        // empty sequence has the effect of listing them all.
        EXPECT_EQ(steps[0].size(), 9u) << steps[0].text();
        EXPECT_EQ(steps[0][tag::SPSID].text(), "SPS001");
        EXPECT_EQ(steps[0][tag::ScheduledPerformingPhysiciansName].text(), "HOUSE^GREGORY");
    }
}

// Enough worklist files for an answer far longer than a pipe or socket
// buffer holds.
const int kLongResult = 300;

// Returns void because ASSERT_TRUE needs that. A failure ends only this function, so callers wrap
// the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void makeLongWorklist(const WorklistBase& base)
{
    const std::string dir = base.title("LONG");
    for (int i = 0; i < kLongResult; ++i) {
        char id[16];
        // The fixed width makes text order equal to number order: 7 becomes "L007", and the last
        // of the 300 is "L299".
        std::snprintf(id, sizeof id, "L%03d", i);
        WorklistEntry entry = clinicJohn();
        // Only the patient ID is changed. The name stays the same in every file, so one name
        // pattern finds all of them.
        for (WorklistKey& key : entry.attributes)
            if (key.tag == DCM_PatientID)
                key.value = id;
        ASSERT_TRUE(base.write(dir, std::string(id) + ".wl", entry)) << id;
    }
}

TEST_F(OrdersrvFindTest, ALongAnswerArrivesWhole)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(makeLongWorklist(base));
    ASSERT_NO_FATAL_FAILURE(startServer());
    const NodeRun run = runNodePlan(
        server.port(), {AssociationPlan("LONG").find(Keys().add(tag::PatientsName, "DOE^*").add(tag::PatientID))});
    ASSERT_TRUE(run.ended) << dump(run, server);
    const std::vector<JsonValue> responses = responsesOf(run, 0);
    // 300 pending responses and the final one make 301. It has to be an ASSERT, as the loop below
    // indexes the vector up to 299.
    ASSERT_EQ(responses.size(), static_cast<size_t>(kLongResult + 1)) << server.logTail();
    std::set<std::string> ids;
    for (int i = 0; i < kLongResult; ++i) {
        EXPECT_EQ(responses[i]["status"].integer(), kPending);
        ids.insert(responses[i]["identifiers"][tag::PatientID].text());
    }
    // 300 responses with 300 different IDs leave no room for a file sent twice or left out.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kLongResult)) << "each file once";
    EXPECT_EQ(*ids.begin(), "L000");
    EXPECT_EQ(*ids.rbegin(), "L299");
    EXPECT_EQ(responses.back()["status"].integer(), kSuccess);
    EXPECT_EQ(run.of("released", 0).size(), 1u);
}

// Without the cancel, a pause of one second before each of 300 responses would stretch the answer
// to about five minutes. The second association, an echo, shows that the server is free again
// after the cancelled query.
TEST_F(OrdersrvFindTest, ACancelEndsALongAnswerAndTheServerGoesOn)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(makeLongWorklist(base));
    // A second's pause before each response, so that the cancel arrives
    // while most of the answer is still to come.
    ASSERT_NO_FATAL_FAILURE(startServer({"+s", "1"}));
    const NodeRun run = runNodePlan(
        server.port(),
        {AssociationPlan("LONG").find(Keys().add(tag::PatientsName, "*").add(tag::PatientID), 1),
         AssociationPlan("LONG").echo()},
        40000);
    ASSERT_TRUE(run.ended) << dump(run, server);
    // Without a cancel actually sent, the statuses checked below would prove nothing about it.
    ASSERT_EQ(run.of("cancelSent", 0).size(), 1u) << dump(run, server);
    const std::vector<JsonValue> responses = responsesOf(run, 0);
    // At least one pending response and the final one: the cancel has to interrupt an answer
    // already under way.
    ASSERT_GE(responses.size(), 2u) << dump(run, server);
    // The responses being prepared while the cancel travelled may still go
    // out, but not the rest of the 300.
    EXPECT_LE(responses.size(), 5u) << dump(run, server);
    // Takes every response but the last, which is checked by itself for the cancelled status.
    for (size_t i = 0; i + 1 < responses.size(); ++i)
        EXPECT_EQ(responses[i]["status"].integer(), kPending);
    EXPECT_EQ(responses.back()["status"].integer(), kCancelled) << dump(run, server);
    EXPECT_TRUE(responses.back()["identifiers"].isNull()) << "a cancel response carries no identifiers";
    EXPECT_EQ(run.of("released", 0).size(), 1u);
    EXPECT_EQ(statusesOf(responsesOf(run, 1)), std::vector<int>{kSuccess}) << "C-ECHO after the cancel";
}

// Mixes echoes and queries from several calling titles against one running server. Both a query
// with matches and one without are followed by another request on the same association, so state
// left over from either would show.
TEST_F(OrdersrvFindTest, SeveralAssociationsInARow)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const Keys does = Keys().add(tag::PatientsName, "DOE^*").add(tag::PatientID);
    const Keys nobody = Keys().add(tag::PatientsName, "NOBODY");
    const NodeRun run = runNodePlan(server.port(), {AssociationPlan("WL", "MODALITY1").echo(),
                                                    AssociationPlan("WL", "MODALITY2").find(does).echo(),
                                                    AssociationPlan("WL", "MODALITY1").find(nobody).find(does),
                                                    AssociationPlan("WL", "MODALITY3").echo().echo()});
    ASSERT_TRUE(run.ended) << dump(run, server);
    for (int a = 0; a < 4; ++a) {
        SCOPED_TRACE("association " + std::to_string(a));
        EXPECT_EQ(run.of("associationAccepted", a).size(), 1u) << dump(run, server);
        EXPECT_EQ(run.of("released", a).size(), 1u);
    }
    EXPECT_EQ(statusesOf(responsesOf(run, 0, 0)), std::vector<int>{kSuccess});
    EXPECT_EQ(described(responsesOf(run, 1, 0)), (std::multiset<std::string>{"P001:", "P002:"}));
    EXPECT_EQ(statusesOf(responsesOf(run, 1, 1)), std::vector<int>{kSuccess});
    // A query that matches nothing gives just the final success, and the association stays usable
    // for the next one.
    EXPECT_EQ(statusesOf(responsesOf(run, 2, 0)), std::vector<int>{kSuccess});
    EXPECT_EQ(statusesOf(responsesOf(run, 2, 1)), (std::vector<int>{kPending, kPending, kSuccess}));
    EXPECT_EQ(statusesOf(responsesOf(run, 3, 0)), std::vector<int>{kSuccess});
    EXPECT_EQ(statusesOf(responsesOf(run, 3, 1)), std::vector<int>{kSuccess});
    // Message IDs are answered as the requests gave them.
    const std::vector<JsonValue> echoes = responsesOf(run, 3, 1);
    ASSERT_EQ(echoes.size(), 1u);
    // The plan sends five requests before this association, so an ID of 2 for its second echo also
    // shows that the peer counts anew in each association.
    EXPECT_EQ(echoes[0]["messageId"].integer(), 2);
}

TEST_F(OrdersrvFindTest, AWriterKeepingTheLockDelaysAnAnswerBySecondsAtMost)
{
    SKIP_WITHOUT_NODE();
    const std::string lockPath = base.path() + "/WL/lockfile";
    // Taken before the server starts, so the query meets the lock from the outset. The object
    // stays in scope until the end of the test.
    lockholder::ExclusiveLockHolder writer(lockPath, 10000);
    ASSERT_TRUE(writer.holds());
    ASSERT_NO_FATAL_FAILURE(startServer());
    // Started after the server is up, so its startup does not count. The time covers the whole run
    // of the Node peer, which is why the limit below is wider than the server's one second of
    // waiting.
    const auto start = std::chrono::steady_clock::now();
    const NodeRun run = runNodePlan(server.port(), {AssociationPlan("WL").find(Keys().add(tag::PatientsName, "*")
                                                                                  .add(tag::PatientID))});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(run.ended) << dump(run, server);
    // Well before the writer lets go: the files were read without the lock.
    EXPECT_LT(seconds, 7.0) << dump(run, server);
    // Opened anew because flock ties a lock to the open file description: this separate one
    // conflicts with the writer's exclusive lock just as a reader's would. LOCK_NB makes the
    // attempt fail at once and not wait. Had it succeeded, the writer would already be gone and
    // the time measured above would say nothing.
    const int held = ::open(lockPath.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    EXPECT_NE(::flock(held, LOCK_SH | LOCK_NB), 0) << "the writer still holds the lock";
    ::close(held);
    const std::vector<JsonValue> responses = responsesOf(run, 0);
    // All three entries are served although the lock was refused.
    EXPECT_EQ(statusesOf(responses), (std::vector<int>{kPending, kPending, kPending, kSuccess})) << dump(run, server);
    EXPECT_EQ(described(responses), (std::multiset<std::string>{"P001:", "P002:", "P003:"}));
    // Shows that the server did ask for the lock and gave up after its second, and did not simply
    // pass the lockfile by.
    EXPECT_NE(server.log().find("error: cannot set read lock on file " + lockPath +
                                "\nread lock not granted within 1 s"),
              std::string::npos)
        << server.logTail();
}

// A value that implicit VR holds and explicit VR cannot: longer than the
// 16-bit length field of an LT.
const size_t kOverlongComment = 70000;

// Serves one short entry and one overlong entry from the same directory, so that each test sees
// how the long value affects the other entry and the query after it.
class OrdersrvOverlongValueTest : public OrdersrvTest
{
protected:
    void SetUp() override
    {
        const std::string dir = base.title("LONGLT");
        ASSERT_TRUE(base.write(dir, "doe_john.wl", clinicJohn()));
        WorklistEntry longComment;
        longComment.attributes = {{DCM_PatientsName, "ROE^LONG"}, {DCM_PatientID, "P009"}};
        longComment.steps = {{{DCM_Modality, "MR"},
                              {DCM_ScheduledProcedureStepID, "SPS009"},
                              {DCM_CommentsOnTheScheduledProcedureStep, comment()}}};
        // Has to be written in implicit VR, whose length fields have 32 bits. In explicit VR a
        // length of 70000 would not fit the 65535 that 16 bits can hold.
        ASSERT_TRUE(base.write(dir, "long_comment.wl", longComment, TS_LittleEndianImplicit));
    }

    // Builds the same text on each call, so a test can compare what it received with a fresh copy.
    // The phrase has 24 characters: 2917 copies give 70008, and the resize cuts that to 70000. The
    // result has an even length and ends in a letter, so neither padding nor the trimming of
    // trailing spaces changes it.
    static std::string comment()
    {
        std::string text;
        while (text.size() < kOverlongComment)
            text += "fasting since midnight; ";
        text.resize(kOverlongComment);
        return text;
    }

    // Every entry with its step's comments, then every entry without them.
    static AssociationPlan twoQueries()
    {
        // The first query, request 0, brings the long value into the answer. The second, request
        // 1, matches the same two files but leaves out the step sequence and with it the long
        // value.
        return AssociationPlan("LONGLT")
            .find(Keys().add(tag::PatientsName, "*").add(tag::PatientID).sequence(
                tag::SPSSequence, {Keys().add(tag::SPSID).add(tag::SPSComments)}))
            .find(Keys().add(tag::PatientsName, "*").add(tag::PatientID));
    }
};

// Runs with the default syntax preference, which gives this worklist context explicit VR. The long
// entry can then not be encoded for the first query, and that must end the query but not the
// association.
TEST_F(OrdersrvOverlongValueTest, ExplicitVRGetsTheFailureStatusAndTheAssociationGoesOn)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(startServer());
    const NodeRun run = runNodePlan(server.port(), {twoQueries()});
    ASSERT_TRUE(run.ended) << dump(run, server);
    ASSERT_EQ(run.of("associationAccepted", 0).size(), 1u) << dump(run, server);

    // Two outcomes pass: the failure alone, or one pending response for the short entry followed
    // by the failure. The test thus does not depend on which file the server takes first.
    const std::vector<JsonValue> first = responsesOf(run, 0, 0);
    ASSERT_FALSE(first.empty()) << dump(run, server);
    const JsonValue& final = first.back();
    EXPECT_EQ(final["status"].integer(), kUnableToProcess) << dump(run, server);
    EXPECT_EQ(final["errorComment"].text(), "Error in SCP Worklist Database");
    EXPECT_TRUE(final["identifiers"].isNull());
    // Only the entry that fits may have gone out before, whole.
    for (size_t i = 0; i + 1 < first.size(); ++i) {
        EXPECT_EQ(first[i]["status"].integer(), kPending);
        // The step ID is among the keys, so the description includes the step. A response for P009
        // would fail here, as it would have to hold the value that does not fit.
        EXPECT_EQ(describe(first[i]), "P001:SPS001");
    }
    const std::string log = server.log();
    EXPECT_NE(log.find("WLDB: error: value too long for"), std::string::npos) << server.logTail();
    // The log must name the file, since the comment sent to the peer is the general database error
    // and does not tell which entry is at fault.
    EXPECT_NE(log.find("LONGLT/long_comment.wl"), std::string::npos) << server.logTail();

    // The same association answers the next query, the long entry included.
    const std::vector<JsonValue> second = responsesOf(run, 0, 1);
    // The file that failed the first query is answered normally here, so the failure depends on
    // the keys asked for and leaves no mark on the entry.
    EXPECT_EQ(statusesOf(second), (std::vector<int>{kPending, kPending, kSuccess})) << dump(run, server);
    EXPECT_EQ(described(second), (std::multiset<std::string>{"P001:", "P009:"}));
    EXPECT_EQ(run.of("released", 0).size(), 1u) << dump(run, server);
    // Checked beside the release, because an encoding failure that reached the network layer could
    // have ended the association with an abort.
    EXPECT_TRUE(run.of("aborted", 0).empty()) << dump(run, server);
}

// The same files and queries as in the explicit VR test, with only the syntax preference changed,
// so the different outcome comes from the transfer syntax.
TEST_F(OrdersrvOverlongValueTest, ImplicitVRGetsEveryEntryWhole)
{
    SKIP_WITHOUT_NODE();
    ASSERT_NO_FATAL_FAILURE(startServer({"-ti"}));
    const NodeRun run = runNodePlan(server.port(), {twoQueries()});
    ASSERT_TRUE(run.ended) << dump(run, server);

    const std::vector<JsonValue> first = responsesOf(run, 0, 0);
    EXPECT_EQ(statusesOf(first), (std::vector<int>{kPending, kPending, kSuccess})) << dump(run, server);
    EXPECT_EQ(described(first), (std::multiset<std::string>{"P001:SPS001", "P009:SPS009"}));
    // Gathers the comment lengths in no order. The short entry has no comment and contributes 0,
    // the other one its full 70000.
    std::multiset<size_t> lengths;
    for (const JsonValue& r : first) {
        // Passes over the final response, which has no identifiers to look into.
        if (r["identifiers"].kind() != JsonValue::Object)
            continue;
        const std::string text = r["identifiers"][tag::SPSSequence][0][tag::SPSComments].text();
        lengths.insert(text.size());
        // Any bound between 0 and 70000 would tell the two apart. The comparison of lengths after
        // the loop makes sure that the long text did come by here.
        if (text.size() > 100) {
            EXPECT_EQ(text, comment());
        }
    }
    EXPECT_EQ(lengths, (std::multiset<size_t>{0, kOverlongComment}));
    EXPECT_EQ(statusesOf(responsesOf(run, 0, 1)), (std::vector<int>{kPending, kPending, kSuccess}));
    EXPECT_EQ(run.of("released", 0).size(), 1u) << dump(run, server);
}

} // namespace
