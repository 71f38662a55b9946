/*
 * Translates between well-known DICOM UIDs and their printable names, lists the image storage
 * classes, and generates new UIDs. Both look-ups walk the same constant table from the top and
 * hand out pointers into it. Generation builds the text in the caller's buffer piece by piece: a
 * root, then numbers for host, process, time and a running counter. Each piece goes through one
 * bounded append, which keeps the text terminated and within 64 characters after every step. The
 * counter is the only state that changes between calls.
 */
#include "datamodel/DcmUid.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/PlatformHost.h"
#include "platform/PlatformProcess.h"

// The names for transfer syntaxes are not all those of the DcmTransferSyntax table: this one has
// "JPEGBaseline" where that one has "JPEG Baseline". A name found here should therefore be turned
// into its UID before a DcmTransferSyntax is made from it. New pairs go before the null pair,
// which has to stay last because the look-ups leave out exactly the final entry.
const DcmUidName dcmUidNameTable[] = {
    {"1.2.840.10008.3.1.1.1", "StandardApplicationContext"},
    {"1.2.840.10008.1.2", "LittleEndianImplicit"},
    {"1.2.840.10008.1.2.1", "LittleEndianExplicit"},
    {"1.2.840.10008.1.2.2", "BigEndianExplicit"},
    {"1.2.840.10008.1.2.4.50", "JPEGBaseline"},
    {"1.2.840.10008.1.2.4.51", "JPEGExtended:Process2+4"},
    {"1.2.840.10008.1.2.4.52", "JPEGExtended:Process3+5"},
    {"1.2.840.10008.1.2.4.53", "JPEGSpectralSelection:Non-hierarchical:Process6+8"},
    {"1.2.840.10008.1.2.4.54", "JPEGSpectralSelection:Non-hierarchical:Process7+9"},
    {"1.2.840.10008.1.2.4.55", "JPEGFullProgression:Non-hierarchical:Process10+12"},
    {"1.2.840.10008.1.2.4.56", "JPEGFullProgression:Non-hierarchical:Process11+13"},
    {"1.2.840.10008.1.2.4.57", "JPEGLossless:Non-hierarchical:Process14"},
    {"1.2.840.10008.1.2.4.58", "JPEGLossless:Non-hierarchical:Process15"},
    {"1.2.840.10008.1.2.4.59", "JPEGExtended:Hierarchical:Process16+18"},
    {"1.2.840.10008.1.2.4.60", "JPEGExtended:Hierarchical:Process17+19"},
    {"1.2.840.10008.1.2.4.61", "JPEGSpectralSelection:Hierarchical:Process20+22"},
    {"1.2.840.10008.1.2.4.62", "JPEGSpectralSelection:Hierarchical:Process21+23"},
    {"1.2.840.10008.1.2.4.63", "JPEGFullProgression:Hierarchical:Process24+26"},
    {"1.2.840.10008.1.2.4.64", "JPEGFullProgression:Hierarchical:Process25+27"},
    {"1.2.840.10008.1.2.4.65", "JPEGLossless:Hierarchical:Process28"},
    {"1.2.840.10008.1.2.4.66", "JPEGLossless:Hierarchical:Process29"},
    {"1.2.840.10008.1.2.4.70", "JPEGLossless:Non-hierarchical-1stOrderPrediction"},
    {"1.2.840.10008.1.2.5", "RLELossless"},
    {"1.2.840.10008.5.1.4.1.1.2", "CTImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.1", "ComputedRadiographyImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.1.3", "DigitalIntraOralXRayImageStorageForPresentation"},
    {"1.2.840.10008.5.1.4.1.1.1.3.1", "DigitalIntraOralXRayImageStorageForProcessing"},
    {"1.2.840.10008.5.1.4.1.1.1.2", "DigitalMammographyXRayImageStorageForPresentation"},
    {"1.2.840.10008.5.1.4.1.1.1.2.1", "DigitalMammographyXRayImageStorageForProcessing"},
    {"1.2.840.10008.5.1.4.1.1.1.1", "DigitalXRayImageStorageForPresentation"},
    {"1.2.840.10008.5.1.4.1.1.1.1.1", "DigitalXRayImageStorageForProcessing"},
    {"1.2.840.10008.5.1.1.30", "HardcopyColorImageStorage"},
    {"1.2.840.10008.5.1.1.29", "HardcopyGrayscaleImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.4", "MRImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.20", "NuclearMedicineImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.129", "PETCurveStorage"},
    {"1.2.840.10008.5.1.4.1.1.128", "PETImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.5", "RETIRED_NuclearMedicineImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.6", "RETIRED_UltrasoundImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.3", "RETIRED_UltrasoundMultiframeImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.12.3", "RETIRED_XRayAngiographicBiPlaneImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.4", "RTBeamsTreatmentRecordStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.6", "RTBrachyTreatmentRecordStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.2", "RTDoseStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.1", "RTImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.5", "RTPlanStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.3", "RTStructureSetStorage"},
    {"1.2.840.10008.5.1.4.1.1.481.7", "RTTreatmentSummaryRecordStorage"},
    {"1.2.840.10008.5.1.4.1.1.7", "SecondaryCaptureImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.9", "StandaloneCurveStorage"},
    {"1.2.840.10008.5.1.4.1.1.10", "StandaloneModalityLUTStorage"},
    {"1.2.840.10008.5.1.4.1.1.8", "StandaloneOverlayStorage"},
    {"1.2.840.10008.5.1.4.1.1.11", "StandaloneVOILUTStorage"},
    {"1.2.840.10008.5.1.1.27", "StoredPrintStorage"},
    {"1.2.840.10008.5.1.4.1.1.6.1", "UltrasoundImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.3.1", "UltrasoundMultiframeImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.77.1.1", "VLEndoscopicImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.77.1.2", "VLMicroscopicImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.77.1.4", "VLPhotographicImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.77.1.3", "VLSlideCoordinatesMicroscopicImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.12.1", "XRayAngiographicImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.12.2", "XRayFluoroscopyImageStorage"},
    {"1.2.840.10008.5.1.4.31", "FINDModalityWorklistInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.1.1", "FINDPatientRootQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.3.1", "FINDPatientStudyOnlyQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.2.1", "FINDStudyRootQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.1.3", "GETPatientRootQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.3.3", "GETPatientStudyOnlyQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.2.3", "GETStudyRootQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.1.2", "MOVEPatientRootQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.3.2", "MOVEPatientStudyOnlyQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.4.1.2.2.2", "MOVEStudyRootQueryRetrieveInformationModel"},
    {"1.2.840.10008.5.1.1.15", "BasicAnnotationBoxSOPClass"},
    {"1.2.840.10008.5.1.1.4.1", "BasicColorImageBoxSOPClass"},
    {"1.2.840.10008.5.1.1.18", "BasicColorPrintManagementMetaSOPClass"},
    {"1.2.840.10008.5.1.1.2", "BasicFilmBoxSOPClass"},
    {"1.2.840.10008.5.1.1.1", "BasicFilmSessionSOPClass"},
    {"1.2.840.10008.5.1.1.4", "BasicGrayscaleImageBoxSOPClass"},
    {"1.2.840.10008.5.1.1.9", "BasicGrayscalePrintManagementMetaSOPClass"},
    {"1.2.840.10008.5.1.1.24.1", "BasicPrintImageOverlayBoxSOPClass"},
    {"1.2.840.10008.5.1.1.24", "ImageOverlayBoxSOPClass"},
    {"1.2.840.10008.5.1.1.23", "PresentationLUTSOPClass"},
    {"1.2.840.10008.5.1.1.14", "PrintJobSOPClass"},
    {"1.2.840.10008.5.1.1.26", "PrintQueueManagementSOPClass"},
    {"1.2.840.10008.5.1.1.25", "PrintQueueSOPInstance"},
    {"1.2.840.10008.5.1.1.16.376", "PrinterConfigurationRetrievalSOPClass"},
    {"1.2.840.10008.5.1.1.17.376", "PrinterConfigurationRetrievalSOPInstance"},
    {"1.2.840.10008.5.1.1.16", "PrinterSOPClass"},
    {"1.2.840.10008.5.1.1.17", "PrinterSOPInstance"},
    {"1.2.840.10008.5.1.1.31", "PullPrintRequestSOPClass"},
    {"1.2.840.10008.5.1.1.32", "PullStoredPrintManagementMetaSOPClass"},
    {"1.2.840.10008.5.1.1.18.1", "RETIRED_ReferencedColorPrintManagementMetaSOPClass"},
    {"1.2.840.10008.5.1.1.9.1", "RETIRED_ReferencedGrayscalePrintManagementMetaSOPClass"},
    {"1.2.840.10008.5.1.1.4.2", "RETIRED_ReferencedImageBoxSOPClass"},
    {"1.2.840.10008.5.1.1.22", "VOILUTBoxSOPClass"},
    {"1.2.840.10008.1.20.2", "StorageCommitmentPullModelSOPClass"},
    {"1.2.840.10008.1.20.2.1", "StorageCommitmentPullModelSOPInstance"},
    {"1.2.840.10008.1.20.1", "StorageCommitmentPushModelSOPClass"},
    {"1.2.840.10008.1.20.1.1", "StorageCommitmentPushModelSOPInstance"},
    {"1.2.840.10008.3.1.2.3.5", "ModalityPerformedProcedureStepNotificationSOPClass"},
    {"1.2.840.10008.3.1.2.3.4", "ModalityPerformedProcedureStepRetrieveSOPClass"},
    {"1.2.840.10008.3.1.2.3.3", "ModalityPerformedProcedureStepSOPClass"},
    {"1.2.840.10008.3.1.2.6.1", "DetachedInterpretationManagementSOPClass"},
    {"1.2.840.10008.3.1.2.1.4", "DetachedPatientManagementMetaSOPClass"},
    {"1.2.840.10008.3.1.2.1.1", "DetachedPatientManagementSOPClass"},
    {"1.2.840.10008.3.1.2.5.4", "DetachedResultsManagementMetaSOPClass"},
    {"1.2.840.10008.3.1.2.5.1", "DetachedResultsManagementSOPClass"},
    {"1.2.840.10008.3.1.2.5.5", "DetachedStudyManagementMetaSOPClass"},
    {"1.2.840.10008.3.1.2.3.1", "DetachedStudyManagementSOPClass"},
    {"1.2.840.10008.3.1.2.2.1", "DetachedVisitManagementSOPClass"},
    {"1.2.840.10008.1.3.10", "BasicDirectoryStorageSOPClass"},
    {"1.2.840.10008.1.9", "BasicStudyContentNotificationSOPClass"},
    {"1.2.840.10008.3.1.2.3.2", "StudyComponentManagementSOPClass"},
    {"1.2.840.10008.1.1", "VerificationSOPClass"},
    {"1.2.840.10008.5.1.4.1.1.11.1", "GrayscaleSoftcopyPresentationStateStorage"},
    {"1.2.840.10008.5.1.4.1.1.77.1", "DRAFT_VLImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.77.2", "DRAFT_VLMultiFrameImageStorage"},
    {"1.2.840.10008.5.1.4.1.1.88.1", "DRAFT_SRTextStorage"},
    {"1.2.840.10008.5.1.4.1.1.88.2", "DRAFT_SRAudioStorage"},
    {"1.2.840.10008.5.1.4.1.1.88.3", "DRAFT_SRDetailStorage"},
    {"1.2.840.10008.5.1.4.1.1.88.4", "DRAFT_SRComprehensiveStorage"},
    {"1.2.840.10008.5.1.4.1.1.9.1", "DRAFT_WaveformStorage"},
    {"1.2.840.10008.5.1.4.1.1.88.11", "BasicTextSR"},
    {"1.2.840.10008.5.1.4.1.1.88.22", "EnhancedSR"},
    {"1.2.840.10008.5.1.4.1.1.88.33", "ComprehensiveSR"},
    {"1.2.840.10008.5.1.4.1.1.9.1.1", "TwelveLeadECGWaveformStorage"},
    {"1.2.840.10008.5.1.4.1.1.9.1.2", "GeneralECGWaveformStorage"},
    {"1.2.840.10008.5.1.4.1.1.9.1.3", "AmbulatoryECGWaveformStorage"},
    {"1.2.840.10008.5.1.4.1.1.9.2.1", "HemodynamicWaveformStorage"},
    {"1.2.840.10008.5.1.4.1.1.9.3.1", "CardiacElectrophysiologyWaveformStorage"},
    {"1.2.840.10008.5.1.4.1.1.9.4.1", "BasicVoiceAudioWaveformStorage"},
    {nullptr, nullptr},
};

