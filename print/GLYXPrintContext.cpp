/*
 * Gathers what one print run needs, built once from the configuration: display functions, the
 * stored print object, the presentation state, the chosen printer and the film session settings.
 * The setters just record values; startFilmSession turns those that are set into a data set and
 * passes it to the stored print object, which talks to the printer through the message handler.
 * Objects are made with non-throwing new, so a failed allocation shows up later as a null pointer
 * and not as an exception. Index look-ups go to the index member, whose file is released and
 * stamped when the context ends.
 */
#include "print/GLYXPrintContext.h"

#include <cstdio>
#include <memory>
#include <new>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiGsdfDisplayFunction.h"
#include "print/GLYXDatasetAccess.h"
#include "print/GLYXPresentationStateObject.h"
#include "print/GLYXStoredPrintObject.h"

// The configuration base is built before the members, which is why databaseDirectory() can already
// be asked in the initializer list.
GLYXPrintContext::GLYXPrintContext(const char* configFileName)
    : GLYXConfigAccess(configFileName), storedPrintObject(nullptr), presentationStateObject(nullptr),
      displayFunctions{nullptr, nullptr}, index(databaseDirectory()), minimumPrintWidth(0),
      minimumPrintHeight(0), maximumPrintWidth(0), maximumPrintHeight(0), previewWidth(0), previewHeight(0),
      currentPrinter(), canAnnotate(false), copies(0)
{
    // Runs before the presentation state is made, because that object receives the address of the
    // displayFunctions array and would otherwise start with two null entries.
    createDisplayFunctions();
    minimumPrintWidth = minPrintWidth();
    minimumPrintHeight = minPrintHeight();
    maximumPrintWidth = maxPrintWidth();
    maximumPrintHeight = maxPrintHeight();
    previewWidth = previewSizeX();
    previewHeight = previewSizeY();
    storedPrintObject =
        new (std::nothrow) GLYXStoredPrintObject(printIlluminationDefault(), printReflectionDefault());
    presentationStateObject = new (std::nothrow)
        GLYXPresentationStateObject(displayFunctions, minimumPrintWidth, minimumPrintHeight, maximumPrintWidth,
                                    maximumPrintHeight, previewWidth, previewHeight);
    // The first printer target is the default printer, without the check
    // for a host name that an explicit selection makes.
    const char* first = nthTargetOfType(0, TargetType_printer);
    // With no printer target configured, currentPrinter stays empty and canAnnotate false until
    // selectPrinter succeeds.
    if (first != nullptr) {
        currentPrinter = first;
        canAnnotate = targetCanAnnotate(first);
    }
}

GLYXPrintContext::~GLYXPrintContext()
{
    // The presentation state points into displayFunctions without owning the entries, so it goes
    // first and the functions are deleted here afterwards.
    delete storedPrintObject;
    delete presentationStateObject;
    delete displayFunctions[0];
    delete displayFunctions[1];
    // A run that read the image index leaves its mark on the index file.
    index.releaseIndex();
    index.stampIndexFile();
}

void GLYXPrintContext::createDisplayFunctions()
{
    // A workstation with its own high resolution graphics calibrates
    // itself; and without a DISPLAY file there is nothing to build from.
    const char* displayFile = monitorDisplayFile();
    if (guiFlag("HIGHRESOLUTIONGRAPHICS", false) || displayFile == nullptr || *displayFile == '\0')
        return;
    std::unique_ptr<DiDisplayFunctionBase> gsdf(new (std::nothrow) DiGsdfDisplayFunction(displayFile));
    if (!gsdf || !gsdf->isValid())
        return;
    // The CIELAB function is tried only once the grayscale one is valid, so a filled slot 1
    // implies a filled slot 0.
    displayFunctions[0] = gsdf.release();
    std::unique_ptr<DiDisplayFunctionBase> cielab(new (std::nothrow) DiCielabDisplayFunction(displayFile));
    if (cielab && cielab->isValid())
        displayFunctions[1] = cielab.release();
}

DiDisplayFunctionBase* GLYXPrintContext::displayFunction(int which) const
{
    return which == 0 || which == 1 ? displayFunctions[which] : nullptr;
}

