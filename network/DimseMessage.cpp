/*
 * Sends and receives DIMSE messages over an association: a command set and, if the command
 * announces one, a data set after it, both cut into PDVs. Sending validates the message, checks
 * its context, encodes the command and finds the data before anything goes out through the
 * association's send buffer. Receiving takes the command first and then, in a separate call, the
 * data set, which is either parsed in memory or drained. These paths fetch their PDVs through
 * nextFragment, and the parsing ones feed a memory stream through FragmentJoiner. Failures push
 * conditions, so a general return code may follow a more exact entry.
 */
#include "network/DimseMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMemoryStream.h"
#include "network/AscParameters.h"
#include "network/DulService.h"

// Applies to data sets only; sendDcmDataset gives command sets GL_With whatever stands here.
DcmGroupLengthMode DIMSE_dataSetGroupLengthMode = GL_Recalc;
// Passed to every write call of sendDcmDataset, for command sets as well as data sets, so it has
// to keep its value while an object is being sent.
DcmLengthEncoding DIMSE_dataSetLengthMode = LEN_Explicit;

namespace {

// Any value but 0 turns on the tracing to std::cout; the size of the number makes no difference in
// this code.
int dimseDebugLevel = 0;

// Values longer than this are read all the same (a memory stream cannot
// leave them behind); the limit only matters for files.
const Uint32 MAX_READ_LENGTH = 4096;

// Covers the pointers that the receiving functions go on to use: the DUL association for reading
// and the parameters for looking up presentation contexts.
bool canReceive(const ASC_AssociationHandle* assoc)
{
    return assoc != nullptr && assoc->dulAssociation != nullptr && assoc->associationParams != nullptr;
}

// The buffer needs at least 2 bytes because sendDcmDataset rounds its length down to an even
// number: 1 would become 0, and no piece could be written.
bool canSend(const ASC_AssociationHandle* assoc)
{
    return canReceive(assoc) && assoc->pdvSendBuffer != nullptr && assoc->pdvSendLength >= 2;
}

// The text goes in as an argument and not as the format, because the row of
// DIMSE_UnsupportedTransferSyntax holds a %s of its own and would look for an argument that is not
// there.
ConditionCode pushTableText(ConditionCode code)
{
    const char* text = DIMSE_conditionText(code);
    return PushCondition(code, "%s", text != nullptr ? text : "");
}

// Turns a missing name into an empty string, since a null for %s is undefined behaviour.
const char* syntaxName(DcmTransferSyntaxId id)
{
    const char* name = DcmTransferSyntax(id).getName();
    return name != nullptr ? name : "";
}

// Hands PDV fragments to a read-mode memory stream, which takes only even
// lengths.  A peer may cut a message anywhere (a small maximum PDU gives
// fragments of one byte), so a fragment that ends on an odd byte keeps that
// byte back for the next one; only a message of odd length as a whole is
// refused.  What is attached stays valid until the stream's next compaction.
class FragmentJoiner
{
public:
    // False when the message ends on an odd byte; *oddLength then holds the
    // bytes of that last piece.
    bool attach(DcmMemoryStream& stream, const DUL_PdvRecord& pdv, Uint32* oddLength)
    {
        // A fragment with null data counts as empty, whatever length it states.
        const Uint8* data = static_cast<const Uint8*>(pdv.data);
        Uint32 n = data != nullptr ? pdv.fragmentLength : 0;
        // The byte kept back goes in front of the new ones. Refilling joined invalidates what the
        // previous attach handed to the stream, so callers compact the stream before each new
        // fragment.
        if (haveCarry) {
            joined.clear();
            joined.reserve(static_cast<size_t>(n) + 1);
            joined.push_back(carry);
            joined.insert(joined.end(), data, data + n);
            data = joined.data();
            n = static_cast<Uint32>(joined.size());
            haveCarry = false;
        }
        // Take fragments of 3 and 5 bytes, the second being the last. The first attaches 2 bytes
        // and keeps 1; the second becomes 1 + 5 = 6 bytes and is attached whole. With 4 bytes in
        // the second, the 5 joined bytes would be refused and *oddLength would be 5.
        if (n % 2 != 0) {
            if (pdv.lastPDV != 0) {
                *oddLength = n;
                return false;
            }
            carry = data[n - 1];
            haveCarry = true;
            --n;
        }
        // A one-byte fragment has left n at 0 here: nothing is attached, and the byte waits for
        // its successor.
        if (n > 0)
            stream.attachBuffer(const_cast<Uint8*>(data), n);
        // Marked even when the last fragment is empty, so that the reader can tell a finished
        // message from one that still waits for bytes.
        if (pdv.lastPDV != 0)
            stream.markEndOfData();
        return true;
    }

private:
    std::vector<Uint8> joined;
    Uint8 carry = 0;
    bool haveCarry = false;
};

// The next PDV of a message.  Only the wait for its first PDV is the
// caller's non-blocking one: once a peer has begun a message, giving up
// after a short wait would drop the part already read, so the rest is
// awaited with the network's time-out.
ConditionCode nextFragment(ASC_AssociationHandle* assoc, DIMSE_WaitMode mode, int timeout, bool first,
                           DUL_PdvRecord* pdv)
{
    if (first || mode != DIMSE_WaitNonBlocking)
        return DIMSE_nextPDVWait(assoc, mode, timeout, pdv);
    // The longer wait counts: with a timeout of 5 and a network time-out of 30, later fragments
    // get 30 seconds. The association can be dereferenced because the call for the first PDV has
    // already checked it.
    const int wait = std::max(timeout, assoc->dulAssociation->timeout);
    const ConditionCode cond = DIMSE_nextPDVWait(assoc, DIMSE_WaitNonBlocking, wait, pdv);
    // DIMSE_NoDataAvailable tells a caller that no message has begun. In the middle of one that
    // would be untrue, so it becomes a read failure.
    if (cond == DIMSE_NoDataAvailable)
        return PushCondition(DIMSE_ReadPDVFailed, "DIMSE: message incomplete, no further fragment within %d seconds",
                             wait);
    return cond;
}

// Translates the upper layer's answer into a DIMSE code and pushes the text for each failure.
// Arrived data is not yet success: pdv is filled only when DUL_NextPDV takes the first PDV out of
// what was read.
ConditionCode mapReadResult(ASC_AssociationHandle* assoc, ConditionCode dulCode, DUL_PdvRecord* pdv)
{
    switch (dulCode) {
    case DUL_PDataArrived:
        if (DUL_NextPDV(&assoc->dulAssociation, pdv) == DUL_Normal)
            return DIMSE_Normal;
        return pushTableText(DIMSE_ReadPDVFailed);
    case DUL_NullKey:
    case DUL_IllegalKey:
        return pushTableText(DIMSE_IllegalAssociation);
    case DUL_PeerRequestedRelease:
        return pushTableText(DIMSE_PeerRequestedRelease);
    // An abort by the peer and a dropped connection come back as one code, so callers cannot tell
    // them apart by it.
    case DUL_PeerAbortedAssociation:
    case DUL_PeerDroppedAssociation:
        return pushTableText(DIMSE_PeerAbortedAssociation);
    default:
        return pushTableText(DIMSE_ReadPDVFailed);
    }
}

// The data set to send with a message: the object, or the data set of the
// named file read into file.  Warns and answers DIMSE_SendFailed when there
// is none or it cannot be written in the context's syntax.
ConditionCode findDataToSend(ASC_AssociationHandle* assoc, DcmDataset* dataObject, const char* dataFileName,
                             DcmTransferSyntaxId syntax, std::unique_ptr<DcmFileFormat>& file, DcmDataset** data)
{
    *data = nullptr;
    // Only chooses the wording of the conversion warning further down.
    bool fromFile = false;
    // Giving both is no error: the object wins and the file is not even opened.
    if (dataObject != nullptr && dataFileName != nullptr)
        DIMSE_printWarning(assoc, "sendData: both object and file specified (sending object only)");
    if (dataObject != nullptr) {
        *data = dataObject;
    } else if (dataFileName != nullptr) {
        // Cleared first, so that an old error is not taken for one of this open, and copied right
        // after it, before later calls can change it.
        errno = 0;
        DcmFileStream stream(dataFileName, DCM_ReadMode, true);
        const int error = errno;
        if (stream.getCondition() != DC_Normal) {
            DIMSE_printWarning(assoc, "sendMessage: cannot open dicom file (%s): %s\n", dataFileName,
                               std::strerror(error));
        } else {
            // Owned through the caller's pointer, because *data will point into this object and
            // has to stay valid until the data set is sent. If the allocation fails, *data stays
            // null and the check below reports it.
            file.reset(new (std::nothrow) DcmFileFormat);
            if (file != nullptr) {
                file->beginTransfer();
                const DcmCondition read = file->read(stream, TS_Unknown, GL_NoChange, MAX_READ_LENGTH);
                file->endTransfer();
                // A file that cannot be read to its end would go out cut
                // short.
                if (read != DC_Normal) {
                    DIMSE_printWarning(assoc, "sendMessage: cannot read dicom file (%s): %s\n", dataFileName,
                                       dcmConditionText(read));
                    return DIMSE_SendFailed;
                }
                *data = file->getDataset();
                fromFile = true;
            }
        }
    }
    // Reached with null when neither source was given, when the file could not be opened or when
    // there was no memory for it.
    if (*data == nullptr) {
        DIMSE_printWarning(assoc, "sendMessage: no dataset to send\n");
        return DIMSE_SendFailed;
    }
    // DIMSE_sendMessage calls this function before it sends the command, so a data set that cannot
    // be converted is found while the peer has not yet been told to expect one.
    if (!(*data)->canWriteInSyntax(syntax, TS_Unknown)) {
        if (fromFile)
            DIMSE_printWarning(assoc, "sendMessage: unable to convert DICOM file '%s'\nfrom '%s' transfer syntax to '%s'.\n",
                               dataFileName, syntaxName((*data)->getOriginalXfer()), syntaxName(syntax));
        else
            DIMSE_printWarning(assoc, "sendMessage: unable to convert dataset\nfrom '%s' transfer syntax to '%s'.\n",
                               syntaxName((*data)->getOriginalXfer()), syntaxName(syntax));
        *data = nullptr;
        return DIMSE_SendFailed;
    }
    return DIMSE_Normal;
}

} // namespace