// A namespace-scope const is local to its file by default; the extern declarations in the header
// are what make this count and the tables visible to other files. The count follows the table by
// itself when pairs are added.
const Uint32 dcmUidNameTableCount = sizeof(dcmUidNameTable) / sizeof(dcmUidNameTable[0]);

// Unlike the name table, this list has no null entry at its end, so a loop over it has to stop at
// numberOfImageStorageSOPClassUIDs. The entries are separate string literals from those in the
// name table, so compare them by content and not by pointer. Each UID here also has a pair in the
// name table; a new class needs an entry in both places to be listed and have a printable name.
const char* const imageStorageSOPClassUIDs[] = {
    "1.2.840.10008.5.1.4.1.1.2",      "1.2.840.10008.5.1.4.1.1.1",      "1.2.840.10008.5.1.4.1.1.1.3",
    "1.2.840.10008.5.1.4.1.1.1.3.1",  "1.2.840.10008.5.1.4.1.1.1.2",    "1.2.840.10008.5.1.4.1.1.1.2.1",
    "1.2.840.10008.5.1.4.1.1.1.1",    "1.2.840.10008.5.1.4.1.1.1.1.1",  "1.2.840.10008.5.1.1.30",
    "1.2.840.10008.5.1.1.29",         "1.2.840.10008.5.1.4.1.1.4",      "1.2.840.10008.5.1.4.1.1.20",
    "1.2.840.10008.5.1.4.1.1.129",    "1.2.840.10008.5.1.4.1.1.128",    "1.2.840.10008.5.1.4.1.1.5",
    "1.2.840.10008.5.1.4.1.1.6",      "1.2.840.10008.5.1.4.1.1.3",      "1.2.840.10008.5.1.4.1.1.12.3",
    "1.2.840.10008.5.1.4.1.1.481.1",  "1.2.840.10008.5.1.4.1.1.7",      "1.2.840.10008.5.1.4.1.1.6.1",
    "1.2.840.10008.5.1.4.1.1.3.1",    "1.2.840.10008.5.1.4.1.1.77.1.1", "1.2.840.10008.5.1.4.1.1.77.1.2",
    "1.2.840.10008.5.1.4.1.1.77.1.4", "1.2.840.10008.5.1.4.1.1.77.1.3", "1.2.840.10008.5.1.4.1.1.12.1",
    "1.2.840.10008.5.1.4.1.1.12.2",   "1.2.840.10008.5.1.4.1.1.77.1",   "1.2.840.10008.5.1.4.1.1.77.2",
};

