#ifndef TESTS_NETWORK_ASCREQUESTORFIXTURE_H
#define TESTS_NETWORK_ASCREQUESTORFIXTURE_H

// The requestor's side of the association tests: a network and one set of
// parameters for each test, dropped afterwards with whatever association
// the test left.

#include <gtest/gtest.h>

#include <vector>

#include "network/AscAssociation.h"

namespace nettest {

class AscRequestorFixture : public ::testing::Test
{
protected:
    // Opens the network in the role and proposes nothing yet; call it
    // through ASSERT_NO_FATAL_FAILURE so that a failure ends the SetUp.
    void openRequestor(ASC_EntityRole role, int timeout, const char* calledTitle)
    {
        DropConditions(true);
        ASSERT_EQ(ASC_initializeNetwork(role, 0, timeout, &network), ASC_Normal);
        ASSERT_EQ(ASC_createAssociationParameters(&params, 16384), ASC_Normal);
        ASC_assignAPTitles(params, "SPOOLER", calledTitle, nullptr);
    }

    void TearDown() override
    {
        // Once a handle was made it owns the parameters.
        if (assoc != nullptr)
            EXPECT_EQ(ASC_disposeAssociation(&assoc), ASC_Normal);
        else if (!handedOver)
            ASC_disposeAssociationParameters(&params);
        EXPECT_EQ(ASC_disposeNetwork(&network), ASC_Normal);
        DropConditions(true);
    }

    void propose(int id, const char* abstractSyntax, std::vector<const char*> syntaxes)
    {
        ASSERT_EQ(ASC_addPresentationContext(params, id, abstractSyntax, syntaxes.data(),
                                             static_cast<int>(syntaxes.size()), ASC_RoleDefault),
                  ASC_Normal);
    }

    // Requests the association to the address already assigned.
    ConditionCode requestAssociation()
    {
        const ConditionCode cond = ASC_requestAssociation(network, params, &assoc);
        handedOver = handedOver || assoc != nullptr;
        return cond;
    }

    ASC_NetworkHandle* network = nullptr;
    ASC_AssociationParameters* params = nullptr;
    ASC_AssociationHandle* assoc = nullptr;
    bool handedOver = false;
};

} // namespace nettest

#endif
