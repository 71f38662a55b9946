#include "apps/spoolrun/SpoolerPrintFile.h"

#include <ctime>
#include <memory>
#include <new>
#include <ostream>

#include "apps/spoolrun/SpoolerLog.h"
#include "apps/spoolrun/SpoolerSettings.h"
#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "imaging/DiImageHandle.h"
#include "network/NetCondition.h"
#include "print/GLYXDatasetAccess.h"
#include "print/GLYXPrintContext.h"
#include "print/GLYXPrintMessageHandler.h"
#include "print/GLYXStoredPrintObject.h"

namespace {

const char* const communicationFailed = "spooler: printer communication failed, unable to ";

std::ostream& log()
{
    return *spoolerSettings.logStream;
}

// Loads the file into the stored print object; reports a file that cannot
// be loaded or is no Stored Print object.
DcmCondition loadStoredPrint(const char* fileName, GLYXPrintContext& context)
{
    const std::string name = spoolerLogText(fileName);
    DcmFileFormat* file = nullptr;
    DcmCondition result = loadDicomFile(fileName, file);
    std::unique_ptr<DcmFileFormat> owned(file);
    if (result != DC_Normal)
        log() << "spooler: unable to load file '" << name << "': " << glyxLoadFailureText(fileName, file, result)
              << std::endl;
    // Why the data set is refused: the first rule it breaks.  A file that
    // could not be loaded has said why already.
    std::string reason;
    if (result == DC_Normal) {
        DcmDataset* dataset = owned->getDataset();
        GLYXStoredPrintObject* object = context.storedPrint();
        result = dataset != nullptr && object != nullptr ? object->loadFromDataset(*dataset) : DC_IllegalCall;
        if (dataset == nullptr)
            reason = "the file holds no data set";
        else if (object != nullptr)
            reason = object->loadReason().text();
        if (result != DC_Normal && reason.empty())
            reason = dcmConditionText(result);
    }
    if (result != DC_Normal)
        log() << "spooler: file '" << name << "' is not a valid Stored Print object" << std::endl;
    if (result != DC_Normal && !reason.empty())
        log() << "spooler: reason: " << spoolerLogText(reason.c_str()) << std::endl;
    // The stored print object keeps copies of all it needs.
    return result;
}

// Looks the image of the index-th box up in the image index (released
// right after) and sets the box with it.
DcmCondition printImageBox(GLYXPrintMessageHandler& handler, GLYXPrintContext& context,
                           GLYXStoredPrintObject& object, Uint32 index)
{
    const char* study = nullptr;
    const char* series = nullptr;
    const char* instance = nullptr;
    if (object.getImageBoxes().referencedImageUIDs(index, study, series, instance) != DC_Normal ||
        study == nullptr || series == nullptr || instance == nullptr)
        return DC_IllegalCall;
    const char* found = context.fileNameOfInstance(study, series, instance);
    const std::string imageFile = found != nullptr ? found : "";
    context.releaseIndex();
    if (imageFile.empty()) {
        log() << "spooler: unable to locate image file in database." << std::endl;
        return DC_IllegalCall;
    }
    std::unique_ptr<DiImageHandle> image(new (std::nothrow) DiImageHandle(imageFile.c_str(), DiFlagNone, 0, 0));
    if (!image || image->status() != DiStatusOk) {
        log() << "spooler: unable to load image file '" << spoolerLogText(imageFile.c_str()) << "'" << std::endl;
        return DC_IllegalCall;
    }
    const DcmCondition result = object.nSetImageBox(handler, index, image.get());
    if (result != DC_Normal)
        log() << communicationFailed << "transmit basic grayscale image box." << std::endl;
    return result;
}

// The film from the printer's settings to the deletion of what was
// created; each step only while everything before it went well.
DcmCondition printFilm(GLYXPrintMessageHandler& handler, GLYXPrintContext& context, GLYXStoredPrintObject& object)
{
    const SpoolerSettings& s = spoolerSettings;
    DcmCondition result = object.nGetPrinter(handler);
    if (result != DC_Normal)
        log() << communicationFailed << "request printer settings." << std::endl;
    if (result == DC_Normal) {
        result = object.nCreatePresentationLUT(handler, s.targetLUTMatchRequired, s.targetPrefersSCPRendering,
                                               s.targetSupports12Bit);
        if (result != DC_Normal)
            log() << communicationFailed << "create presentation LUT." << std::endl;
    }
    if (result == DC_Normal) {
        result = context.startFilmSession(handler, s.targetLUTInFilmSession);
        if (result != DC_Normal)
            log() << communicationFailed << "create basic film session." << std::endl;
    }
    if (result == DC_Normal) {
        result = object.nCreateFilmBox(handler, s.targetLUTInFilmSession);
        if (result != DC_Normal)
            log() << communicationFailed << "create basic film box." << std::endl;
    }
    const Uint32 images = object.getNumberOfImages();
    for (Uint32 i = 0; i < images; ++i) {
        // A film that failed once is not continued: the boxes after it
        // would only print an incomplete film.
        if (result != DC_Normal) {
            result = DC_IllegalCall;
            continue;
        }
        result = printImageBox(handler, context, object, i);
    }
    const Uint32 annotations = object.getNumberOfAnnotations();
    for (Uint32 j = 0; j < annotations && result == DC_Normal; ++j) {
        result = object.nSetAnnotationBox(handler, j);
        if (result != DC_Normal)
            log() << communicationFailed << "transmit basic annotation box." << std::endl;
    }
    if (!s.noPrint && result == DC_Normal) {
        result = object.nActionPrint(handler);
        if (result != DC_Normal)
            log() << communicationFailed << "print." << std::endl;
    }
    if (result == DC_Normal) {
        result = object.nDeletePrintObjects(handler);
        if (result != DC_Normal)
            log() << communicationFailed << "delete print objects." << std::endl;
    }
    return result;
}

} // namespace