// Ten lines of three UIDs give 30.
const Uint32 numberOfImageStorageSOPClassUIDs =
    sizeof(imageStorageSOPClassUIDs) / sizeof(imageStorageSOPClassUIDs[0]);

// The comparison covers the whole string, so a UID that merely begins with a known one is not
// found: "1.2.840.10008.1.2.4" gives null although longer UIDs starting that way are in the table.
// The result points to a string literal, which stays valid for the whole run and must not be freed
// or changed.
const char* dcmFindNameOfUID(const char* uid)
{
    if (uid == nullptr)
        return nullptr;
    // Stopping one entry early keeps the null pair away from strcmp, which must not be given a
    // null pointer. Writing i + 1 < count rather than i < count - 1 also avoids unsigned
    // wrap-around for a count of 0.
    for (Uint32 i = 0; i + 1 < dcmUidNameTableCount; ++i)
        if (std::strcmp(dcmUidNameTable[i].uid, uid) == 0)
            return dcmUidNameTable[i].name;
    return nullptr;
}

// The reverse of dcmFindNameOfUID, with the same ownership of the result. Names must match
// exactly, including case and punctuation: "CTImageStorage" gives "1.2.840.10008.5.1.4.1.1.2", but
// "ctimagestorage" gives null.
const char* dcmFindUIDOfName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The last entry is left out here for the same reason as in dcmFindNameOfUID.
    for (Uint32 i = 0; i + 1 < dcmUidNameTableCount; ++i)
        if (std::strcmp(dcmUidNameTable[i].name, name) == 0)
            return dcmUidNameTable[i].uid;
    return nullptr;
}

