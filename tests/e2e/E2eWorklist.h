#ifndef TESTS_E2E_E2EWORKLIST_H
#define TESTS_E2E_E2EWORKLIST_H

// Worklist base directories made at test time: one directory per called AE
// title, each with its "lockfile" and worklist files written with this
// project's data model from short descriptions.

#include <string>
#include <vector>

#include "datamodel/DcmTag.h"
#include "datamodel/DcmTransferSyntax.h"

namespace e2e {

struct WorklistKey
{
    DcmTagId tag;
    std::string value;  // "" for an empty element
};

// One worklist entry: the top-level attributes and the items of its
// Scheduled Procedure Step Sequence.
struct WorklistEntry
{
    std::vector<WorklistKey> attributes;
    std::vector<std::vector<WorklistKey>> steps;
};

// A scratch directory of the test's own, removed with everything in it:
// the base directory is "<root>/base"; the root also holds what lies
// outside the base (the server's log, directories a title must not reach).
class WorklistBase
{
public:
    WorklistBase();
    ~WorklistBase();
    WorklistBase(const WorklistBase&) = delete;
    WorklistBase& operator=(const WorklistBase&) = delete;

    bool valid() const { return !rootPath.empty(); }
    const std::string& root() const { return rootPath; }
    const std::string& path() const { return basePath; }

    // Makes the directory of a called AE title (with "lockfile" unless told
    // otherwise) and returns its path.
    std::string title(const std::string& name, bool withLockFile = true) const;

    // Writes the entry into "<title dir>/<file>": as a DICOM file with meta
    // header in the transfer syntax, or as a bare data set.  False when the
    // data model cannot write it.
    bool write(const std::string& titleDir, const std::string& file, const WorklistEntry& entry,
               DcmTransferSyntaxId syntax = TS_LittleEndianExplicit, bool withMetaHeader = true) const;

    static void writeBytes(const std::string& path, const std::string& bytes);

private:
    std::string rootPath;
    std::string basePath;
};

// The encoded bytes of the entry as a DICOM file (explicit VR little
// endian, with meta header), to be copied many times quickly.
std::string encodeWorklistFile(const WorklistEntry& entry);

} // namespace e2e

#endif
