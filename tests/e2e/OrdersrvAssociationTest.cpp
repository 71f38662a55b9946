// Association negotiation of the real server: which requests it refuses
// and how (called titles without a directory or leaving the base
// directory, "-r", "+R", another application context), and which transfer
// syntax each preference option makes it accept, as the peers see it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/E2eFixture.h"
#include "tests/e2e/E2eRawPeer.h"

namespace {

using namespace e2e;

// A query class the server does not serve, proposed to draw a refusal of the abstract syntax.
const char* const kStudyRootFindUid = "1.2.840.10008.5.1.4.1.2.2.1";

// Presentation context results of an A-ASSOCIATE-AC.
const int kAccepted = 0;
const int kAbstractSyntaxNotSupported = 3;
const int kTransferSyntaxesNotSupported = 4;

std::string dump(const NodeRun& run, const OrdersrvProcess& server)
{
    return "--- node peer ---\n" + run.transcript() + "\n" + server.logTail();
}

// The three numbers are result, source and reason of the rejection: an unknown called title reads
// 1/1/7.
std::string dump(const RawEchoResult& r, const OrdersrvProcess& server)
{
    return r.problem + " (reject " + std::to_string(r.rejectResult) + "/" + std::to_string(r.rejectSource) + "/" +
           std::to_string(r.rejectReason) + ")\n" + server.logTail();
}

// The context of the abstract syntax in an associationAccepted event.
JsonValue contextFor(const NodeRun& run, int association, const std::string& abstractSyntax)
{
    // Gives a default JsonValue when the association was not accepted or does not list the
    // abstract syntax, so callers index the result without a check and let their expectations
    // fail. If several contexts name the same syntax, the first one is returned.
    const std::vector<JsonValue> accepted = run.of("associationAccepted", association);
    if (accepted.empty())
        return JsonValue();
    const JsonValue& contexts = accepted[0]["contexts"];
    for (size_t i = 0; i < contexts.size(); ++i)
        if (contexts[i]["abstractSyntax"].text() == abstractSyntax)
            return contexts[i];
    return JsonValue();
}

// Runs one association per title and a good one at the end. The number of an association is its
// position in the plans, which is how results are matched to titles below.
TEST_F(OrdersrvTest, TitlesWithoutADirectoryOfTheirOwnAreRefused)
{
    SKIP_WITHOUT_NODE();
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    // A worklist beside the base directory, which no title may reach.
    const std::string outside = base.root() + "/OUTSIDE";
    // This directory gets a lockfile and a readable entry like a real title, so a refusal of
    // "../OUTSIDE" cannot come from something lacking in it.
    std::filesystem::create_directories(outside);
    WorklistBase::writeBytes(outside + "/lockfile", "");
    ASSERT_TRUE(base.write(outside, "doe_john.wl", clinicJohn()));
    ASSERT_NO_FATAL_FAILURE(startServer());

    // "NOSUCH" has no directory and "wl" differs from "WL" in case alone. ".", ".." and "WL/.."
    // name directories that exist, "./WL" is another spelling of the served one, and "W*" and "W?"
    // would match it if titles were taken as patterns.
    const std::vector<std::string> refused = {"NOSUCH", "wl", "..", ".", "../OUTSIDE", "WL/..", "./WL", "W*", "W?"};
    std::vector<AssociationPlan> plans;
    for (const std::string& title : refused)
        plans.push_back(AssociationPlan(title).find(Keys().add(tag::PatientsName, "*")));
    plans.push_back(AssociationPlan("WL").echo());
    const NodeRun run = runNodePlan(server.port(), plans);
    ASSERT_TRUE(run.ended) << dump(run, server);

    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE("called AE title \"" + refused[i] + "\"");
        const int a = static_cast<int>(i);
        const std::vector<JsonValue> rejected = run.of("associationRejected", a);
        ASSERT_EQ(rejected.size(), 1u) << dump(run, server);
        // Rejected permanently by the service user: called AE title not
        // recognised.
        EXPECT_EQ(rejected[0]["result"].integer(), 1);
        EXPECT_EQ(rejected[0]["source"].integer(), 1);
        EXPECT_EQ(rejected[0]["reason"].integer(), 7);
        EXPECT_TRUE(responsesOf(run, a).empty());
    }
    // The nine refused titles take associations 0 to 8, so the echo to "WL" is number 9.
    const int last = static_cast<int>(refused.size());
    EXPECT_EQ(run.of("associationAccepted", last).size(), 1u) << "the server goes on after refusals";
    EXPECT_EQ(statusesOf(responsesOf(run, last)), std::vector<int>{kSuccess});
}