namespace {

// 65 - 1 = 64, the longest text that still leaves room for the terminator.
const size_t MaxUidLength = DCM_UID_BUFFER_SIZE - 1;

// Counts the UIDs generated by this process, so that two of one second differ.
long uidCounter = 1;

// Appends as much of text as fits into 64 characters, then drops trailing
// dots: a component cut to nothing leaves no empty component behind.
void appendBounded(char* out, const char* text)
{
    // Expects out to be terminated and to hold at most 64 characters; with more, the unsigned
    // subtraction for the room would wrap to a huge number. The generator meets this by starting
    // from an empty string and growing it only through this function.
    size_t length = std::strlen(out);
    const size_t room = MaxUidLength - length;
    const size_t n = std::strlen(text);
    // With 60 characters already in out, ".12345" has room for 4 and is cut to ".123". With 63
    // there is room for the dot alone, which the loop below removes again, and with 64 nothing is
    // copied.
    const size_t copied = n < room ? n : room;
    std::memcpy(out + length, text, copied);
    length += copied;
    out[length] = '\0';
    // This also takes the final dot off a root such as "1.2.3.", so that the next component, which
    // brings its own dot, does not produce "..". The length test keeps the loop from reading
    // before the start of the buffer.
    while (length > 0 && out[length - 1] == '.')
        out[--length] = '\0';
}

// Adds a dot and the decimal digits of the value without its sign, since a UID component may hold
// digits only. The format pads nothing, so no component gets a leading zero, and the value 0
// becomes ".0".
void appendComponent(char* out, long long value)
{
    char text[32];
    // The parameter is wider than 32 bits so that the smallest signed 32-bit number can be
    // negated: -2147483648 becomes ".2147483648". A dot, at most 19 digits and the terminator fit
    // easily into the 32 characters.
    std::snprintf(text, sizeof(text), ".%lld", value < 0 ? -value : value);
    appendBounded(out, text);
}

} // namespace

