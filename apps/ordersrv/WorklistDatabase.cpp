#include "apps/ordersrv/WorklistDatabase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>
#include <unistd.h>

#include "apps/ordersrv/WorklistKeys.h"
#include "apps/ordersrv/WorklistMatching.h"
#include "apps/ordersrv/WorklistStatus.h"
#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "network/NetFileLock.h"
#include "platform/PlatformDirectoryReader.h"
#include "platform/PlatformError.h"
#include "platform/PlatformFileLock.h"

namespace {

// The error comment of every worklist file that cannot serve.
const char* const DatabaseError = "Error in SCP Worklist Database";
const char* const LockFileName = "lockfile";
// How long a query waits for the shared lock before it reads the files
// unlocked: a writer holds the lock for milliseconds, and a writer that
// keeps it must not stop the server from answering.
const int ReadLockWaitMs = 1000;
// Values longer than this are left in the file by the first read; they are
// loaded before the lock is released.
const Uint32 MaxReadLength = 4096;

struct Repertoire
{
    DcmVRCode vr;
    const char* allowed;
    const char* failure;
};

// Both wild cards pass wherever one does: the matching gives '?' its meaning
// as it does '*'.
const Repertoire repertoires[] = {
    {EVR_AS, "*?.0123456789DWMY ", "Invalid Character Repertoir for AS"},
    {EVR_CS, "*?.ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _", "Invalid Character Repertoir for CS"},
    {EVR_DA, "0123456789.- ", "Invalid Character Repertoir for DA"},
    {EVR_DS, "0123456789+-Ee. ", "Invalid Character Repertoir for DS"},
    {EVR_IS, "0123456789+-. ", "Invalid Character Repertoir for IS"},
    {EVR_TM, "0123456789.:- ", "Invalid Character Repertoir for TM"},
    {EVR_UI, "0123456789.\\", "Invalid Character Repertoir for UI"},
};

const char* const Separator = "=============================";

// "(gggg,eeee) Name" for messages.
std::string describeTag(const DcmTag& tag)
{
    FndString text;
    tag.toString(text);
    return std::string(text.c_str()) + " " + tag.getTagName();
}

void reportUnsupported(const DcmTag& tag, const char* path)
{
    std::cerr << "WLDB ERROR: unsupported attribute: " << describeTag(tag) << "\n"
              << "            in worklist database file: " << path << std::endl;
}

bool isSequence(DcmObject* object)
{
    return object != nullptr && object->ident() == EVR_SQ;
}

DcmAttributeTag* newInvalidValues()
{
    return new DcmAttributeTag(DcmTag(DCM_OffendingElement, DcmValueRepresentation(EVR_AT)), 0);
}

DcmLongString* newErrorComment()
{
    return new DcmLongString(DcmTag(DCM_ErrorComment, DcmValueRepresentation(EVR_LO)), 0);
}

} // namespace

WorklistDatabase::WorklistDatabase(const char* dir)
    : directory(dir == nullptr ? "" : dir), hasDirectory(dir != nullptr && *dir != '\0'),
      identifiers(new DcmDataset), matches(new DcmObjectList), nextMatchName(0), responseSyntax(TS_Unknown),
      invalidValues(newInvalidValues()), errorComment(newErrorComment()), lockFd(NoLock),
      unsupportedKeysFlag(false), failOnInvalidQuery(true), verbose(false)
{
    if (!dcmGlobalDictionary.isLoaded())
        std::cerr << "Warning: no data dictionary loaded, check environment variabe: DCMDICTPATH" << std::endl;
}

WorklistDatabase::~WorklistDatabase()
{
    clearMatches();
    delete matches;
    delete identifiers;
    delete invalidValues;
    delete errorComment;
    if (lockFd != NoLock)
        dropReadLock();
}