DcmCondition sendStoredPrintToPrinter(const char* fileName, GLYXPrintContext& context)
{
    if (fileName == nullptr)
        return DC_IllegalCall;
    SpoolerSettings& s = spoolerSettings;
    s.storedPrintAttempted = true;
    // The condition stack printed for this file holds this file's
    // conditions only, not those of every earlier failure of the run.
    DropConditions(true);
    if (s.verbose)
        log() << std::endl << logTimeLine() << "processing " << spoolerLogText(fileName) << std::endl;

    DcmCondition result = loadStoredPrint(fileName, context);
    if (result != DC_Normal)
        return result;
    GLYXStoredPrintObject& object = *context.storedPrint();

    GLYXPrintMessageHandler handler;
    if (s.dumpMessages)
        handler.setDumpStream(s.logStream);
    if (s.targetTimeout > 0) {
        handler.setNetworkTimeout(s.targetTimeout);
        handler.setResponseTimeout(s.targetTimeout);
        handler.setExchangeTimeout(s.targetTimeout);
    }
    const ConditionCode negotiated = handler.negotiateAssociation(
        context.ownAETitle(), s.targetAETitle, s.targetHostname, s.targetPort, s.targetMaxPDU,
        s.targetSupportsPresentationLUT, s.targetSupportsAnnotation, s.targetImplicitOnly, s.verbose);
    if (!conditionSucceeded(negotiated)) {
        log() << "spooler: connection setup with printer failed." << std::endl;
        PrintConditions();
        return DC_IllegalCall;
    }

    result = printFilm(handler, context, object);
    // Why a printer step failed (a time-out, an abort, an answer out of step
    // with the request) follows its message; the release, should it fail
    // too, shows only its own conditions.
    if (result != DC_Normal && ConditionCount() > 0) {
        PrintConditions(log());
        DropConditions(true);
    }

    // Whatever became of the film, the association ends here: released,
    // or dropped by the network when even the release fails.
    if (!conditionSucceeded(handler.closeAssociation())) {
        log() << "spooler: release of connection to printer failed." << std::endl;
        PrintConditions();
        if (result == DC_Normal)
            result = DC_IllegalCall;
    }
    return result;
}
