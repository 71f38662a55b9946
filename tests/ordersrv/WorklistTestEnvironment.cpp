// The worklist server runs with automatic input correction off (values are
// seen as the peer or the file sent them); the tests run the database the
// same way.

#include <gtest/gtest.h>

#include "datamodel/DcmStringElement.h"

namespace {

class ServerSwitches : public ::testing::Environment
{
public:
    void SetUp() override { dcmEnableAutoCorrection = 0; }
};

::testing::Environment* const serverSwitches = ::testing::AddGlobalTestEnvironment(new ServerSwitches);

} // namespace