DcmCondition GLYXPrintContext::selectPrinter(const char* targetID)
{
    if (targetID == nullptr)
        return DC_IllegalCall;
    // The configuration's section names are upper-cased as they are read;
    // the name asked for is upper-cased the same way, so that a section
    // written "[laser]" is found as "laser" too.
    FndString name;
    // Only a to z change: 'l' becomes 'l' - 'a' + 'A' = 'L', while digits, underscores and bytes
    // outside ASCII pass as they are, whatever the locale.
    for (const char* p = targetID; *p != '\0'; ++p)
        name += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
    // A refused name returns before anything is assigned, so the earlier printer and its
    // annotation flag stay in force together.
    if (targetHostname(name.c_str()) == nullptr)
        return DC_IllegalCall;
    currentPrinter = name;
    canAnnotate = targetCanAnnotate(name.c_str());
    return DC_Normal;
}

DcmCondition GLYXPrintContext::setMediumType(const char* value)
{
    medium = value;
    return DC_Normal;
}

DcmCondition GLYXPrintContext::setFilmDestination(const char* value)
{
    destination = value;
    return DC_Normal;
}

DcmCondition GLYXPrintContext::setSessionLabel(const char* value)
{
    label = value;
    return DC_Normal;
}

DcmCondition GLYXPrintContext::setPrintPriority(const char* value)
{
    priority = value;
    return DC_Normal;
}

DcmCondition GLYXPrintContext::setOwnerID(const char* value)
{
    owner = value;
    return DC_Normal;
}

DcmCondition GLYXPrintContext::setNumberOfCopies(Uint32 value)
{
    copies = value;
    return DC_Normal;
}

void GLYXPrintContext::resetFilmSessionSettings()
{
    medium = "";
    destination = "";
    label = "";
    priority = "";
    owner = "";
    copies = 0;
}

DcmCondition GLYXPrintContext::addFilmSessionAttributes(DcmDataset& dataset)
{
    // Holds a reference to the member string, not a copy; the table lives no longer than this
    // call.
    struct Setting
    {
        const FndString& value;
        DcmTagId tag;
    };
    const Setting settings[] = {
        {medium, DCM_MediumType},           {destination, DCM_FilmDestination},
        {label, DCM_FilmSessionLabel},      {priority, DCM_PrintPriority},
        {owner, DCM_OwnerID},
    };
    for (const Setting& s : settings) {
        if (s.value.length() == 0)
            continue;
        // The first failure ends the work, and elements put in earlier remain in the data set;
        // startFilmSession then discards the whole set.
        const DcmCondition result = putStringElement(&dataset, s.tag, s.value.c_str());
        if (result != DC_Normal)
            return result;
    }
    if (copies > 0) {
        // The largest 32-bit count, 4294967295, has ten digits, so 16 characters hold it with its
        // terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(copies));
        return putStringElement(&dataset, DCM_NumberOfCopies, text);
    }
    return DC_Normal;
}

DcmCondition GLYXPrintContext::startFilmSession(GLYXPrintMessageHandler& handler, bool lutInFilmSession)
{
    if (storedPrintObject == nullptr)
        return DC_IllegalCall;
    // Owned here for the length of the call, so it is freed on each return, after
    // nCreateFilmSession has finished with it.
    std::unique_ptr<DcmDataset> dataset(new (std::nothrow) DcmDataset());
    if (!dataset)
        return DC_IllegalCall;
    const DcmCondition result = addFilmSessionAttributes(*dataset);
    if (result != DC_Normal)
        return result;
    return storedPrintObject->nCreateFilmSession(handler, *dataset, lutInFilmSession);
}

void GLYXPrintContext::setLogStream(std::ostream* stream)
{
    if (stream != nullptr)
        logstream = stream;
    if (storedPrintObject != nullptr)
        storedPrintObject->setLogStream(stream);
}

const char* GLYXPrintContext::fileNameOfInstance(const char* studyUID, const char* seriesUID,
                                                 const char* instanceUID)
{
    return index.fileNameOfInstance(studyUID, seriesUID, instanceUID);
}

DcmCondition GLYXPrintContext::releaseIndex()
{
    return index.releaseIndex();
}
