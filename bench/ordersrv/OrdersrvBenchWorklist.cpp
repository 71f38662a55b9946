/*
 * Builds the worklist files that the server scans and the queries sent to it. Both are lists of
 * tags and values that addKeys() and addSteps() turn into a data set with one scheduled procedure
 * step. The files and the queries must agree: the generated names begin with BENCH^ and the
 * modality is MR, so the name pattern alone decides between all matches and none. Directories are
 * made once per size and process, then served from a map.
 */
#include "bench/ordersrv/OrdersrvBenchWorklist.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "bench/support/BenchScratchDir.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// An empty value stands for an element that is present without a value.
typedef std::vector<std::pair<DcmTagId, std::string>> Keys;

// Each element is owned here until the insert succeeds and belongs to the item afterwards;
// releasing it earlier would leak it on failure, and not releasing it would free it twice. After
// false the item keeps the elements inserted so far.
bool addKeys(DcmItem& item, const Keys& keys)
{
    for (const auto& key : keys) {
        DcmElement* element = nullptr;
        if (dcmCreateElement(element, DcmTag(key.first), 0) != DC_Normal || element == nullptr)
            return false;
        std::unique_ptr<DcmElement> owned(element);
        // In a query, an element without a value matches anything and asks for that attribute in
        // the response.
        if (!key.second.empty() && element->putString(key.second.c_str()) != DC_Normal)
            return false;
        if (item.insert(owned.get(), true) != DC_Normal)
            return false;
        owned.release();
    }
    return true;
}

// Ownership moves inward step by step: the entry to the sequence, then the sequence to the item,
// each released only after its call succeeds. An empty step gives a sequence without items.
bool addSteps(DcmItem& item, const Keys& step)
{
    auto sequence = std::make_unique<DcmSequenceOfItems>(
        DcmTag(DCM_ScheduledProcedureStepSequence, DcmValueRepresentation(EVR_SQ)), 0);
    if (!step.empty()) {
        auto entry = std::make_unique<DcmItem>();
        if (!addKeys(*entry, step) || sequence->append(entry.get()) != DC_Normal)
            return false;
        entry.release();
    }
    if (item.insert(sequence.get(), true) != DC_Normal)
        return false;
    sequence.release();
    return true;
}

// Entry 7 becomes ACC00007, PID00007 and BENCH^PATIENT00007, with sex M because 7 is odd. The
// values depend on n alone, so a directory of a given size has the same contents in each run.
bool writeEntry(const std::string& path, int n)
{
    char number[16];
    std::snprintf(number, sizeof number, "%05d", n);
    const std::string id = number;
    DcmFileFormat file;
    DcmDataset& data = *file.getDataset();
    const Keys patient = {{DCM_SpecificCharacterSet, "ISO_IR 100"},
                          {DCM_AccessionNumber, "ACC" + id},
                          {DCM_ReferringPhysiciansName, "REFERRER^ROBERT"},
                          {DCM_PatientsName, "BENCH^PATIENT" + id},
                          {DCM_PatientID, "PID" + id},
                          {DCM_PatientsBirthDate, "19650412"},
                          {DCM_PatientsSex, n % 2 == 0 ? "F" : "M"},
                          {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.9.7777.20." + std::to_string(n)},
                          {DCM_RequestingPhysician, "ORDERER^OLIVIA"},
                          {DCM_RequestedProcedureDescription, "MR KNEE LEFT"},
                          {DCM_RequestedProcedureID, "RP" + id},
                          {DCM_RequestedProcedurePriority, "ROUTINE"}};
    const Keys step = {{DCM_Modality, "MR"},
                       {DCM_ScheduledStationAETitle, "MR1"},
                       {DCM_ScheduledProcedureStepStartDate, "20240310"},
                       {DCM_ScheduledProcedureStepStartTime, "0930"},
                       {DCM_ScheduledPerformingPhysiciansName, "TECH^TINA"},
                       {DCM_ScheduledProcedureStepDescription, "KNEE"},
                       {DCM_ScheduledProcedureStepID, "SPS" + id},
                       {DCM_ScheduledStationName, "MRROOM1"},
                       {DCM_ScheduledProcedureStepLocation, "WING A"}};
    if (!addKeys(data, patient) || !addSteps(data, step))
        return false;
    DcmFileStream stream(path.c_str(), DCM_WriteMode, false);
    if (stream.getCondition() != DC_Normal)
        return false;
    file.beginTransfer();
    // The result is kept so that endTransfer() runs after a failed write too.
    const DcmCondition written = file.write(stream, TS_LittleEndianExplicit, LEN_Explicit);
    file.endTransfer();
    return written == DC_Normal;
}

} // namespace

const std::string& benchWorklistBase()
{
    // Worked out on the first call and then fixed; an empty path is kept as well and makes
    // benchWorklistDirectory() fail.
    static const std::string base = benchScratchPath("worklists");
    return base;
}

std::string benchWorklistDirectory(int files, std::string& problem)
{
    // Only finished directories are remembered, so a size that failed is written afresh on the
    // next call. The value is the title, not the path.
    static std::map<int, std::string> made;
    const auto known = made.find(files);
    if (known != made.end())
        return known->second;
    if (benchWorklistBase().empty()) {
        problem = "no scratch directory";
        return "";
    }
    const std::string title = "WL" + std::to_string(files);
    const std::string dir = benchWorklistBase() + "/" + title;
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    std::ofstream(dir + "/lockfile").flush();
    for (int n = 0; n < files; ++n) {
        char name[32];
        // Entry 42 is entry00042.wl; benchWorklistFiles() and benchScanCallsOnly() pick files by
        // this ending, which leaves the lockfile out.
        std::snprintf(name, sizeof name, "/entry%05d.wl", n);
        if (!writeEntry(dir + name, n)) {
            problem = "cannot write " + dir + name;
            return "";
        }
    }
    made[files] = title;
    return title;
}

// Returns null when an element cannot be built. Apart from the name and the modality the keys are
// empty, so they ask for values without narrowing the matches.
DcmDataset* benchWorklistQuery(bool allMatch)
{
    auto query = std::make_unique<DcmDataset>();
    const Keys patient = {{DCM_AccessionNumber, ""},
                          {DCM_PatientsName, allMatch ? "BENCH^*" : "NOBODY^*"},
                          {DCM_PatientID, ""},
                          {DCM_PatientsBirthDate, ""},
                          {DCM_PatientsSex, ""},
                          {DCM_StudyInstanceUID, ""},
                          {DCM_RequestedProcedureID, ""}};
    const Keys step = {{DCM_Modality, "MR"},
                       {DCM_ScheduledStationAETitle, ""},
                       {DCM_ScheduledProcedureStepStartDate, ""},
                       {DCM_ScheduledProcedureStepID, ""}};
    if (!addKeys(*query, patient) || !addSteps(*query, step))
        return nullptr;
    return query.release();
}
