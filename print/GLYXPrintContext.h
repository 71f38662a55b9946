#ifndef PRINT_GLYXPRINTCONTEXT_H
#define PRINT_GLYXPRINTCONTEXT_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"
#include "print/GLYXConfigAccess.h"
#include "print/GLYXImageIndex.h"

class DcmDataset;
class DiDisplayFunctionBase;
class GLYXPresentationStateObject;
class GLYXPrintMessageHandler;
class GLYXStoredPrintObject;

// The print library's one object for a whole spooler run: the parsed
// configuration with its typed questions, the stored print object that
// every Stored Print file is loaded into, the presentation state with the
// display functions of the monitor, the selected printer, the film session
// settings sent with the next film, and the look-up of objects in the image
// database index.  At its end it stamps the index file when the run read it.
class GLYXPrintContext : public GLYXConfigAccess
{
public:
    // Reads and parses the configuration file; builds the display functions
    // from the monitor's DISPLAY file (unless HIGHRESOLUTIONGRAPHICS is
    // set), the stored print object with the configured illumination and
    // reflected ambient light, and the presentation state; the first printer
    // target of the configuration becomes the printer.
    explicit GLYXPrintContext(const char* configFileName);
    ~GLYXPrintContext() override;

    // The object every Stored Print file is loaded into; null only when it
    // could not be made.
    GLYXStoredPrintObject* storedPrint() { return storedPrintObject; }
    GLYXPresentationStateObject* presentationState() { return presentationStateObject; }
    // The standard grayscale display function (0) and the CIELAB one (1),
    // each null unless its DISPLAY file gave a valid curve.
    DiDisplayFunctionBase* displayFunction(int which) const;

    // DC_IllegalCall for no identifier or a target without HOSTNAME (of
    // whatever type); otherwise the target becomes the printer.  The
    // identifier is upper-cased (a-z) first, as the section names are.
    DcmCondition selectPrinter(const char* targetID);
    // The printer's identifier; "" when none was chosen.
    const char* selectedPrinter() const { return currentPrinter.c_str(); }
    bool printerCanAnnotate() const { return canAnnotate; }

    // The film session settings; a null text clears one, 0 copies clears
    // the number.  A setting that is not set is not sent, so the printer
    // applies its own default.
    DcmCondition setMediumType(const char* value);
    DcmCondition setFilmDestination(const char* value);
    DcmCondition setSessionLabel(const char* value);
    DcmCondition setPrintPriority(const char* value);
    DcmCondition setOwnerID(const char* value);
    DcmCondition setNumberOfCopies(Uint32 value);
    void resetFilmSessionSettings();
    const FndString& mediumType() const { return medium; }
    const FndString& filmDestination() const { return destination; }
    const FndString& sessionLabel() const { return label; }
    const FndString& printPriority() const { return priority; }
    const FndString& ownerID() const { return owner; }
    Uint32 numberOfCopies() const { return copies; }

    // The film session's attributes, one element per setting that is set,
    // put into dataset.
    DcmCondition addFilmSessionAttributes(DcmDataset& dataset);
    // Creates the film session on the printer with these attributes
    // (through the stored print object); nothing is sent when they cannot
    // be built.
    DcmCondition startFilmSession(GLYXPrintMessageHandler& handler, bool lutInFilmSession);

    // A non-null stream takes the print library's messages from now on; the
    // stored print object is handed the stream (a null one it ignores).
    void setLogStream(std::ostream* stream);

    // The file of the object with these UIDs as the image database index
    // lists it, or null when the index cannot be read or does not list it.
    // The index stays open and shared-locked until releaseIndex; the text
    // lives until then.
    const char* fileNameOfInstance(const char* studyUID, const char* seriesUID, const char* instanceUID);
    DcmCondition releaseIndex();
    GLYXImageIndex& imageIndex() { return index; }

private:
    GLYXPrintContext(const GLYXPrintContext&);
    GLYXPrintContext& operator=(const GLYXPrintContext&);

    void createDisplayFunctions();

    GLYXStoredPrintObject* storedPrintObject;
    GLYXPresentationStateObject* presentationStateObject;
    // Handed to the presentation state by address.
    DiDisplayFunctionBase* displayFunctions[2];
    GLYXImageIndex index;
    Uint32 minimumPrintWidth;
    Uint32 minimumPrintHeight;
    Uint32 maximumPrintWidth;
    Uint32 maximumPrintHeight;
    Uint32 previewWidth;
    Uint32 previewHeight;
    FndString currentPrinter;
    bool canAnnotate;
    FndString medium;
    FndString destination;
    FndString label;
    FndString priority;
    FndString owner;
    Uint32 copies;
};

#endif
