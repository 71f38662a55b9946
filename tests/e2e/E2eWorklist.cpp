/*
 * Turns short key and value descriptions into DICOM files on disk. Keys become elements of an
 * item, step items are gathered into one sequence inside the data set, and the data set is encoded
 * with or without a meta header. All of it happens below one temporary root that the constructor
 * makes and the destructor removes, so valid() is to be checked before titles or files are added.
 * Encoding to a string takes the same path through a short-lived scratch root.
 */
#include "tests/e2e/E2eWorklist.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"

namespace e2e {

namespace {

// Adds the keys to the item as elements of their dictionary VR.
bool addKeys(DcmItem& item, const std::vector<WorklistKey>& keys)
{
    for (const WorklistKey& key : keys) {
        DcmElement* element = nullptr;
        if (dcmCreateElement(element, DcmTag(key.tag), 0) != DC_Normal || element == nullptr)
            return false;
        // Holds the element so that a failed putString or insert frees it. After a successful
        // insert the item owns it, hence the release at the end of the loop.
        std::unique_ptr<DcmElement> owned(element);
        if (!key.value.empty() && element->putString(key.value.c_str()) != DC_Normal)
            return false;
        if (item.insert(owned.get(), true) != DC_Normal)
            return false;
        owned.release();
    }
    return true;
}

bool fillDataset(DcmDataset& dataset, const WorklistEntry& entry)
{
    if (!addKeys(dataset, entry.attributes))
        return false;
    // Inserted even when the entry has no steps, so the file then holds an empty sequence.
    auto sequence = std::make_unique<DcmSequenceOfItems>(
        DcmTag(DCM_ScheduledProcedureStepSequence, DcmValueRepresentation(EVR_SQ)), 0);
    for (const auto& step : entry.steps) {
        auto item = std::make_unique<DcmItem>();
        if (!addKeys(*item, step))
            return false;
        if (sequence->append(item.get()) != DC_Normal)
            return false;
        item.release();
    }
    if (dataset.insert(sequence.get(), true) != DC_Normal)
        return false;
    sequence.release();
    return true;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

WorklistBase::WorklistBase()
{
    // mkdtemp writes the final name over the X's, so this must be a writable array. On failure
    // both paths stay empty and valid() is false.
    char pattern[] = "/tmp/ordersrv-e2e-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr)
        return;
    rootPath = made;
    basePath = rootPath + "/base";
    std::error_code ignored;
    std::filesystem::create_directories(basePath, ignored);
}

WorklistBase::~WorklistBase()
{
    std::error_code ignored;
    if (!rootPath.empty())
        std::filesystem::remove_all(rootPath, ignored);
}

std::string WorklistBase::title(const std::string& name, bool withLockFile) const
{
    const std::string dir = basePath + "/" + name;
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    if (withLockFile)
        writeBytes(dir + "/lockfile", "");
    return dir;
}

bool WorklistBase::write(const std::string& titleDir, const std::string& file, const WorklistEntry& entry,
                         DcmTransferSyntaxId syntax, bool withMetaHeader) const
{
    const std::string path = titleDir + "/" + file;
    DcmFileStream stream(path.c_str(), DCM_WriteMode, false);
    if (stream.getCondition() != DC_Normal)
        return false;
    DcmCondition written;
    if (withMetaHeader) {
        DcmFileFormat fileFormat;
        if (!fillDataset(*fileFormat.getDataset(), entry))
            return false;
        fileFormat.beginTransfer();
        // The result is kept rather than returned at once, so that endTransfer also runs after a
        // failed write.
        written = fileFormat.write(stream, syntax, LEN_Explicit);
        fileFormat.endTransfer();
    } else {
        DcmDataset dataset;
        if (!fillDataset(dataset, entry))
            return false;
        dataset.beginTransfer();
        written = dataset.write(stream, syntax, LEN_Explicit);
        dataset.endTransfer();
    }
    return written == DC_Normal;
}

void WorklistBase::writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string encodeWorklistFile(const WorklistEntry& entry)
{
    // The scratch directory goes when this function returns, after the bytes were read into the
    // result. An empty string tells the caller that nothing could be written.
    WorklistBase scratch;
    if (!scratch.valid() || !scratch.write(scratch.root(), "entry.wl", entry))
        return "";
    return readFile(scratch.root() + "/entry.wl");
}

} // namespace e2e