Uint16 WorklistDatabase::startFindRequest(DcmDataset* requestIdentifiers)
{
    delete invalidValues;
    invalidValues = newInvalidValues();
    delete errorComment;
    errorComment = newErrorComment();

    delete identifiers;
    identifiers = (requestIdentifiers != nullptr) ? new DcmDataset(*requestIdentifiers) : new DcmDataset;
    identifiers->addGroupLengthElements(GL_Without, PAD_Without, TS_Unknown, LEN_Explicit, 0, 0, 0);

    clearMatches();
    unsupportedKeysFlag = false;

    if (!checkIdentifiers(identifiers) && failOnInvalidQuery)
        return WLM_StatusIdentifierDoesNotMatch;
    if (verbose)
        std::cout << Separator << "\nWorklist Database Files" << std::endl;
    if (!hasDirectory)
        return WLM_StatusOutOfResources;

    takeReadLock(directory.c_str());
    const Uint16 status = scanDirectory();
    dropReadLock();
    // Files kept before a scan stopped on an error would never be sent.
    if (!isPendingStatus(status))
        clearMatches();
    matches->seek(LP_First);
    return status;
}

Uint16 WorklistDatabase::scanDirectory()
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(directory, error))
        return WLM_StatusOutOfResources;

    Uint16 status = WLM_StatusSuccess;
    // The directory is walked entry by entry, so that nothing of the files
    // that do not match is kept.
    PlatformDirectoryReader entries(directory);
    std::string path = entryPath(std::string());
    const size_t nameStart = path.size();
    while (entries.next()) {
        const char* name = entries.name();
        if (hasWorklistExtension(name)) {
            path.resize(nameStart);
            path += name;
            // The listing tells the type of most entries already; only a
            // link (followed, as a path would be) or an entry of unknown
            // type costs a look at the file.
            if (!readWorklistFile(path, entries, status))
                return WLM_StatusUnableToProcess;
        }
    }
    if (entries.error() != 0) {
        // A directory that cannot be listed must not pass for one without
        // worklist entries.
        std::cerr << "WLDB: error: cannot read worklist directory: " << directory << ": "
                  << std::generic_category().message(entries.error()) << std::endl;
        setErrorComment(DatabaseError);
        return WLM_StatusUnableToProcess;
    }
    return status;
}

bool WorklistDatabase::readWorklistFile(const std::string& path, const PlatformDirectoryReader& entries,
                                         Uint16& status)
{
    // One line per file read, written in one piece.
    fileLine.assign(path).append(1, '\n');
    std::cout.write(fileLine.data(), static_cast<std::streamsize>(fileLine.size()));
    std::unique_ptr<DcmFileFormat> file(new (std::nothrow) DcmFileFormat);
    if (!file) {
        setErrorComment(DatabaseError);
        return false;
    }
    DcmCondition result = DC_InvalidStream;
    // Only a regular file is opened: a directory or a device named like a
    // worklist file is no entry, and a pipe would block the server.
    if (!entries.isRegularFile()) {
        std::cerr << "WLDB: cannot open worklist file: " << path << std::endl;
    } else {
        // Opened by its name in the listing's directory: the system need not
        // walk the directory's path again for each of thousands of files.
        DcmFileStream stream(entries.descriptor(), entries.name(), path.c_str(), DCM_ReadMode, true);
        if (stream.getCondition() != DC_Normal)
            std::cerr << "WLDB: cannot open worklist file: " << path << std::endl;
        file->beginTransfer();
        result = file->read(stream, TS_Unknown, GL_Without, MaxReadLength);
        file->endTransfer();
    }
    if (result != DC_Normal) {
        std::cerr << "WLDB: error: " << dcmConditionText(result) << ": reading worklist file: " << path << std::endl;
        setErrorComment(DatabaseError);
        return false;
    }
    DcmDataset* data = file->getDataset();
    if (data == nullptr || data->getElementCount() == 0) {
        std::cerr << "WLDB: error: empty worklist file: " << path << std::endl;
        setErrorComment(DatabaseError);
        return false;
    }
    if (!checkWorklistFile(data, path.c_str())) {
        setErrorComment(DatabaseError);
        return false;
    }
    // Every value is in memory before the lock goes: nothing of this file
    // is read once a writer may change it.
    result = file->loadAllValues();
    if (result != DC_Normal) {
        std::cerr << "WLDB: error: " << dcmConditionText(result) << ": reading worklist file: " << path << std::endl;
        setErrorComment(DatabaseError);
        return false;
    }
    if (matchWorklistFile(identifiers, data)) {
        matches->append(file.release());
        matchNames.append(entries.name()).push_back('\0');
        status = unsupportedKeysFlag ? WLM_StatusPendingWarning : WLM_StatusPending;
    }
    return true;
}

