/*
 * Writes the worklist files that the end-to-end tests query, starts and checks the server, and
 * reduces the Node peer's responses to plain values for comparison. The server runs on the
 * fixture's base directory, and TearDown checks its health before stopping it. The helpers at the
 * end are meant to be chained: responsesOf picks the responses of one request, and statusesOf and
 * valuesOf work on such a list.
 */
#include "tests/e2e/E2eFixture.h"

#include <cstdio>

#include "datamodel/DcmTagConstants.h"

namespace e2e {

// Each call builds a new entry, so a caller may alter its copy without changing the clinic's file.
WorklistEntry clinicJohn()
{
    WorklistEntry john;
    john.attributes = {{DCM_SpecificCharacterSet, "ISO_IR 100"},
                       {DCM_AccessionNumber, "A001"},
                       {DCM_PatientsName, "DOE^JOHN"},
                       {DCM_PatientID, "P001"},
                       {DCM_PatientsBirthDate, "19700101"},
                       {DCM_PatientsSex, "M"},
                       {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7777.10.1"},
                       {DCM_RequestedProcedureDescription, "CT HEAD"},
                       {DCM_RequestedProcedureID, "RP001"}};
    john.steps = {{{DCM_Modality, "CT"},
                   {DCM_ScheduledStationAETitle, "CT1"},
                   {DCM_ScheduledProcedureStepStartDate, "20240310"},
                   {DCM_ScheduledProcedureStepStartTime, "0930"},
                   {DCM_ScheduledPerformingPhysiciansName, "HOUSE^GREGORY"},
                   {DCM_ScheduledProcedureStepDescription, "HEAD"},
                   {DCM_ScheduledProcedureStepID, "SPS001"},
                   {DCM_ScheduledStationName, "CTROOM1"},
                   {DCM_ScheduledProcedureStepLocation, "WING B"}}};
    return john;
}

std::string makeClinicWorklist(const WorklistBase& base, const std::string& title)
{
    const std::string dir = base.title(title);

    // Jane has two steps, so one entry can yield two matches for the same patient. The second step
    // names two stations, MR1 and CT2, separated by a backslash, and writes its date with dots and
    // its time with a colon, unlike the other steps.
    WorklistEntry jane;
    jane.attributes = {{DCM_AccessionNumber, "A002"},
                       {DCM_PatientsName, "DOE^JANE"},
                       {DCM_PatientID, "P002"},
                       {DCM_PatientsWeight, "61.5"},
                       {DCM_PregnancyStatus, "4"}};
    jane.steps = {{{DCM_Modality, "MR"},
                   {DCM_ScheduledStationAETitle, "MR1"},
                   {DCM_ScheduledProcedureStepStartDate, "20240311"},
                   {DCM_ScheduledProcedureStepStartTime, "1400"},
                   {DCM_ScheduledProcedureStepID, "SPS002A"}},
                  {{DCM_Modality, "CT"},
                   {DCM_ScheduledStationAETitle, "MR1\\CT2"},
                   {DCM_ScheduledProcedureStepStartDate, "2024.03.12"},
                   {DCM_ScheduledProcedureStepStartTime, "08:15"},
                   {DCM_ScheduledProcedureStepID, "SPS002B"}}};

    WorklistEntry anna;
    anna.attributes = {{DCM_AccessionNumber, "A003"}, {DCM_PatientsName, "SMITH^ANNA"}, {DCM_PatientID, "P003"}};
    anna.steps = {{{DCM_Modality, "MR"},
                   {DCM_ScheduledStationAETitle, "MR1"},
                   {DCM_ScheduledProcedureStepStartDate, "20240315"},
                   {DCM_ScheduledProcedureStepStartTime, "0800"},
                   {DCM_ScheduledProcedureStepID, "SPS003"}}};

    // Valid entries that match most queries, in files that are no worklist
    // files by their names: were they read, the counts would be off.
    WorklistEntry stray;
    stray.attributes = {{DCM_PatientsName, "DOE^STRAY"}, {DCM_PatientID, "P999"}};
    stray.steps = {{{DCM_Modality, "MR"},
                    {DCM_ScheduledStationAETitle, "CT2"},
                    {DCM_ScheduledProcedureStepStartDate, "20240311"},
                    {DCM_ScheduledProcedureStepStartTime, "0900"},
                    {DCM_ScheduledProcedureStepID, "SPS999"}}};

    bool ok = base.write(dir, "doe_john.wl", clinicJohn(), TS_LittleEndianExplicit, true) &&
              base.write(dir, "doe_jane.wl", jane, TS_LittleEndianImplicit, false) &&
              base.write(dir, "smith_anna.wl", anna, TS_BigEndianExplicit, true);
    // Each name misses .wl in its own way: by case, by a further suffix, by a longer extension or
    // by a different one.
    for (const char* name : {"STRAY.WL", "stray.wl.bak", "stray.wlx", "stray.txt"})
        ok = ok && base.write(dir, name, stray);
    // The directory is handed out just when all seven files, three worklists and four strays, were
    // written.
    return ok ? dir : "";
}

void OrdersrvTest::startServer(const std::vector<std::string>& options)
{
    ASSERT_TRUE(base.valid()) << "cannot make a scratch directory";
    ASSERT_TRUE(server.start(base.path(), options)) << server.error();
}

void OrdersrvTest::expectServerHealthy(const std::string& after)
{
    EXPECT_TRUE(server.running()) << "the server has ended (with " << server.exitCode() << ") after " << after
                                  << "\n" << server.logTail();
    // One copy of the log serves the three searches. The check above is an EXPECT, so the log is
    // searched even when the server has already ended.
    const std::string log = server.log();
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(log.find(report), std::string::npos) << "a sanitizer report after " << after << "\n"
                                                       << server.logTail(80);
}

void OrdersrvTest::TearDown()
{
    // A test that started no server has port 0 and nothing to check. The health check has to
    // precede stop, since it expects a running server.
    if (server.port() != 0)
        expectServerHealthy("the test");
    server.stop();
}

std::vector<JsonValue> responsesOf(const NodeRun& run, int association, int request)
{
    std::vector<JsonValue> out;
    for (const JsonValue& e : run.of("response", association))
        if (e["request"].integer() == request)
            out.push_back(e);
    return out;
}

std::vector<int> statusesOf(const std::vector<JsonValue>& responses)
{
    std::vector<int> out;
    // Order and repeats are kept: two matches and a final success give 0xFF00, 0xFF00, 0x0000.
    for (const JsonValue& r : responses)
        out.push_back(static_cast<int>(r["status"].integer()));
    return out;
}

std::multiset<std::string> valuesOf(const std::vector<JsonValue>& responses, const std::string& key)
{
    std::multiset<std::string> out;
    // Responses without an identifier object are passed over. The multiset keeps repeats, so
    // Jane's two steps give P002 twice under the patient ID. An object that lacks the key still
    // adds one entry, the text of the shared null value.
    for (const JsonValue& r : responses)
        if (r["identifiers"].kind() == JsonValue::Object)
            out.insert(r["identifiers"][key].text());
    return out;
}

std::set<std::string> tagsOf(const JsonValue& identifiers)
{
    std::set<std::string> out;
    for (const auto& m : identifiers.members())
        out.insert(m.first);
    return out;
}

std::string hex(int value)
{
    char text[16];
    // Four digits are the minimum: 0 becomes 0000 and 0xFF00 becomes FF00, while a negative value
    // goes through unsigned and takes eight.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

} // namespace e2e
