// Writes the sample worklist of the demo: a few scheduled procedure steps,
// one DICOM file ("<n>.wl", explicit VR little endian with meta header) per
// entry, and the empty "lockfile" that the worklist server locks while it
// reads them, into the directory named on the command line (made when
// missing).  The directory is the one of a called AE title below the
// server's base directory.
//
//   make_demo_worklist <base directory>/DEMO

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "datamodel/DcmUid.h"

namespace {

// The values of one worklist entry, all as DICOM text: the first eight go into the data set
// itself, the nine from stationAETitle on into the single item of its step sequence. The table
// below fills the fields by position, and since they share one type the compiler does not notice
// two swapped values; a new field needs its place in every row and a put() in fill().
struct DemoEntry
{
    const char* patientsName;
    const char* patientID;
    // Dates are written YYYYMMDD, as in startDate.
    const char* birthDate;
    const char* sex;
    const char* accessionNumber;
    const char* requestedProcedureID;
    const char* requestedProcedureDescription;
    const char* referringPhysician;
    // The scheduled procedure step.
    const char* stationAETitle;
    const char* startDate;
    // HHMMSS on a 24-hour clock: "133000" is half past one in the afternoon.
    const char* startTime;
    const char* modality;
    const char* performingPhysician;
    const char* stepDescription;
    const char* stationName;
    const char* location;
    const char* stepID;
};

// A row's position sets its number, counted from 1: the second row becomes entry2.wl with a study
// UID ending in ".99.2". Add new rows at the end, because one put in between would change the file
// names and UIDs of those after it.
const DemoEntry entries[] = {
    {"Doe^Jane", "DEMO-0001", "19700312", "F", "ACC-0001", "RP-0001", "MR knee left", "Smith^John", "MR_SCANNER",
     "20240115", "083000", "MR", "Miller^Anna", "Knee, sagittal T1 and T2", "MR1", "Radiology 2", "SPS-0001"},
    {"Roe^Richard", "DEMO-0002", "19581104", "M", "ACC-0002", "RP-0002", "CT chest with contrast", "Brown^Mary",
     "CT_SCANNER", "20240115", "101500", "CT", "Keller^Paul", "Chest, arterial phase", "CT1", "Radiology 1",
     "SPS-0002"},
    {"Mustermann^Erika", "DEMO-0003", "19851230", "F", "ACC-0003", "RP-0003", "Ultrasound abdomen", "Smith^John",
     "US_ROOM_3", "20240115", "133000", "US", "Novak^Eva", "Upper abdomen", "US3", "Outpatient clinic", "SPS-0003"},
    {"Doe^John", "DEMO-0004", "19690521", "M", "ACC-0004", "RP-0004", "MR head", "Garcia^Luis", "MR_SCANNER",
     "20240116", "090000", "MR", "Miller^Anna", "Head, axial FLAIR", "MR1", "Radiology 2", "SPS-0004"},
};

// Makes an element for the tag, gives it the value and hands it to the item. Once insert succeeds
// the item owns the element; until then it belongs to this function, which deletes it when the
// value or the insertion is refused.
bool put(DcmItem* item, const DcmTagId& tag, const char* value)
{
    DcmElement* element = nullptr;
    if (dcmCreateElement(element, DcmTag(tag), 0) != DC_Normal || element == nullptr)
        return false;
    if (element->putString(value) != DC_Normal || item->insert(element, true) != DC_Normal) {
        delete element;
        return false;
    }
    return true;
}

// The data set of one entry; false when the data model refused a value.
bool fill(DcmDataset* data, const DemoEntry& e, int number)
{
    // A fixed study UID per entry below this system's root, so that every
    // run writes the same worklist.
    const std::string studyUID = std::string(DCM_SITE_UID_ROOT) + ".99." + std::to_string(number);
    // The chain stops at the first value refused. ISO_IR 100 declares the text as Latin-1, so a
    // table value with an accented letter would have to hold Latin-1 bytes, not UTF-8.
    bool ok = put(data, DCM_SpecificCharacterSet, "ISO_IR 100") && put(data, DCM_PatientsName, e.patientsName) &&
              put(data, DCM_PatientID, e.patientID) && put(data, DCM_PatientsBirthDate, e.birthDate) &&
              put(data, DCM_PatientsSex, e.sex) && put(data, DCM_AccessionNumber, e.accessionNumber) &&
              put(data, DCM_RequestedProcedureID, e.requestedProcedureID) &&
              put(data, DCM_RequestedProcedureDescription, e.requestedProcedureDescription) &&
              put(data, DCM_StudyInstanceUID, studyUID.c_str()) &&
              put(data, DCM_ReferringPhysiciansName, e.referringPhysician);
    if (!ok)
        return false;
    // The step belongs to this function until it is appended to the sequence, so a refused value
    // must delete it here.
    DcmItem* step = new DcmItem;
    ok = put(step, DCM_ScheduledStationAETitle, e.stationAETitle) &&
         put(step, DCM_ScheduledProcedureStepStartDate, e.startDate) &&
         put(step, DCM_ScheduledProcedureStepStartTime, e.startTime) && put(step, DCM_Modality, e.modality) &&
         put(step, DCM_ScheduledPerformingPhysiciansName, e.performingPhysician) &&
         put(step, DCM_ScheduledProcedureStepDescription, e.stepDescription) &&
         put(step, DCM_ScheduledStationName, e.stationName) &&
         put(step, DCM_ScheduledProcedureStepLocation, e.location) &&
         put(step, DCM_ScheduledProcedureStepID, e.stepID);
    if (!ok) {
        delete step;
        return false;
    }
    DcmSequenceOfItems* sequence =
        new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence, DcmValueRepresentation(EVR_SQ)), 0);
    // From here the sequence owns the step, and after a successful insert the data set owns both.
    // That is why the failure path below deletes the sequence alone; deleting the step as well
    // would free it twice.
    sequence->append(step);
    if (data->insert(sequence, true) != DC_Normal) {
        delete sequence;
        return false;
    }
    return true;
}

