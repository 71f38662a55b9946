#ifndef PRINT_GLYXCONFIGACCESS_H
#define PRINT_GLYXCONFIGACCESS_H

#include <iosfwd>

#include "foundation/FndTypes.h"

class GLYXKeywordTree;

// What a network target of the configuration is.  Any other value, asked
// for, matches nothing.
enum GLYXTargetType : int
{
    TargetType_storage = 0,
    TargetType_printer = 1,
    TargetType_any = 2  // only as a question
};

// The spooler's configuration file, parsed once, with one typed question
// per setting.  Network targets are the sections of the top section
// COMMUNICATION (the section name is the target's identifier); the general
// settings live in the sections NETWORK, DATABASE, PRINT, MONITOR and GUI of
// the top section GENERAL.  A missing or unreadable file, section, key or
// number is no error here: every question then gets its default.
//
// A number is read as the C library's unsigned formatted input reads it
// (leading blanks skipped, digits up to the first other character, so
// "104abc" is 104), except that a number its type cannot hold, or one with
// a minus sign, counts as unreadable instead of wrapping around.
//
// Returned texts point into the parsed file and live as long as the object.
class GLYXConfigAccess
{
public:
    // Reads the file when the name is given and names a plain file (also
    // behind a symbolic link) that opens for reading.
    explicit GLYXConfigAccess(const char* configFileName);
    virtual ~GLYXConfigAccess();

    // Null gives TargetType_storage; otherwise the letters (in any case),
    // digits and "_" of the text spell PRINTER or something else.
    static GLYXTargetType targetTypeFromString(const char* text);

    // A number as the accessors read it: true with value when the text
    // starts (after blanks, and an optional "+") with digits whose number
    // is at most maximum.
    static bool scanUnsigned(const char* text, Uint32 maximum, Uint32& value);
    // Two such numbers joined by one backslash ("1024\768"); true only when
    // both are read.
    static bool scanUnsignedPair(const char* text, Uint32& first, Uint32& second);

    // The identifier of the n-th target (from 0) of that type, in file order
    // within the first COMMUNICATION top section; null when there is none.
    const char* nthTargetOfType(Uint32 n, GLYXTargetType type);

    // The value of the key, or null when a name is null, there is no file
    // or the top section, section or key is missing.
    const char* entryString(const char* topSection, const char* section, const char* key);
    // The key's value as a flag, or defaultValue when it is missing or no
    // known flag word.
    bool entryFlag(const char* topSection, const char* section, const char* key, bool defaultValue);

    // Network targets.
    const char* targetDescription(const char* target);
    const char* targetHostname(const char* target);
    Uint16 targetPort(const char* target);  // 0: missing or unreadable
    const char* targetAETitle(const char* target);
    Uint32 targetMaxPDU(const char* target);  // 0: missing or unreadable
    // How long the printer may stay silent (seconds: each response, each
    // request's whole exchange, the network's own waits); 0 when missing,
    // unreadable or above 65535.
    Uint16 targetTimeout(const char* target);
    bool targetImplicitOnly(const char* target);
    bool targetDisableNewVRs(const char* target);
    bool targetSupportsPresentationLUT(const char* target);
    bool targetLUTMatchRequired(const char* target);
    bool targetPrefersSCPRendering(const char* target);
    bool targetLUTInFilmSession(const char* target);
    bool targetSupports12Bit(const char* target);
    // True when the target has the key ANNOTATION, whatever its value.
    bool targetSupportsAnnotation(const char* target);
    bool targetSessionLabelAnnotation(const char* target);
    // Annotation boxes, or else at least the session label as annotation.
    bool targetCanAnnotate(const char* target);

    // General settings.
    const char* ownAETitle();
    const char* databaseDirectory();
    const char* spoolDirectory();
    const char* logDirectory();
    bool deletePrintJobs();
    bool alwaysDeleteTerminateJobs();
    Uint32 minPrintWidth();
    Uint32 minPrintHeight();
    Uint32 maxPrintWidth();
    Uint32 maxPrintHeight();
    Uint16 printIlluminationDefault();
    Uint16 printReflectionDefault();
    const char* monitorDisplayFile();
    Uint32 previewSizeX();
    Uint32 previewSizeY();
    bool guiFlag(const char* key, bool defaultValue);

    // Where the print library writes its messages: the error stream until
    // the owner hands over another one.
    std::ostream& logStream() const { return *logstream; }

protected:
    std::ostream* logstream;

private:
    GLYXConfigAccess(const GLYXConfigAccess&);
    GLYXConfigAccess& operator=(const GLYXConfigAccess&);

    // One number of a "width\height" pair of GENERAL, or 0 unless both read.
    Uint32 pairNumber(const char* section, const char* key, bool second);

    GLYXKeywordTree* tree;
};

#endif