// The components run from host to counter, and when the text reaches 64 characters it is the last
// ones that are cut. The site root has 21 characters; an address, a process id and a time of ten
// digits each add 11 with their dots, which makes 54 and leaves the counter a dot and nine digits.
// A longer root takes its extra characters from that remainder, so a caller's root has to be short
// enough for the counter to fit.
char* dcmGenerateUniqueIdentifier(char* out, const char* root)
{
    // Without a buffer nothing is generated and the counter does not advance.
    if (out == nullptr)
        return nullptr;
    // The appends find their position with strlen, so the buffer must hold a terminated string
    // before the first one; whatever it contained is discarded. For this reason root must not
    // point into out.
    out[0] = '\0';
    appendBounded(out, root != nullptr ? root : DCM_SITE_UID_ROOT);

    // The address is read as the signed 32-bit number its bytes make in
    // memory, and like every component shown without its sign.
    const std::uint32_t address = platformHostAddress();
    Sint32 signedAddress;
    // Copying the bytes keeps the bit pattern as it is, without a numeric conversion. An address
    // with the value 0xC0A8010A reads as -1062731510 and is appended as ".1062731510".
    std::memcpy(&signedAddress, &address, sizeof(signedAddress));
    appendComponent(out, signedAddress);
    // Separates processes that generate UIDs on the same host within the same second.
    appendComponent(out, platformProcessId());
    // The counter starts again at 1 in each new process, so the time in seconds tells apart two
    // runs that were given the same process id.
    appendComponent(out, static_cast<long long>(std::time(nullptr)));
    // The value is used before it is raised, so the first UID of a process ends in ".1" and the
    // next in ".2", as long as the root leaves room for them.
    appendComponent(out, uidCounter++);
    return out;
}