bool writeEntry(const std::string& path, const DemoEntry& e, int number)
{
    DcmFileFormat file;
    // The data set is built before the stream is opened, so an entry that cannot be built leaves
    // no new file behind.
    if (!fill(file.getDataset(), e, number)) {
        std::cerr << "make_demo_worklist: cannot build the entry of " << e.patientID << "\n";
        return false;
    }
    DcmFileStream stream(path.c_str(), DCM_WriteMode, false);
    if (stream.getCondition() != DC_Normal) {
        std::cerr << "make_demo_worklist: cannot create " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    file.beginTransfer();
    // LEN_Explicit writes the sequence and its item with their byte lengths instead of closing
    // delimiters. endTransfer() follows before the result is tested, so that it pairs with
    // beginTransfer() on a failed write too.
    const DcmCondition written = file.write(stream, TS_LittleEndianExplicit, LEN_Explicit);
    file.endTransfer();
    if (written != DC_Normal) {
        std::cerr << "make_demo_worklist: cannot write " << path << ": " << dcmConditionText(written) << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // An empty name is refused because the paths below are made by appending to it: "" would put
    // the lock file at "/lockfile", in the root directory.
    if (argc != 2 || argv[1][0] == '\0') {
        std::cerr << "usage: make_demo_worklist <worklist directory>\n";
        return 1;
    }
    const std::string directory = argv[1];
    std::error_code error;
    // A directory that is already there is no error, so the program can be run again on the same
    // one.
    std::filesystem::create_directories(directory, error);
    if (error || !std::filesystem::is_directory(directory)) {
        std::cerr << "make_demo_worklist: cannot make directory " << directory << ": " << error.message() << "\n";
        return 1;
    }
    // Append mode creates the file when it is missing and leaves an existing one as it is. Nothing
    // is written to it, so a new one stays empty.
    std::ofstream lock(directory + "/lockfile", std::ios::app);
    if (!lock) {
        std::cerr << "make_demo_worklist: cannot create " << directory << "/lockfile\n";
        return 1;
    }
    lock.close();

    int number = 0;
    for (const DemoEntry& e : entries) {
        ++number;
        const std::string path = directory + "/entry" + std::to_string(number) + ".wl";
        // The first failure ends the run with status 1; the lock file and the entries written
        // before it stay in the directory. Nothing is removed on a later run either, so a
        // shortened table leaves the higher-numbered files in place.
        if (!writeEntry(path, e, number))
            return 1;
        std::cout << path << ": " << e.patientsName << " (" << e.patientID << "), " << e.modality << " on "
                  << e.stationAETitle << " " << e.startDate << " " << e.startTime << "\n";
    }
    return 0;
}
