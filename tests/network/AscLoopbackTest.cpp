/*
 * Negotiates associations between two processes that both use this library and checks how each one
 * ends: released, rejected, or aborted by either side. The fixture opens one network in both roles
 * and proposes four contexts; a ChildAcceptor then runs a script on the accepting side while the
 * parent calls request. The script writes its condition codes and values as strings into a Report,
 * which the parent gets from finish and compares. The child has to be started before request, and
 * the parent has to end the association before finish, because some scripts wait for that ending.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "network/AscAcceptor.h"
#include "network/AscAssociation.h"
#include "network/DulService.h"
#include "tests/network/AscRequestorFixture.h"
#include "tests/network/AscTestSupport.h"
#include "tests/network/DimseTestSupport.h"

namespace {

using namespace nettest;
using dimsetest::hex;
using dimsetest::Report;

// The acceptor runs in a child process: the upper layer allows one network
// per process and keeps one condition stack, so the two sides cannot share
// a process.  The child inherits the parent's network (both roles) with its
// listening socket, takes the parent's connection, and reports what it saw.
class ChildAcceptor : public dimsetest::ForkedPeer
{
public:
    // The script is captured by value and gets the inherited network pointer. A failed gtest
    // assertion in a child process would not count in the parent, so scripts record results in the
    // report and the parent does the checking.
    ChildAcceptor(ASC_NetworkHandle* network, std::function<void(ASC_NetworkHandle*, Report&)> script)
        : ForkedPeer([network, script](Report& report) { script(network, report); })
    {
    }
};

// kWorklistFind is left out, which is why context 5 is refused for its abstract syntax. The count
// of 2 passed along with this array has to match its length.
const char* acceptorSupports[] = {kVerification, kPrintMeta};

// Receives the request and answers its contexts as the worklist server
// does, with explicit before implicit little endian.
ASC_AssociationHandle* receiveAndAnswer(ASC_NetworkHandle* network, Report& r, int maxPDU)
{
    ASC_AssociationHandle* assoc = nullptr;
    r["receive"] = hex(ASC_receiveAssociation(network, &assoc, maxPDU));
    // The receive code is already in the report at this point, so the parent can see why there is
    // no association. Callers must stop on null.
    if (assoc == nullptr)
        return nullptr;
    ASC_AssociationParameters* params = assoc->associationParams;
    // Sixteen characters of title plus the terminator.
    char calling[17], called[17];
    ASC_readAPTitles(params, calling, called, nullptr);
    r["calling"] = calling;
    r["called"] = called;
    r["theirMax"] = std::to_string(params->theirMaxPDUReceiveSize);
    r["theirClass"] = params->theirImplementationClassUID;
    // The acceptor's order decides, not the requestor's: context 1 proposes implicit first but
    // gets explicit. Context 3 offers implicit alone and so gets that.
    const char* preference[] = {kExplicitLE, kImplicitLE};
    r["answer"] = hex(ASC_acceptByPreferredTransferSyntaxes(params, acceptorSupports, 2, preference, 2,
                                                            ASC_RoleDefault));
    return assoc;
}

class AscLoopbackTest : public AscRequestorFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(openRequestor(ASC_EntityBoth, 5, "WORKLIST"));
        // The port is read from the open network, so this has to come after openRequestor.
        const std::string address = "127.0.0.1:" + std::to_string(listeningPort(network));
        ASC_assignPresentationAddresses(params, "localhost", address.c_str());
        // 1 and 3 are to be accepted, 5 refused for its abstract syntax and 7 for its transfer
        // syntax, although 7 names the same abstract syntax as 1.
        propose(1, kVerification, {kImplicitLE, kExplicitLE});
        propose(3, kPrintMeta, {kImplicitLE});
        propose(5, kWorklistFind, {kImplicitLE});
        propose(7, kVerification, {kJpegBaseline});
    }

    ConditionCode request() { return requestAssociation(); }
};

TEST_F(AscLoopbackTest, NegotiatedAndReleased)
{
    ChildAcceptor child(network, [](ASC_NetworkHandle* net, Report& r) {
        // A maximum different from the parent's 16384 keeps the two directions apart: the parent
        // may send 8192 - 12 = 8180, the child 16384 - 12 = 16372.
        ASC_AssociationHandle* a = receiveAndAnswer(net, r, 8192);
        if (a == nullptr)
            return;
        // The contexts must have been answered before this call, since it sends those answers to
        // the waiting requestor.
        r["ack"] = hex(ASC_acknowledgeAssociationRQ(a));
        r["sendLength"] = std::to_string(a->pdvSendLength);
        r["accepted"] = std::to_string(ASC_countAcceptedContexts(a->associationParams));
        DUL_PdvArray pdvs = {0, nullptr};
        // A release request shows up as the condition of a data read, not as data, so the script
        // reads first and acknowledges the release afterwards.
        r["read"] = hex(ASC_mapUpperLayerCondition(DUL_ReadPDVs(&a->dulAssociation, &pdvs, 0, -1)));
        r["releaseAck"] = hex(ASC_acknowledgeReleaseRQ(a));
        r["drop"] = hex(ASC_dropAcceptedAssociation(a));
        r["dispose"] = hex(ASC_disposeAssociation(&a));
    });
    ASSERT_TRUE(child.started());
    ASSERT_EQ(request(), ASC_Normal);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kVerification), 1);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kPrintMeta), 3);
    EXPECT_EQ(ASC_acceptedContextIDFor(assoc, kWorklistFind), 0);
    ASC_PresentationContextInfo info;
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 1, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kExplicitLE);
    ASSERT_EQ(ASC_findAcceptedPresentationContext(params, 3, &info), ASC_Normal);
    EXPECT_STREQ(info.acceptedTransferSyntax, kImplicitLE);
    // Refused contexts are looked up among the requested ones, where the reason for each refusal
    // is recorded.
    const NetList* requested = params->serviceParameters.requestedPresentationContexts;
    EXPECT_EQ(ASC_findContextInList(const_cast<NetList*>(requested), 5)->result,
              ASC_ContextAbstractSyntaxNotSupported);
    EXPECT_EQ(ASC_findContextInList(const_cast<NetList*>(requested), 7)->result,
              ASC_ContextTransferSyntaxesNotSupported);
    EXPECT_EQ(params->theirMaxPDUReceiveSize, 8192);
    EXPECT_EQ(assoc->pdvSendLength, 8180);
    // Both ends are this library, so the peer's identification equals our own constants.
    EXPECT_STREQ(params->theirImplementationClassUID, ASC_IMPLEMENTATION_CLASS_UID);
    EXPECT_STREQ(params->theirImplementationVersionName, ASC_IMPLEMENTATION_VERSION_NAME);
    // The child's script stays in its read until this request arrives, so the release has to come
    // before finish.
    EXPECT_EQ(ASC_requestRelease(assoc), ASC_Normal);
    EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);

    Report r = child.finish();
    EXPECT_EQ(r["receive"], hex(ASC_Normal));
    EXPECT_EQ(r["calling"], "SPOOLER");
    EXPECT_EQ(r["called"], "WORKLIST");
    EXPECT_EQ(r["theirMax"], "16384");
    EXPECT_EQ(r["theirClass"], ASC_IMPLEMENTATION_CLASS_UID);
    EXPECT_EQ(r["answer"], hex(ASC_Normal));
    EXPECT_EQ(r["ack"], hex(ASC_Normal));
    EXPECT_EQ(r["sendLength"], "16372");
    // Contexts 1 and 3 out of the four proposed.
    EXPECT_EQ(r["accepted"], "2");
    EXPECT_EQ(r["read"], hex(ASC_PeerRequestedRelease));
    EXPECT_EQ(r["releaseAck"], hex(ASC_Normal));
    EXPECT_EQ(r["drop"], hex(ASC_Normal));
    EXPECT_EQ(r["dispose"], hex(ASC_Normal));
}

TEST_F(AscLoopbackTest, RejectedByTheAcceptor)
{
    ChildAcceptor child(network, [](ASC_NetworkHandle* net, Report& r) {
        ASC_AssociationHandle* a = receiveAndAnswer(net, r, 16384);
        if (a == nullptr)
            return;
        // Result, source and reason, with the source repeated in the reason's high byte: source 1
        // and reason 7 make 0x107. The parent must read back the same three values.
        const ASC_RejectionInfo info = {1, 1, 0x107};
        r["reject"] = hex(ASC_rejectAssociationRQ(a, &info));
        // After a rejection the script closes the association; the accepted one in the release
        // test goes through ASC_dropAcceptedAssociation instead.
        r["close"] = hex(ASC_closeAssociation(a));
        r["dispose"] = hex(ASC_disposeAssociation(&a));
    });
    ASSERT_TRUE(child.started());
    EXPECT_EQ(request(), ASC_AssociationRejected);
    ASC_RejectionInfo info;
    ASC_readRejectParameters(params, &info);
    EXPECT_EQ(info.result, 1);
    EXPECT_EQ(info.source, 1);
    EXPECT_EQ(info.reason, 0x107);
    Report r = child.finish();
    EXPECT_EQ(r["reject"], hex(ASC_Normal));
    EXPECT_EQ(r["close"], hex(ASC_Normal));
    EXPECT_EQ(r["dispose"], hex(ASC_Normal));
}

TEST_F(AscLoopbackTest, AbortedByEitherSide)
{
    // Both rounds use the same network, but each needs a new child because a script handles one
    // association and ends.
    for (bool requestorAborts : {true, false}) {
        SCOPED_TRACE(requestorAborts ? "requestor aborts" : "acceptor aborts");
        ChildAcceptor child(network, [requestorAborts](ASC_NetworkHandle* net, Report& r) {
            ASC_AssociationHandle* a = receiveAndAnswer(net, r, 16384);
            if (a == nullptr)
                return;
            r["ack"] = hex(ASC_acknowledgeAssociationRQ(a));
            // The side that does not abort has to be reading, since it learns of the abort from
            // the condition of that read. The sending side just gets ASC_Normal.
            if (requestorAborts) {
                DUL_PdvArray pdvs = {0, nullptr};
                r["read"] = hex(ASC_mapUpperLayerCondition(DUL_ReadPDVs(&a->dulAssociation, &pdvs, 0, -1)));
            } else {
                r["abort"] = hex(ASC_sendAbort(a));
            }
            r["dispose"] = hex(ASC_disposeAssociation(&a));
        });
        ASSERT_TRUE(child.started());
        ASSERT_EQ(request(), ASC_Normal);
        // Mirror image of the script: the parent aborts while the child reads, or reads while the
        // child aborts.
        if (requestorAborts) {
            EXPECT_EQ(ASC_sendAbort(assoc), ASC_Normal);
        } else {
            DUL_PdvArray pdvs = {0, nullptr};
            EXPECT_EQ(ASC_mapUpperLayerCondition(DUL_ReadPDVs(&assoc->dulAssociation, &pdvs, 0, -1)),
                      ASC_PeerAbortedAssociation);
        }
        // When the requestor aborts, the child is still reading until the abort arrives, so finish
        // comes after it.
        Report r = child.finish();
        EXPECT_EQ(r["ack"], hex(ASC_Normal));
        if (requestorAborts) {
            EXPECT_EQ(r["read"], hex(ASC_PeerAbortedAssociation));
        } else {
            EXPECT_EQ(r["abort"], hex(ASC_Normal));
        }
        EXPECT_EQ(r["dispose"], hex(ASC_Normal));
        // The next association starts from fresh parameters.
        EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        handedOver = false;
        // New parameters hold placeholder titles and addresses, so both are assigned again. One
        // context is enough here, as the second round checks how the association ends and not what
        // was negotiated.
        ASC_assignAPTitles(params, "SPOOLER", "WORKLIST", nullptr);
        const std::string address = "127.0.0.1:" + std::to_string(listeningPort(network));
        ASC_assignPresentationAddresses(params, "localhost", address.c_str());
        propose(1, kVerification, {kImplicitLE});
    }
}

} // namespace
