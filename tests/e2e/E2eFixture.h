#ifndef TESTS_E2E_E2EFIXTURE_H
#define TESTS_E2E_E2EFIXTURE_H

// The fixture of the end-to-end tests: a worklist base directory of the
// test's own, the real server started on it, and the worklist of a small
// clinic that most tests query.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/e2e/E2eJson.h"
#include "tests/e2e/E2eNodePeer.h"
#include "tests/e2e/E2eProcess.h"
#include "tests/e2e/E2eWorklist.h"

namespace e2e {

// Tags as the Node peer writes them.
namespace tag {
const char* const SpecificCharacterSet = "00080005";
const char* const AccessionNumber = "00080050";
const char* const Modality = "00080060";
const char* const PatientsName = "00100010";
const char* const PatientID = "00100020";
const char* const PatientsBirthDate = "00100030";
const char* const PatientsSex = "00100040";
const char* const PatientsWeight = "00101030";
const char* const PregnancyStatus = "001021C0";
const char* const StudyInstanceUID = "0020000D";
const char* const RequestedProcedureDescription = "00321060";
const char* const ScheduledStationAETitle = "00400001";
const char* const SPSStartDate = "00400002";
const char* const SPSStartTime = "00400003";
const char* const ScheduledPerformingPhysiciansName = "00400006";
const char* const SPSDescription = "00400007";
const char* const SPSID = "00400009";
const char* const ScheduledStationName = "00400010";
const char* const SPSLocation = "00400011";
const char* const SPSSequence = "00400100";
const char* const SPSComments = "00400400";
const char* const RequestedProcedureID = "00401001";
} // namespace tag

// C-FIND statuses.
const int kSuccess = 0x0000;
const int kPending = 0xFF00;
const int kPendingWarning = 0xFF01;
const int kCancelled = 0xFE00;
const int kInvalidQuery = 0xA900;
const int kUnableToProcess = 0xC000;

// The clinic's worklist under the called AE title "WL": three patients
// (files in three encodings), and files the server must pass over.
//   P001 DOE^JOHN    CT  CT1      20240310 0930  SPS001
//   P002 DOE^JANE    MR  MR1      20240311 1400  SPS002A
//                    CT  MR1\CT2  2024.03.12 08:15 SPS002B
//   P003 SMITH^ANNA  MR  MR1      20240315 0800  SPS003
std::string makeClinicWorklist(const WorklistBase& base, const std::string& title = "WL");
WorklistEntry clinicJohn();

class OrdersrvTest : public ::testing::Test
{
protected:
    void TearDown() override;

    // Starts the server on the base directory; fails the test when it does
    // not come up (use with ASSERT_NO_FATAL_FAILURE).
    void startServer(const std::vector<std::string>& options = {});
    // The server is still running and its log shows no sanitizer report.
    void expectServerHealthy(const std::string& after);

    WorklistBase base;
    OrdersrvProcess server;
};

// The responses of one request of a Node run, in order.
std::vector<JsonValue> responsesOf(const NodeRun& run, int association, int request = 0);
std::vector<int> statusesOf(const std::vector<JsonValue>& responses);
// The values of one key over the pending responses that carry identifiers.
std::multiset<std::string> valuesOf(const std::vector<JsonValue>& responses, const std::string& key);
// The tags of an identifier object.
std::set<std::string> tagsOf(const JsonValue& identifiers);
std::string hex(int value);

} // namespace e2e

#define SKIP_WITHOUT_NODE()                                      \
    do {                                                         \
        const std::string missing = e2e::nodePeerMissing();      \
        if (!missing.empty())                                    \
            GTEST_SKIP() << missing;                             \
    } while (0)

#endif