// Result, source and reason 1/1/1 mean rejected permanently, by the service user, with no reason
// given. The second round shows that the server still listens after it has refused once.
TEST_F(OrdersrvTest, RefuseAllRefusesEveryAssociation)
{
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer({"-r"}));
    for (int round = 0; round < 2; ++round) {
        const RawEchoResult r = rawEcho(server.port());
        EXPECT_FALSE(r.accepted) << dump(r, server);
        EXPECT_EQ(r.rejectResult, 1);
        EXPECT_EQ(r.rejectSource, 1);
        EXPECT_EQ(r.rejectReason, 1);
    }
    EXPECT_NE(server.log().find("Refusing Association (forced via command line)"), std::string::npos)
        << server.logTail();
    // Only this part needs the Node peer. It is left out where Node is missing, instead of
    // skipping the test, because the raw peer's checks above count by themselves.
    if (nodePeerMissing().empty()) {
        const NodeRun run = runNodePlan(server.port(), {AssociationPlan("WL").echo()});
        ASSERT_EQ(run.of("associationRejected", 0).size(), 1u) << dump(run, server);
        EXPECT_EQ(run.of("associationRejected", 0)[0]["reason"].integer(), 1);
    }
}

// Both requests go to the same server and differ only in the implementation class UID, so the
// refusal of the first can be put down to that field.
TEST_F(OrdersrvTest, RequireImplementationClassUidRefusesRequestsWithoutOne)
{
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer({"+R"}));
    AssociateRequest anonymous;
    anonymous.implementationClassUid = "";
    const RawEchoResult without = rawEcho(server.port(), anonymous);
    EXPECT_FALSE(without.accepted) << dump(without, server);
    EXPECT_EQ(without.rejectResult, 1);
    EXPECT_EQ(without.rejectSource, 1);
    EXPECT_EQ(without.rejectReason, 1);
    EXPECT_NE(server.log().find("Refusing Association: No implementation Class UID provided"), std::string::npos)
        << server.logTail();

    const RawEchoResult with = rawEcho(server.port());
    EXPECT_TRUE(with.accepted) << dump(with, server);
    // 0x8030 is the command field of a C-ECHO response, so the association was not just accepted
    // but also used.
    EXPECT_EQ(with.commandField, 0x8030);
    EXPECT_EQ(with.status, 0);
}

TEST_F(OrdersrvTest, AnotherApplicationContextIsRefused)
{
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer());
    AssociateRequest other;
    // Differs from the DICOM application context name, 1.2.840.10008.3.1.1.1, in its last
    // component only.
    other.applicationContext = "1.2.840.10008.3.1.1.9";
    const RawEchoResult r = rawEcho(server.port(), other);
    EXPECT_FALSE(r.accepted) << dump(r, server);
    // Rejected transiently: application context name not supported.
    EXPECT_EQ(r.rejectResult, 2);
    EXPECT_EQ(r.rejectSource, 1);
    EXPECT_EQ(r.rejectReason, 2);
    // A default request afterwards shows that the refusal left the server serving.
    const RawEchoResult after = rawEcho(server.port());
    EXPECT_EQ(after.status, 0) << dump(after, server);
}