void DIMSE_setDebugLevel(int level)
{
    dimseDebugLevel = level;
}

bool dimseDebug()
{
    return dimseDebugLevel != 0;
}

// Elements take their VR from the dictionary, so sending and receiving refuse to start without it.
bool DIMSE_haveDataDictionary()
{
    return dcmGlobalDictionary.isLoaded();
}

// Formats in two passes, one to measure and one to write, so that a long message is not cut off.
// The titles stay empty when there is no association or it has no parameters.
void DIMSE_printWarning(ASC_AssociationHandle* assoc, const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass needs a copy made before it.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    if (n > 0) {
        // The measured length leaves out the terminating null: a text of 10 characters needs 11
        // bytes, of which assign takes 10. A result of 0 or below leaves the text empty.
        std::vector<char> buffer(static_cast<size_t>(n) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(n));
    }
    va_end(again);
    va_end(args);
    const char* calling = "";
    const char* called = "";
    if (assoc != nullptr && assoc->associationParams != nullptr) {
        calling = assoc->associationParams->serviceParameters.callingAPTitle;
        called = assoc->associationParams->serviceParameters.calledAPTitle;
    }
    std::cerr << "DIMSE Warning: (" << calling << "," << called << "): " << text << '\n' << std::flush;
}

// Finds the transfer syntax agreed on for a presentation context. Either failure returns
// DIMSE_ReceiveFailed, and the condition pushed before it tells whether the context or the syntax
// was at fault. transferSyntax may be null for a mere check and is left alone on failure.
ConditionCode DIMSE_contextTransferSyntax(ASC_AssociationHandle* assoc, Uint8 presentationContextID,
                                          DcmTransferSyntaxId* transferSyntax)
{
    ASC_PresentationContextInfo info;
    if (assoc == nullptr || assoc->associationParams == nullptr ||
        ASC_findAcceptedPresentationContext(assoc->associationParams, presentationContextID, &info) != ASC_Normal) {
        pushTableText(DIMSE_InvalidPresentationContextID);
        return DIMSE_ReceiveFailed;
    }
    const DcmTransferSyntaxId id = DcmTransferSyntax(info.acceptedTransferSyntax).getId();
    // The range test relies on the order of DcmTransferSyntaxId: an id placed between
    // TS_LittleEndianExplicit and TS_RLELossless is accepted here without further change.
    if (id == TS_LittleEndianImplicit || (id >= TS_LittleEndianExplicit && id <= TS_RLELossless)) {
        if (transferSyntax != nullptr)
            *transferSyntax = id;
        return DIMSE_Normal;
    }
    PushCondition(DIMSE_UnsupportedTransferSyntax, DIMSE_UnsupportedTransferSyntax_Text, info.acceptedTransferSyntax);
    return DIMSE_ReceiveFailed;
}