DcmDataset* WorklistDatabase::nextFindResponse(Uint16* status)
{
    Uint16 result = WLM_StatusSuccess;
    DcmDataset* response = nullptr;
    if (matches->empty()) {
        response = new (std::nothrow) DcmDataset;
    } else {
        DcmFileFormat* file = static_cast<DcmFileFormat*>(matches->seek(LP_First));
        const char* name = matchNames.c_str() + nextMatchName;
        nextMatchName += std::strlen(name) + 1;
        response = buildFindResponse(identifiers, file->getDataset());
        result = unsupportedKeysFlag ? WLM_StatusPendingWarning : WLM_StatusPending;
        matches->remove();
        delete file;
        // Checked before anything of it is sent: a response that the peer's
        // transfer syntax cannot hold must not break off on the wire.
        const DcmElement* tooLong = firstElementTooLongFor(response, responseSyntax);
        if (tooLong != nullptr) {
            std::cerr << "WLDB: error: value too long for " << DcmTransferSyntax(responseSyntax).getName() << ": "
                      << describeTag(tooLong->getTag()) << ": worklist file: " << entryPath(name) << std::endl;
            setErrorComment(DatabaseError);
            clearMatches();
            delete response;
            response = new (std::nothrow) DcmDataset;
            result = WLM_StatusUnableToProcess;
        }
    }
    if (status != nullptr)
        *status = result;
    return response;
}

Uint16 WorklistDatabase::terminateFindRequest()
{
    clearMatches();
    return WLM_StatusCancel;
}

DcmElement* WorklistDatabase::invalidValueTags()
{
    return invalidValues->getLength() != 0 ? invalidValues : nullptr;
}

DcmElement* WorklistDatabase::errorCommentElement()
{
    return errorComment->getLength() != 0 ? errorComment : nullptr;
}

bool WorklistDatabase::checkIdentifiers(DcmDataset* query)
{
    if (verbose)
        std::cout << "Checking C-FIND-RQ Identifiers" << std::endl;
    unsupportedKeysFlag = false;
    int errors = 0;
    for (DcmObject* o = query->nextInContainer(nullptr); o != nullptr; o = query->nextInContainer(o)) {
        DcmElement* element = static_cast<DcmElement*>(o);
        const DcmTagId tag = element->getTag().getTagId();
        if (!isSupportedMatchingKey(tag, 0)) {
            // A return key asked with a value, or a key the database does
            // not know: answered, but not matched.
            if (!isSupportedReturnKey(tag, 0) || element->getLength() != 0)
                unsupportedKeysFlag = true;
        }
        if (!isSequence(element)) {
            if (!checkCharacterRepertoire(element))
                ++errors;
            continue;
        }
        DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(element);
        // A sequence without items is a universal key.
        if (!isSupportedMatchingKey(tag, 0) || sq->getItemCount() == 0)
            continue;
        if (sq->getItemCount() > 1) {
            addInvalidValueTag(tag);
            setErrorComment("More than 1 item in sequence");
            std::cout << "ERROR: More than 1 item in sequence: " << describeTag(element->getTag()) << std::endl;
            ++errors;
        }
        DcmItem* first = sq->getItem(0);
        for (DcmObject* i = first->nextInContainer(nullptr); i != nullptr; i = first->nextInContainer(i)) {
            DcmElement* itemElement = static_cast<DcmElement*>(i);
            const DcmTagId itemTag = itemElement->getTag().getTagId();
            if (!isSupportedMatchingKey(itemTag, 1)
                && (!isSupportedReturnKey(itemTag, 1) || itemElement->getLength() != 0))
                unsupportedKeysFlag = true;
            if (!checkCharacterRepertoire(itemElement))
                ++errors;
        }
    }
    if (errors > 1)
        setErrorComment("Syntax error in 1 or more matching keys");
    return errors == 0;
}

bool WorklistDatabase::checkCharacterRepertoire(DcmElement* element)
{
    const DcmVRCode vr = element->ident();
    for (const Repertoire& r : repertoires) {
        if (r.vr != vr)
            continue;
        if (isInCharacterSet(elementString(element), r.allowed))
            return true;
        addInvalidValueTag(element->getTag().getTagId());
        setErrorComment(r.failure);
        return false;
    }
    return true;
}