TEST_F(OrdersrvTest, EachTransferSyntaxPreferenceIsWhatThePeerGets)
{
    SKIP_WITHOUT_NODE();
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    struct Row
    {
        std::vector<std::string> options;
        const char* worklistSyntax;      // proposed: implicit, explicit little, explicit big endian
        const char* verificationSyntax;  // proposed: implicit, explicit little endian
    };
    // With "-tb" the two columns differ: big endian is proposed for the worklist context and
    // chosen there, while verification is proposed without it and ends up with implicit VR.
    const std::vector<Row> rows = {
        {{}, kExplicitLittleUid, kExplicitLittleUid},
        {{"-t="}, kExplicitLittleUid, kExplicitLittleUid},
        {{"-te"}, kExplicitLittleUid, kExplicitLittleUid},
        {{"-tb"}, kExplicitBigUid, kImplicitLittleUid},
        {{"-ti"}, kImplicitLittleUid, kImplicitLittleUid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("options \"" + (row.options.empty() ? std::string() : row.options[0]) + "\"");
        // Each row needs a server started with its own options, so the one of the row before must
        // end first.
        server.stop();
        ASSERT_NO_FATAL_FAILURE(startServer(row.options));
        // Explicit big endian is named here for the worklist context, so that the "-tb" row has
        // something to choose. The echo is request 0 of the association and the query request 1.
        const NodeRun run = runNodePlan(
            server.port(), {AssociationPlan("WL")
                                .context(kWorklistFindUid, {kExplicitBigUid})
                                .echo()
                                .find(Keys().add(tag::PatientsName, "DOE^JOHN").add(tag::PatientID).sequence(
                                    tag::SPSSequence, {Keys().add(tag::SPSID)}))});
        ASSERT_TRUE(run.ended) << dump(run, server);
        const JsonValue worklist = contextFor(run, 0, kWorklistFindUid);
        EXPECT_EQ(worklist["result"].integer(), kAccepted) << dump(run, server);
        EXPECT_EQ(worklist["transferSyntax"].text(), row.worklistSyntax);
        const JsonValue verification = contextFor(run, 0, kVerificationUid);
        EXPECT_EQ(verification["result"].integer(), kAccepted);
        EXPECT_EQ(verification["transferSyntax"].text(), row.verificationSyntax);
        // The query and its answer travel in that syntax.
        EXPECT_EQ(statusesOf(responsesOf(run, 0, 0)), std::vector<int>{kSuccess});
        const std::vector<JsonValue> found = responsesOf(run, 0, 1);
        ASSERT_EQ(statusesOf(found), (std::vector<int>{kPending, kSuccess})) << dump(run, server);
        EXPECT_EQ(found[0]["identifiers"][tag::PatientID].text(), "P001");
        EXPECT_EQ(found[0]["identifiers"][tag::PatientsName].text(), "DOE^JOHN");
        // A value inside the sequence item is read too, so nested lengths were also encoded in the
        // negotiated syntax.
        EXPECT_EQ(found[0]["identifiers"][tag::SPSSequence][0][tag::SPSID].text(), "SPS001");
    }
}

// With "-ti" the worklist context fails on its syntax, as only explicit VR is proposed for it. The
// study root context proposes implicit VR, which the server takes, so its abstract syntax is the
// one ground left for declining it. Verification must still work beside the two.
TEST_F(OrdersrvTest, ContextsTheServerCannotTakeAreDeclinedAndTheRestServed)
{
    SKIP_WITHOUT_NODE();
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer({"-ti"}));
    const NodeRun run = runNodePlan(server.port(), {AssociationPlan("WL")
                                                        .context(kWorklistFindUid, {kExplicitLittleUid}, true)
                                                        .context(kStudyRootFindUid, {kImplicitLittleUid}, true)
                                                        .echo()});
    ASSERT_TRUE(run.ended) << dump(run, server);
    ASSERT_EQ(run.of("associationAccepted", 0).size(), 1u) << dump(run, server);
    EXPECT_EQ(contextFor(run, 0, kWorklistFindUid)["result"].integer(), kTransferSyntaxesNotSupported);
    EXPECT_EQ(contextFor(run, 0, kStudyRootFindUid)["result"].integer(), kAbstractSyntaxNotSupported);
    EXPECT_EQ(contextFor(run, 0, kVerificationUid)["transferSyntax"].text(), kImplicitLittleUid);
    EXPECT_EQ(statusesOf(responsesOf(run, 0)), std::vector<int>{kSuccess});
}

TEST_F(OrdersrvTest, ResponsesKeepToThePeersMaximumPduLength)
{
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer());
    // 0 announces no limit; below 18 bytes the server's message exchange
    // falls back to its default PDV length and the upper layer must split.
    for (const std::uint32_t maxPdu : {0u, 16u, 20u, 64u, 4097u, 16384u}) {
        SCOPED_TRACE("the peer's maximum PDU length " + std::to_string(maxPdu));
        AssociateRequest request;
        request.maxPduLength = maxPdu;
        const RawEchoResult r = rawEcho(server.port(), request);
        EXPECT_EQ(r.commandField, 0x8030) << dump(r, server);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.released);
        // With 0 the peer set no limit, and comparing against 0 would fail for a response of
        // whatever size.
        if (maxPdu != 0) {
            EXPECT_LE(r.largestDataPdu, maxPdu);
        }
    }
}

TEST_F(OrdersrvTest, PeerTitlesAreLoggedWithoutTheirControlCharacters)
{
    ASSERT_FALSE(makeClinicWorklist(base).empty());
    ASSERT_NO_FATAL_FAILURE(startServer());
    AssociateRequest request;
    // An escape sequence that clears a terminal, a bell and a backspace. The title is 11
    // characters long and so fits the 16 of an AE title field.
    request.calling = "EVIL\x1b[2J\x07\x08X";
    const RawEchoResult r = rawEcho(server.port(), request);
    EXPECT_EQ(r.status, 0) << dump(r, server);
    const std::string log = server.log();
    // Checked first, since a log that lacked the title altogether would pass the search for
    // control characters.
    EXPECT_NE(log.find("EVIL"), std::string::npos) << "the title is logged" << server.logTail();
    for (const char control : {'\x1b', '\x07', '\x08'})
        EXPECT_EQ(log.find(control), std::string::npos)
            << "control character " << static_cast<int>(control) << " reached the console";
}

} // namespace