// Looks up the context itself, although DIMSE_contextTransferSyntax does so again, so that an
// unknown one comes back as DIMSE_InvalidPresentationContextID and not as DIMSE_ReceiveFailed. The
// last call is then left to fail on an unsupported syntax, and the general text is pushed on top
// of the entry that names that syntax.
ConditionCode DIMSE_checkContextForCommand(ASC_AssociationHandle* assoc, const DIMSE_MessageRecord* msg,
                                           Uint8 presentationContextID, DcmTransferSyntaxId* transferSyntax)
{
    ASC_PresentationContextInfo info;
    ConditionCode cond = DIMSE_Normal;
    if (assoc == nullptr || assoc->associationParams == nullptr ||
        ASC_findAcceptedPresentationContext(assoc->associationParams, presentationContextID, &info) != ASC_Normal)
        cond = DIMSE_InvalidPresentationContextID;
    else if (msg == nullptr || !DIMSE_isKnownCommand(msg->CommandField))
        cond = DIMSE_BadCommandType;
    else
        cond = DIMSE_contextTransferSyntax(assoc, presentationContextID, transferSyntax);
    if (cond != DIMSE_Normal)
        return pushTableText(cond);
    return DIMSE_Normal;
}

// Checks what a message has to satisfy by itself, mainly that DataSetType agrees with the command.
// It serves both directions: sending calls it before the command is encoded, receiving after it is
// parsed.
ConditionCode DIMSE_validateMessage(ASC_AssociationHandle* assoc, const DIMSE_MessageRecord* msg)
{
    if (msg == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    ConditionCode cond = DIMSE_Normal;
    // Does not end the check, so one message can give several warnings: a CStoreRQ without a data
    // set and with an empty instance UID gives two, followed by a single DIMSE_BadlyFormedMessage.
    auto fail = [&](const char* warning) {
        DIMSE_printWarning(assoc, "%s", warning);
        cond = DIMSE_BadlyFormedMessage;
    };
    auto uidSizeOk = [](const char* uid) {
        // The scan stops one character past the longest UID allowed, so an unterminated field is
        // read no further and an overlong one shows as DIMSE_UID_LENGTH + 1.
        const size_t n = strnlen(uid, DIMSE_UID_LENGTH + 1);
        return n >= 1 && n <= static_cast<size_t>(DIMSE_UID_LENGTH);
    };
    const auto& m = msg->msg;
    switch (msg->CommandField) {
    case DIMSE_CmdCStoreRQ:
        if (m.CStoreRQ.DataSetType == DIMSE_DataSetNotPresent)
            fail("CStoreRQ: DataSetType == NULL");
        if (!uidSizeOk(m.CStoreRQ.AffectedSOPInstanceUID))
            fail("CStoreRQ: AffectedSOPInstanceUID: bad size");
        break;
    case DIMSE_CmdCGetRQ:
        if (m.CGetRQ.DataSetType == DIMSE_DataSetNotPresent)
            fail("CGetRQ: DataSetType == NULL");
        break;
    case DIMSE_CmdCFindRQ:
        if (m.CFindRQ.DataSetType == DIMSE_DataSetNotPresent)
            fail("CFindRQ: DataSetType == NULL");
        break;
    case DIMSE_CmdCMoveRQ:
        if (m.CMoveRQ.DataSetType == DIMSE_DataSetNotPresent)
            fail("CMoveRQ: DataSetType == NULL");
        break;
    case DIMSE_CmdCEchoRQ:
        if (m.CEchoRQ.DataSetType != DIMSE_DataSetNotPresent)
            fail("CEchoRQ: DataSetType != NULL");
        break;
    case DIMSE_CmdCCancelRQ:
        if (m.CCancelRQ.DataSetType != DIMSE_DataSetNotPresent)
            fail("CCancelRQ: DataSetType != NULL");
        break;
    case DIMSE_CmdCStoreRSP:
        if (m.CStoreRSP.DataSetType != DIMSE_DataSetNotPresent)
            fail("CStoreRSP: DataSetType != NULL");
        // The UID is optional in a response, so an empty one counts as an error only when its flag
        // says that it is there.
        if ((m.CStoreRSP.optionalFields & DIMSE_OptAffectedSOPInstanceUID) != 0 &&
            !uidSizeOk(m.CStoreRSP.AffectedSOPInstanceUID))
            fail("CStoreRSP: AffectedSOPInstanceUID: bad size");
        break;
    case DIMSE_CmdCEchoRSP:
        if (m.CEchoRSP.DataSetType != DIMSE_DataSetNotPresent)
            fail("CEchoRSP: DataSetType != NULL");
        break;
    // Known commands without a case above have no rule to meet here. An unknown one returns at
    // once with its own code, not as a badly formed message.
    default:
        if (!DIMSE_isKnownCommand(msg->CommandField))
            return pushTableText(DIMSE_BadCommandType);
        break;
    }
    if (cond != DIMSE_Normal)
        return PushCondition(cond, "Invalid Message: %s", DIMSE_conditionText(cond));
    return DIMSE_Normal;
}

// Hands out the next PDV and reads from the network only when the current P-DATA-TF is used up. In
// non-blocking mode timeout limits the wait; in blocking mode it is ignored.
ConditionCode DIMSE_nextPDVWait(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout,
                                DUL_PdvRecord* pdv)
{
    if (pdv == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    if (!canReceive(assoc))
        return pushTableText(DIMSE_IllegalAssociation);
    // A PDV left over in the current P-DATA-TF has arrived already: handed
    // out without waiting, in either mode, so that no part of a message
    // that the peer sent is left behind by a short wait.
    if (DUL_NextPDV(&assoc->dulAssociation, pdv) == DUL_Normal)
        return DIMSE_Normal;
    // Asked before the read, so that a quiet line gives DIMSE_NoDataAvailable; a time-out inside
    // DUL_ReadPDVs would be mapped to a read failure instead.
    if (blockMode == DIMSE_WaitNonBlocking && !ASC_isDataPending(assoc, timeout))
        return pushTableText(DIMSE_NoDataAvailable);
    // The list is empty because the PDVs are not collected from this call: mapReadResult takes the
    // first with DUL_NextPDV, and later calls take the rest the same way.
    DUL_PdvArray none = {0, nullptr};
    // A blocking wait gives the upper layer the network's time-out for the
    // pauses inside a PDU; the wait for a PDU's first byte has none.
    const ConditionCode cond = blockMode == DIMSE_WaitNonBlocking
                                   ? DUL_ReadPDVs(&assoc->dulAssociation, &none, 1, timeout < 0 ? 0 : timeout)
                                   : DUL_ReadPDVs(&assoc->dulAssociation, &none, 0, -1);
    return mapReadResult(assoc, cond, pdv);
}

// Reads a data set and throws it away up to its last fragment, which leaves the association at the
// start of the next message. Both counters may be null.
ConditionCode DIMSE_drainDataSet(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout, Uint32* bytes,
                                 Uint32* pdvCount)
{
    Uint32 total = 0;
    Uint32 count = 0;
    ConditionCode cond = DIMSE_Normal;
    for (bool last = false; !last;) {
        DUL_PdvRecord pdv;
        cond = nextFragment(assoc, blockMode, timeout, count == 0, &pdv);
        if (cond != DIMSE_Normal)
            break;
        // A command PDV here has already been taken from the association; it ends the draining and
        // is not counted.
        if (pdv.pdvType != DUL_PdvData) {
            cond = DIMSE_UnexpectedPDVType;
            break;
        }
        total += pdv.fragmentLength;
        ++count;
        last = pdv.lastPDV != 0;
    }
    // Set on failure too, when they tell how much had been dropped by then.
    if (bytes != nullptr)
        *bytes = total;
    if (pdvCount != nullptr)
        *pdvCount = count;
    return cond;
}

// Writes an object piece by piece into the association's send buffer and sends each piece as one
// PDV. The write returns DC_StreamMustBeProcessedByClient when the buffer is full and goes on from
// there at the next call, until DC_Normal marks the end. beginTransfer has to come before the
// first write, and each way out after it calls endTransfer.
ConditionCode sendDcmDataset(ASC_AssociationHandle* assoc, DcmDataset* object, Uint8 presentationContextID,
                             DcmTransferSyntaxId transferSyntax, bool isDataSet, DIMSE_ProgressFn callback,
                             void* callbackContext)
{
    if (!canSend(assoc) || object == nullptr)
        return pushTableText(DIMSE_IllegalAssociation);
    // The memory stream fills even pieces only.
    const Uint32 room = static_cast<Uint32>(assoc->pdvSendLength) & ~1u;
    DcmMemoryStream stream(assoc->pdvSendBuffer, room, DCM_WriteMode);
    const DcmGroupLengthMode groupLengths = isDataSet ? DIMSE_dataSetGroupLengthMode : GL_With;
    object->beginTransfer();
    unsigned long total = 0;
    // Starts as if a piece were still to come, so that the loop runs at least once, even for an
    // empty object.
    DcmCondition written = DC_StreamMustBeProcessedByClient;
    while (written == DC_StreamMustBeProcessedByClient) {
        written = object->write(stream, transferSyntax, DIMSE_dataSetLengthMode, groupLengths, PAD_Without, 0, 0, 0);
        if (written != DC_Normal && written != DC_StreamMustBeProcessedByClient) {
            DIMSE_printWarning(assoc, "writeBlock Failed (%s)", dcmConditionText(written));
            object->endTransfer();
            return DIMSE_SendFailed;
        }
        void* data = nullptr;
        Uint32 length = 0;
        stream.takeBuffer(data, length);
        const bool last = written == DC_Normal;
        if (length == 0 && !last) {
            // Nothing fitted into the empty buffer: the write cannot go on.
            DIMSE_printWarning(assoc, "writeBlock Failed (%s)", dcmConditionText(DC_IllegalCall));
            object->endTransfer();
            return DIMSE_SendFailed;
        }
        // An empty object, or one whose last piece came out empty, still
        // sends a PDV that carries the last-fragment flag, or the peer would
        // wait for ever.
        DUL_PdvRecord pdv;
        pdv.fragmentLength = length;
        pdv.presentationContextID = presentationContextID;
        pdv.pdvType = isDataSet ? DUL_PdvData : DUL_PdvCommand;
        pdv.lastPDV = last ? 1 : 0;
        pdv.data = length > 0 ? data : assoc->pdvSendBuffer;
        if (dimseDebug())
            std::cout << "DIMSE sendDcmDataset: sending " << length << " bytes" << std::endl;
        DUL_PdvArray pdvs = {1, &pdv};
        // The PDV points into the send buffer, which the next write fills again, so each piece has
        // to go out before the loop continues.
        if (DUL_WritePDVs(&assoc->dulAssociation, &pdvs) != DUL_Normal) {
            object->endTransfer();
            return DIMSE_SendFailed;
        }
        // The callback gets the running total and not the size of the piece: pieces of 16382 and
        // 100 bytes report 16382 and then 16482.
        total += length;
        if (callback != nullptr)
            callback(callbackContext, total);
    }
    object->endTransfer();
    return DIMSE_Normal;
}

// Sends the command and then the data set if the message announces one. Whatever can fail without
// the network is done first, so that such a failure leaves the peer with nothing half sent. A
// dataObject or file name given with a message that announces no data set is ignored.
ConditionCode DIMSE_sendMessage(ASC_AssociationHandle* assoc, Uint8 presentationContextID, DIMSE_MessageRecord* msg,
                                DcmDataset* statusDetail, DcmDataset* dataObject, const char* dataFileName,
                                DIMSE_ProgressFn callback, void* callbackContext)
{
    if (!DIMSE_haveDataDictionary())
        return PushCondition(DIMSE_BuildFailed, "DIMSE_sendMessage: missing data dictionary");
    if (!canSend(assoc))
        return pushTableText(DIMSE_IllegalAssociation);
    ConditionCode cond = DIMSE_validateMessage(assoc, msg);
    if (cond != DIMSE_Normal)
        return cond;
    DcmTransferSyntaxId syntax = TS_Unknown;
    cond = DIMSE_checkContextForCommand(assoc, msg, presentationContextID, &syntax);
    if (cond != DIMSE_Normal)
        return cond;

    DcmDataset* built = nullptr;
    cond = DIMSE_buildCmdObject(msg, &built);
    // Takes ownership at once, so that each return below frees the command set.
    std::unique_ptr<DcmDataset> command(built);
    // Moves the elements into the command and leaves the caller's statusDetail empty. The next one
    // is always at index 0, since removal shifts the rest down. An element that the command
    // refuses belongs to nobody by then and is deleted here.
    if (cond == DIMSE_Normal && statusDetail != nullptr) {
        while (statusDetail->getElementCount() > 0) {
            DcmElement* element = statusDetail->remove(Uint32(0));
            if (element == nullptr)
                break;
            if (command->insert(element, true) != DC_Normal)
                delete element;
        }
    }
    // Declared at this level because data may point into it and is still needed by the second
    // send.
    std::unique_ptr<DcmFileFormat> file;
    DcmDataset* data = nullptr;
    const bool withData = DIMSE_announcesDataSet(msg);
    if (cond == DIMSE_Normal && withData)
        cond = findDataToSend(assoc, dataObject, dataFileName, syntax, file, &data);
    if (cond == DIMSE_Normal) {
        if (dimseDebug()) {
            std::cout << "DIMSE Command To Send:" << std::endl;
            command->print(std::cout, true, 0);
        }
        // DICOM prescribes implicit little endian for command sets, whatever syntax the context
        // was given; the negotiated one is for the data set. Without a callback here, the reported
        // progress counts data set bytes only.
        cond = sendDcmDataset(assoc, command.get(), presentationContextID, TS_LittleEndianImplicit, false, nullptr,
                              nullptr);
    }
    if (cond == DIMSE_Normal && withData)
        cond = sendDcmDataset(assoc, data, presentationContextID, syntax, true, callback, callbackContext);
    if (cond != DIMSE_Normal)
        return pushTableText(cond);
    return DIMSE_Normal;
}

// With no file name to fall back on, a message that announces a data set fails with
// DIMSE_SendFailed when dataObject is null.
ConditionCode DIMSE_sendMessageObject(ASC_AssociationHandle* assoc, Uint8 presentationContextID,
                                      DIMSE_MessageRecord* msg, DcmDataset* statusDetail, DcmDataset* dataObject,
                                      DIMSE_ProgressFn callback, void* callbackContext)
{
    return DIMSE_sendMessage(assoc, presentationContextID, msg, statusDetail, dataObject, nullptr, callback,
                             callbackContext);
}

// Collects the PDVs of one command set, parses them as they come and fills msg from the result. A
// data set that the command announces is left unread for the caller to receive or drain.
ConditionCode DIMSE_receiveCommand(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout,
                                   Uint8* presentationContextID, DIMSE_MessageRecord* msg,
                                   DcmDataset** statusDetail)
{
    // Cleared before the first check, so that the caller finds null after any failure.
    if (statusDetail != nullptr)
        *statusDetail = nullptr;
    if (dimseDebug())
        std::cout << "DIMSE receiveCommand" << std::endl;
    if (msg == nullptr || presentationContextID == nullptr)
        return PushCondition(DIMSE_NullKey, DIMSE_NullKey_Text);
    if (!DIMSE_haveDataDictionary())
        return PushCondition(DIMSE_ParseFailed, "DIMSE_receiveCommand: missing data dictionary");
    if (!canReceive(assoc))
        return pushTableText(DIMSE_IllegalAssociation);
    std::unique_ptr<DcmDataset> command(new (std::nothrow) DcmDataset);
    if (command == nullptr)
        return PushCondition(DIMSE_MallocFailed, "DIMSE: receiveCommand: Cannot allocate DcmDataset");
    FragmentJoiner joiner;
    DcmMemoryStream stream(DCM_ReadMode);
    if (stream.getCondition() != DC_Normal)
        return PushCondition(DIMSE_ParseFailed, "DIMSE: receiveCommand: Failed to initialize cmdBuf(DCM_ReadMode)");
    command->beginTransfer();

    Uint8 id = 0;
    Uint32 pdvCount = 0;
    Uint32 bytes = 0;
    bool dataInCommand = false;
    for (bool last = false; !last;) {
        // Has to come before the next PDV is fetched: the bytes attached last are only valid up to
        // this call.
        stream.compactBuffers();
        DUL_PdvRecord pdv;
        const ConditionCode cond = nextFragment(assoc, blockMode, timeout, pdvCount == 0, &pdv);
        // A broken read becomes a failed receive. Other codes, such as DIMSE_NoDataAvailable or
        // the peer's release, pass through unchanged for the caller to act on.
        if (cond == DIMSE_ReadPDVFailed)
            return pushTableText(DIMSE_ReceiveFailed);
        if (cond != DIMSE_Normal)
            return cond;
        if (pdvCount == 0) {
            id = pdv.presentationContextID;
        } else if (pdv.presentationContextID != id) {
            PushCondition(DIMSE_InvalidPresentationContextID, "DIMSE: Different PIDs inside Command Set: %d != %d",
                          id, pdv.presentationContextID);
            return DIMSE_ReceiveFailed;
        }
        ++pdvCount;
        // Data where the command should be: not parsed as a command.
        if (pdv.pdvType == DUL_PdvData) {
            dataInCommand = true;
            break;
        }
        // bytes never exceeds the limit, so the subtraction cannot wrap round, whereas bytes plus
        // a huge fragment length could. With a limit of 100 and 90 bytes taken, 10 more pass and
        // 11 are refused.
        if (pdv.fragmentLength > DIMSE_MAX_COMMAND_SET_LENGTH - bytes)
            return PushCondition(DIMSE_ReceiveFailed, "DIMSE: receiveCommand: command set longer than %lu bytes",
                                 static_cast<unsigned long>(DIMSE_MAX_COMMAND_SET_LENGTH));
        Uint32 odd = 0;
        if (!joiner.attach(stream, pdv, &odd))
            return PushCondition(DIMSE_ReceiveFailed, "DIMSE: Odd Fragment Length: %lu", static_cast<unsigned long>(odd));
        last = pdv.lastPDV != 0;
        const DcmCondition read = command->read(stream, TS_LittleEndianImplicit, GL_Without, MAX_READ_LENGTH);
        // Wanting more bytes is normal between fragments, but after the last one it means that the
        // command set was cut short.
        if ((read != DC_Normal && read != DC_StreamMustBeProcessedByClient) || (last && read != DC_Normal))
            return PushCondition(DIMSE_ReceiveFailed, "DIMSE: receiveCommand: cmdSet->read() Failed (%s)",
                                 dcmConditionText(read));
        bytes += pdv.fragmentLength;
    }
    command->endTransfer();
    if (dimseDebug())
        std::cout << "DIMSE receiveCommand: " << pdvCount << " pdv's (" << bytes << " bytes), presID="
                  << static_cast<int>(id) << std::endl;

    DcmTransferSyntaxId syntax = TS_Unknown;
    // Checked before a misplaced data PDV is reported, so an invalid context is the error returned
    // when both apply. The syntax itself is not used, as the command has already been read.
    ConditionCode cond = DIMSE_contextTransferSyntax(assoc, id, &syntax);
    if (cond != DIMSE_Normal)
        return cond;
    if (dataInCommand) {
        PushCondition(DIMSE_UnexpectedPDVType, "DIMSE: Command PDV Expected");
        return DIMSE_ReceiveFailed;
    }
    if (dimseDebug()) {
        std::cout << "DIMSE Command Received:" << std::endl;
        command->print(std::cout, true, 0);
    }
    cond = DIMSE_parseCmdObject(msg, command.get());
    if (cond == DIMSE_Normal)
        cond = DIMSE_validateMessage(assoc, msg);
    // Parsing deletes the elements it takes, so what is left becomes the status detail, owned by
    // the caller from here on. The context ID is handed out even when parsing or validation
    // failed.
    if (cond == DIMSE_Normal && statusDetail != nullptr && objectHasElements(command.get()))
        *statusDetail = command.release();
    *presentationContextID = id;
    if (cond != DIMSE_Normal)
        return pushTableText(cond);
    return DIMSE_Normal;
}

// Receives one data set into *dataObject or, when that is null, into a new one that the caller
// owns after success. A data set passed in is filled in place and may hold part of the message
// after a failure; a new one is then freed and *dataObject stays null.
ConditionCode DIMSE_receiveDataSetInMemory(ASC_AssociationHandle* assoc, DIMSE_WaitMode blockMode, int timeout,
                                           Uint8* presentationContextID, DcmDataset** dataObject,
                                           DIMSE_ProgressFn callback, void* callbackContext)
{
    if (dataObject == nullptr)
        return PushCondition(DIMSE_NullKey, "DIMSE_receiveDataSetInMemory: dataObject==NULL");
    if (!DIMSE_haveDataDictionary())
        return PushCondition(DIMSE_ParseFailed, "DIMSE_receiveDataSetInMemory: missing data dictionary");
    if (!canReceive(assoc) || presentationContextID == nullptr)
        return pushTableText(DIMSE_IllegalAssociation);
    std::unique_ptr<DcmDataset> made;
    DcmDataset* target = *dataObject;
    if (target == nullptr) {
        made.reset(new (std::nothrow) DcmDataset);
        if (made == nullptr) {
            // The data set is still read to its end when there is no memory for it, so that the
            // next receive does not start in the middle of it.
            const ConditionCode drained = DIMSE_drainDataSet(assoc, blockMode, timeout, nullptr, nullptr);
            if (drained != DIMSE_Normal)
                return drained;
            return PushCondition(DIMSE_OutOfResources, "DIMSE_receiveDataSetInMemory: Cannot create DcmDataset");
        }
        target = made.get();
    }
    FragmentJoiner joiner;
    DcmMemoryStream stream(DCM_ReadMode);
    if (stream.getCondition() != DC_Normal)
        return PushCondition(DIMSE_ParseFailed, "DIMSE_receiveDataSetInMemory: Failed to initialize dataBuf");
    target->beginTransfer();

    ConditionCode cond = DIMSE_Normal;
    Uint8 id = 0;
    DcmTransferSyntaxId syntax = TS_Unknown;
    Uint32 pdvCount = 0;
    unsigned long total = 0;
    for (bool last = false; !last;) {
        stream.compactBuffers();
        DUL_PdvRecord pdv;
        cond = nextFragment(assoc, blockMode, timeout, pdvCount == 0, &pdv);
        if (cond != DIMSE_Normal)
            break;
        // Compared with DUL_PdvCommand before the context is looked up, so a stray command is
        // reported as such whatever context it came in.
        if (pdv.pdvType == DUL_PdvCommand) {
            cond = DIMSE_UnexpectedPDVType;
            break;
        }
        // The syntax has to be known before the first bytes are parsed, and it holds for the whole
        // data set, which is why later fragments must carry the same context ID.
        if (pdvCount == 0) {
            id = pdv.presentationContextID;
            cond = DIMSE_contextTransferSyntax(assoc, id, &syntax);
            if (cond != DIMSE_Normal)
                break;
        } else if (pdv.presentationContextID != id) {
            PushCondition(DIMSE_InvalidPresentationContextID, "DIMSE: Different PIDs inside Data Set: %d != %d", id,
                          pdv.presentationContextID);
            cond = DIMSE_ReceiveFailed;
            break;
        }
        // total stays within the limit, so the subtraction cannot wrap round. The test comes
        // before the fragment is attached, so an oversized one is not parsed at all.
        if (pdv.fragmentLength > DIMSE_MAX_DATASET_IN_MEMORY_LENGTH - total) {
            PushCondition(DIMSE_ReceiveFailed, "DIMSE_receiveDataSetInMemory: data set longer than %lu bytes",
                          static_cast<unsigned long>(DIMSE_MAX_DATASET_IN_MEMORY_LENGTH));
            cond = DIMSE_ReceiveFailed;
            break;
        }
        Uint32 odd = 0;
        if (!joiner.attach(stream, pdv, &odd)) {
            PushCondition(DIMSE_ReceiveFailed, "DIMSE: Odd Fragment Length: %lu", static_cast<unsigned long>(odd));
            cond = DIMSE_ReceiveFailed;
            break;
        }
        last = pdv.lastPDV != 0;
        const DcmCondition read = target->read(stream, syntax, GL_NoChange, MAX_READ_LENGTH);
        // After the last fragment only DC_Normal will do; a stream that still wants bytes means an
        // incomplete data set.
        if ((read != DC_Normal && read != DC_StreamMustBeProcessedByClient) || (last && read != DC_Normal)) {
            DIMSE_printWarning(assoc, "DIMSE_receiveDataSetInMemory: dset->read() Failed (%s)",
                               dcmConditionText(read));
            cond = DIMSE_ReceiveFailed;
            break;
        }
        total += pdv.fragmentLength;
        ++pdvCount;
        if (dimseDebug())
            std::cout << "DIMSE receiveFileData: " << pdv.fragmentLength << " bytes read (last: "
                      << (last ? "YES" : "NO") << ")" << std::endl;
        if (callback != nullptr)
            callback(callbackContext, total);
    }
    // Failures inside the loop break out instead of returning, so that endTransfer is also called
    // on a data set that belongs to the caller.
    target->endTransfer();
    if (cond != DIMSE_Normal)
        return pushTableText(cond);
    *presentationContextID = id;
    // Released only now that nothing can fail any more; until then made frees the new data set on
    // each way out.
    if (made != nullptr)
        *dataObject = made.release();
    return DIMSE_Normal;
}