void WorklistDatabase::addInvalidValueTag(const DcmTagId& tag)
{
    const Uint32 count = invalidValues->getVM();
    for (Uint32 i = 0; i < count; ++i) {
        DcmTagId listed;
        if (invalidValues->getTagId(listed, i) == DC_Normal && listed == tag)
            return;
    }
    invalidValues->putTagId(tag, count);
}

void WorklistDatabase::setErrorComment(const char* text)
{
    errorComment->putString(text);
}

void WorklistDatabase::clearMatches()
{
    matches->seek(LP_First);
    while (!matches->empty())
        delete matches->remove();
    matchNames.clear();
    nextMatchName = 0;
}

std::string WorklistDatabase::entryPath(const std::string& name) const
{
    std::string path = directory;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + name;
}

bool WorklistDatabase::takeReadLock(const char* lockDirectory)
{
    if (lockDirectory == nullptr) {
        std::cerr << "error: NULL path not allowed" << std::endl;
        return false;
    }
    if (lockFd != NoLock) {
        std::cerr << "error: nested read locks not allowed!" << std::endl;
        return false;
    }
    std::string lockPath = lockDirectory;
    if (lockPath.empty() || lockPath.back() != '/')
        lockPath += '/';
    lockPath += LockFileName;

    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        lockFd = NoLock;
        std::cerr << "error: cannot open file " << lockPath << "\n"
                  << "return code: " << platformErrorText(openError) << std::endl;
        return false;
    }
    if (platformLockFileSharedWithin(fd, ReadLockWaitMs) == 0) {
        lockFd = fd;
        return true;
    }
    const int lockError = errno;
    std::cerr << "error: cannot set read lock on file " << lockPath << std::endl;
    if (lockError == EWOULDBLOCK) {
        std::cerr << "read lock not granted within " << ReadLockWaitMs / 1000
                  << " s: another process holds the lock; the worklist files are read without it" << std::endl;
    } else {
        errno = lockError;
        printLastSystemError("return code");
    }
    ::close(fd);
    lockFd = NoLock;
    return false;
}

bool WorklistDatabase::dropReadLock()
{
    if (lockFd == NoLock) {
        std::cerr << "error: no readlock to release" << std::endl;
        return false;
    }
    const int fd = lockFd;
    lockFd = NoLock;
    if (lockWholeFile(fd, LOCK_UN) == 0) {
        ::close(fd);
        return true;
    }
    const int unlockError = errno;
    std::cerr << "error: cannot release read lock" << std::endl;
    errno = unlockError;
    printLastSystemError("return code");
    // Closing the descriptor drops the lock in the system.
    platformForgetFileLock(fd);
    ::close(fd);
    return false;
}

bool checkWorklistFile(DcmDataset* dataset, const char* path)
{
    // The sequence may lie anywhere in the tree; where files hold it, at
    // the top, it is found without a search of the whole tree.
    if (ownElement(dataset, DCM_ScheduledProcedureStepSequence) == nullptr) {
        DcmObjectStack stack;
        if (dataset->search(DCM_ScheduledProcedureStepSequence, stack, SM_FromHere, true) != DC_Normal) {
            std::cerr << "WLDB ERROR: missing ScheduledProcedureStepSequence in worklist database file: " << path
                      << std::endl;
            return false;
        }
    }
    // By position: every file of a scan passes here.
    const Uint32 count = dataset->getElementCount();
    for (Uint32 n = 0; n < count; ++n) {
        const DcmElement* element = dataset->elementAt(n);
        if (!isSupportedReturnKey(element->getTag().getTagId(), 0)) {
            reportUnsupported(element->getTag(), path);
            return false;
        }
    }
    for (Uint32 n = 0; n < count; ++n) {
        DcmElement* element = dataset->elementAt(n);
        if (!isSequence(element))
            continue;
        DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(element);
        if (sq->getItemCount() == 0)
            continue;
        DcmItem* first = sq->getItem(0);
        const Uint32 inFirst = first->getElementCount();
        for (Uint32 k = 0; k < inFirst; ++k) {
            const DcmElement* e = first->elementAt(k);
            if (!isSupportedReturnKey(e->getTag().getTagId(), 1)) {
                reportUnsupported(e->getTag(), path);
                return false;
            }
        }
    }
    return true;
}
