#ifndef TESTS_NETWORK_DULLOOPBACK_H
#define TESTS_NETWORK_DULLOOPBACK_H

// A requestor of the upper layer against a RawPeer on 127.0.0.1, for the
// tests that drive the state machine through real connections.

#include <gtest/gtest.h>

#include <functional>

#include "network/DulService.h"
#include "tests/network/DulTestParams.h"
#include "tests/network/NetTestSupport.h"

namespace nettest {

// Opens the process's network for each test and drops it afterwards.
class UpperLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DropConditions(true);
        ASSERT_EQ(DUL_OpenNetwork("NETWORK TCP", "AE REQUESTOR", nullptr, timeoutSeconds, 2, &network), DUL_Normal);
    }
    void TearDown() override
    {
        if (association != nullptr)
            DUL_DropAssociation(&association);
        if (network != nullptr)
            DUL_DropNetwork(&network);
        DropConditions(true);
    }

    // Requests an association of one context from the peer.
    ConditionCode request(RawPeer& peer)
    {
        dulCopyText(params.p.calledPresentationAddress, peer.address().c_str(),
                    sizeof params.p.calledPresentationAddress);
        if (params.p.requestedPresentationContexts == nullptr)
            addContext(&params.p.requestedPresentationContexts, 1, kVerification, {kImplicitLE});
        return DUL_RequestAssociation(&network, &params.p, &association);
    }

    int timeoutSeconds = 1;
    DUL_NetworkKey* network = nullptr;
    DUL_AssociationKey* association = nullptr;
    TestParams params;
};

// A peer script that reads the A-ASSOCIATE-RQ, accepts it and goes on.
inline std::function<void(RawPeer&)> acceptThen(std::function<void(RawPeer&)> rest,
                                                std::uint32_t maxLength = 16384)
{
    return [rest, maxLength](RawPeer& p) {
        if (!p.readPdu())
            return;
        p.send(simpleAccept(maxLength));
        rest(p);
    };
}

inline std::string topText()
{
    char text[CONDITION_TEXT_LENGTH + 1];
    PeekCondition(nullptr, text, sizeof text);
    return text;
}

} // namespace nettest

#endif
