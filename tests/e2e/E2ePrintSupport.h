#ifndef TESTS_E2E_E2EPRINTSUPPORT_H
#define TESTS_E2E_E2EPRINTSUPPORT_H

// The print side of the end-to-end tests: the independent print SCP
// (tests/e2e/peers/printscp.js on dcmjs-dimse) in the background with its
// events read back, the data sets a spooler sends, and the condition stack
// as text for failure messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "foundation/FndTypes.h"
#include "network/NetCondition.h"
#include "tests/e2e/E2eJson.h"
#include "tests/network/NodeScpPeer.h"

namespace e2e {

namespace printuid {
const char* const Meta = "1.2.840.10008.5.1.1.9";
const char* const FilmSession = "1.2.840.10008.5.1.1.1";
const char* const FilmBox = "1.2.840.10008.5.1.1.2";
const char* const ImageBox = "1.2.840.10008.5.1.1.4";
const char* const AnnotationBox = "1.2.840.10008.5.1.1.15";
const char* const Printer = "1.2.840.10008.5.1.1.16";
const char* const PrinterInstance = "1.2.840.10008.5.1.1.17";
const char* const PresentationLUT = "1.2.840.10008.5.1.1.23";
} // namespace printuid

// printscp.js with the options, listening once constructed.
class PrintScp
{
public:
    explicit PrintScp(const std::vector<std::string>& options = {});

    bool available() const { return scp.available(); }
    bool running() const { return scp.running(); }
    int port() const;
    // The next event of that name within ms, parsed; a null value when
    // none came.
    JsonValue next(const std::string& event, int ms = 10000);
    // Every event of that name read so far (next() reads past the others).
    std::vector<JsonValue> seen(const std::string& event) const;
    // Everything the script wrote so far, for failure messages.
    std::string transcript() const;

private:
    nodescp::NodeScp scp;
};

// A directory of the test's own under the temporary directory, removed
// with its files.
class ScratchDir
{
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return dir; }

private:
    std::string dir;
};

// Each element gets the VR of its tag in the data dictionary.
void putText(DcmItem* item, const DcmTagId& tag, const char* text);
void putUS(DcmItem* item, const DcmTagId& tag, Uint16 value);
// Film session and film box attributes as a spooler sends them; the film
// box references the film session.
DcmDataset* filmSessionAttributes();
DcmDataset* filmBoxAttributes(const std::string& displayFormat, const std::string& filmSessionUid);
// An image box N-SET: position and one grayscale image of rows x columns
// (8 bits stored in 8, or 12 in 16) holding a ramp.
DcmDataset* imageBoxAttributes(Uint16 position, Uint16 rows, Uint16 columns, int bitsStored);
// The n-th item's (0-based) text of a tag inside the sequence; "" when
// missing.
std::string sequenceItemText(DcmDataset* dataset, const DcmTagId& sequence, Uint32 n, const DcmTagId& tag);
Uint32 sequenceItemCount(DcmDataset* dataset, const DcmTagId& sequence);
std::string topLevelText(DcmDataset* dataset, const DcmTagId& tag);

// Every condition on the stack, one "code text" line each.
std::string conditionStackText();
// The stack holds a text containing this.
bool conditionStackHolds(const std::string& part);

} // namespace e2e

#define START_PRINT_SCP(scp)                                                                       \
    if (!(scp).available())                                                                        \
        GTEST_SKIP() << "node or the dcmjs-dimse module is missing (make peers installs them)";    \
    ASSERT_TRUE((scp).running()) << "the print SCP did not start"

#endif
