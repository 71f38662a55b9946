/*
 * Answers typed questions about the configuration from a keyword tree built once in the
 * constructor. A question names a top section, section and key; the tree's cursor is moved there,
 * and the text found is returned as it is or converted to a number, pair or flag. The cursor is
 * shared by all lookups, so each one positions it anew, and one object must not serve two threads
 * at once without a lock. A failed load leaves the tree null, which the lookups treat like a
 * missing entry.
 */
#include "print/GLYXConfigAccess.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <unistd.h>

#include "foundation/FndString.h"
#include "platform/PlatformFileOperations.h"
#include "print/GLYXKeywordTree.h"

namespace {

const char* const topGeneral = "GENERAL";
const char* const topCommunication = "COMMUNICATION";

// Reads one unsigned number at p as unsigned formatted input does; p moves
// behind it.  False for no digits, a minus sign or a number above maximum.
bool scanNumber(const char*& p, Uint32 maximum, Uint32& value)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    // The sign is refused here and not by the digit test below, because a plus sign is accepted
    // and skipped.
    if (*p == '-')
        return false;  // would wrap around to a huge number
    if (*p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    Uint32 number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const Uint32 digit = static_cast<Uint32>(*p - '0');
        // Tests for overflow before multiplying. With maximum 65535 and the text "65536", number
        // is 6553 at the last digit and (65535 - 6) / 10 is 6552, so it is refused; for "65535"
        // the limit is 6553 and it passes. The first comparison keeps maximum - digit from
        // wrapping when maximum is below 9.
        if (digit > maximum || number > (maximum - digit) / 10)
            return false;
        number = number * 10 + digit;
    }
    // Written on success only. The pointer p may have moved even when the result is false, so a
    // caller must not go on scanning from it after a failure.
    value = number;
    return true;
}

// The number of the text, or the default when it cannot be read.
Uint32 number(const char* text, Uint32 maximum, Uint32 defaultValue)
{
    Uint32 value = 0;
    return text != nullptr && scanNumber(text, maximum, value) ? value : defaultValue;
}

} // namespace

// The tree is null until the file was opened and parsed, so the early returns below leave a usable
// object that gives defaults.
GLYXConfigAccess::GLYXConfigAccess(const char* configFileName) : logstream(&std::cerr), tree(nullptr)
{
    if (configFileName == nullptr)
        return;
    // Only a plain file is read: a FIFO or a device would never end.
    const int fd = platformOpenLinkedPlainFileForReading(configFileName);
    if (fd < 0)
        return;
    // From here a successful fdopen() owns the descriptor, and fclose() closes both. Only when it
    // fails must the descriptor be closed by hand.
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return;
    }
    // The file is closed right after this, so the tree has to take all it needs while it is being
    // constructed. Without memory the pointer is null, as for a file that did not open.
    tree = new (std::nothrow) GLYXKeywordTree(file);
    std::fclose(file);
}

GLYXConfigAccess::~GLYXConfigAccess()
{
    delete tree;
}

bool GLYXConfigAccess::scanUnsigned(const char* text, Uint32 maximum, Uint32& value)
{
    if (text == nullptr)
        return false;
    // The scan moves this function's own copy of the pointer, so the caller's text pointer stays
    // where it was.
    return scanNumber(text, maximum, value);
}

bool GLYXConfigAccess::scanUnsignedPair(const char* text, Uint32& first, Uint32& second)
{
    if (text == nullptr)
        return false;
    // Both numbers go into locals first, so that a pair with a bad second half leaves the caller's
    // variables untouched.
    Uint32 a = 0;
    Uint32 b = 0;
    if (!scanNumber(text, 0xFFFFFFFFu, a) || *text != '\\')
        return false;
    ++text;
    if (!scanNumber(text, 0xFFFFFFFFu, b))
        return false;
    first = a;
    second = b;
    return true;
}

GLYXTargetType GLYXConfigAccess::targetTypeFromString(const char* text)
{
    if (text == nullptr)
        return TargetType_storage;
    // Characters other than letters, digits and "_" are dropped rather than ending the word, so "
    // print-er" also gives PRINTER. The comparison is with the whole word: "PRINTER2" is a storage
    // target.
    FndString word;
    for (const char* p = text; *p != '\0'; ++p) {
        char c = *p;
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            word += c;
    }
    return word == "PRINTER" ? TargetType_printer : TargetType_storage;
}

const char* GLYXConfigAccess::nthTargetOfType(Uint32 n, GLYXTargetType type)
{
    if (tree == nullptr || (type != TargetType_storage && type != TargetType_printer && type != TargetType_any))
        return nullptr;
    // The cursor may stand anywhere after an earlier lookup, so it is first set to the top section
    // and then to the first section below it.
    tree->seekKeyword(GLYXKeywordTree::levelTopSection, topCommunication);
    tree->toFirst(GLYXKeywordTree::levelSection);
    while (tree->cursorValid(GLYXKeywordTree::levelSection)) {
        const GLYXTargetType found = targetTypeFromString(tree->entryValue("TYPE"));
        if (type == TargetType_any || type == found) {
            // n counts down on matching targets only. With sections A (storage), B (printer) and C
            // (printer), asking for printer 1 skips A, lowers n to 0 at B and returns C.
            if (n == 0)
                return tree->keywordAtLevel(GLYXKeywordTree::levelSection);
            --n;
        }
        tree->toNext(GLYXKeywordTree::levelSection);
    }
    return nullptr;
}

const char* GLYXConfigAccess::entryString(const char* topSection, const char* section, const char* key)
{
    if (topSection == nullptr || section == nullptr || key == nullptr || tree == nullptr)
        return nullptr;
    // The tree takes the section before the top section, the reverse of this method's own order.
    // The cursor test that follows is what tells whether both were found.
    tree->enterSections(section, topSection);
    if (!tree->cursorValid(GLYXKeywordTree::levelSection))
        return nullptr;
    return tree->entryValue(key);
}

bool GLYXConfigAccess::entryFlag(const char* topSection, const char* section, const char* key,
                                 bool defaultValue)
{
    if (topSection == nullptr || section == nullptr || key == nullptr || tree == nullptr)
        return defaultValue;
    tree->enterSections(section, topSection);
    if (!tree->cursorValid(GLYXKeywordTree::levelSection))
        return defaultValue;
    // The cursor must be on the key before currentFlag() is asked, as that call names no key and
    // judges the current entry.
    tree->seekKeyword(GLYXKeywordTree::levelEntry, key);
    return tree->currentFlag(defaultValue);
}

const char* GLYXConfigAccess::targetDescription(const char* target)
{
    return entryString(topCommunication, target, "DESCRIPTION");
}

const char* GLYXConfigAccess::targetHostname(const char* target)
{
    return entryString(topCommunication, target, "HOSTNAME");
}

Uint16 GLYXConfigAccess::targetPort(const char* target)
{
    // The limit makes the cast lossless: "70000" gives 0 here, where a bare cast to 16 bits would
    // give port 4464.
    return static_cast<Uint16>(number(entryString(topCommunication, target, "PORT"), 0xFFFFu, 0));
}

const char* GLYXConfigAccess::targetAETitle(const char* target)
{
    return entryString(topCommunication, target, "AETITLE");
}

Uint32 GLYXConfigAccess::targetMaxPDU(const char* target)
{
    return number(entryString(topCommunication, target, "MAXPDU"), 0xFFFFFFFFu, 0);
}

Uint16 GLYXConfigAccess::targetTimeout(const char* target)
{
    return static_cast<Uint16>(number(entryString(topCommunication, target, "TIMEOUT"), 0xFFFFu, 0));
}

bool GLYXConfigAccess::targetImplicitOnly(const char* target)
{
    return entryFlag(topCommunication, target, "IMPLICITONLY", false);
}

bool GLYXConfigAccess::targetDisableNewVRs(const char* target)
{
    return entryFlag(topCommunication, target, "DISABLENEWVRS", false);
}

bool GLYXConfigAccess::targetSupportsPresentationLUT(const char* target)
{
    return entryFlag(topCommunication, target, "SUPPORTSPRESENTATIONLUT", false);
}

bool GLYXConfigAccess::targetLUTMatchRequired(const char* target)
{
    // True when nothing is configured, unlike most flags around it: a target that says nothing is
    // taken to require the match.
    return entryFlag(topCommunication, target, "PRESENTATIONLUTMATCHREQUIRED", true);
}

bool GLYXConfigAccess::targetPrefersSCPRendering(const char* target)
{
    return entryFlag(topCommunication, target, "PRESENTATIONLUTPREFERSCPRENDERING", false);
}

bool GLYXConfigAccess::targetLUTInFilmSession(const char* target)
{
    return entryFlag(topCommunication, target, "PRESENTATIONLUTINFILMSESSION", false);
}

bool GLYXConfigAccess::targetSupports12Bit(const char* target)
{
    return entryFlag(topCommunication, target, "SUPPORTS12BIT", true);
}

bool GLYXConfigAccess::targetSupportsAnnotation(const char* target)
{
    return entryString(topCommunication, target, "ANNOTATION") != nullptr;
}

bool GLYXConfigAccess::targetSessionLabelAnnotation(const char* target)
{
    return entryFlag(topCommunication, target, "SESSIONLABELANNOTATION", false);
}

bool GLYXConfigAccess::targetCanAnnotate(const char* target)
{
    // The session label flag is looked up only when the target has no ANNOTATION key.
    return targetSupportsAnnotation(target) || targetSessionLabelAnnotation(target);
}

const char* GLYXConfigAccess::ownAETitle()
{
    const char* title = entryString(topGeneral, "NETWORK", "AETITLE");
    return title != nullptr ? title : "GRAYVIEW";
}

const char* GLYXConfigAccess::databaseDirectory()
{
    const char* directory = entryString(topGeneral, "DATABASE", "DIRECTORY");
    return directory != nullptr ? directory : ".";
}

const char* GLYXConfigAccess::spoolDirectory()
{
    const char* directory = entryString(topGeneral, "PRINT", "DIRECTORY");
    return directory != nullptr ? directory : ".";
}

const char* GLYXConfigAccess::logDirectory()
{
    const char* directory = entryString(topGeneral, "PRINT", "LOGDIRECTORY");
    // Falls back in two steps: to the spool directory, and from there to "." when that is not
    // configured either.
    return directory != nullptr ? directory : spoolDirectory();
}

bool GLYXConfigAccess::deletePrintJobs()
{
    return entryFlag(topGeneral, "PRINT", "DELETEPRINTJOBS", false);
}

bool GLYXConfigAccess::alwaysDeleteTerminateJobs()
{
    return entryFlag(topGeneral, "PRINT", "ALWAYSDELETETERMINATEJOBS", false);
}

Uint32 GLYXConfigAccess::pairNumber(const char* section, const char* key, bool second)
{
    Uint32 first = 0;
    Uint32 other = 0;
    // Both halves are parsed even though one is returned, so width and height fail together:
    // "1024\x" gives 0 for the width too. A missing entry arrives as null and is refused by the
    // scan.
    if (!scanUnsignedPair(entryString(topGeneral, section, key), first, other))
        return 0;
    return second ? other : first;
}

Uint32 GLYXConfigAccess::minPrintWidth()
{
    return pairNumber("PRINT", "MINPRINTRESOLUTION", false);
}

Uint32 GLYXConfigAccess::minPrintHeight()
{
    return pairNumber("PRINT", "MINPRINTRESOLUTION", true);
}

Uint32 GLYXConfigAccess::maxPrintWidth()
{
    return pairNumber("PRINT", "MAXPRINTRESOLUTION", false);
}

Uint32 GLYXConfigAccess::maxPrintHeight()
{
    return pairNumber("PRINT", "MAXPRINTRESOLUTION", true);
}

Uint16 GLYXConfigAccess::printIlluminationDefault()
{
    // The default stands in for a missing, unreadable or too large number; a 0 written in the file
    // is kept as 0.
    return static_cast<Uint16>(number(entryString(topGeneral, "PRINT", "DEFAULTILLUMINATION"), 0xFFFFu, 2000));
}

Uint16 GLYXConfigAccess::printReflectionDefault()
{
    return static_cast<Uint16>(number(entryString(topGeneral, "PRINT", "DEFAULTREFLECTION"), 0xFFFFu, 10));
}

const char* GLYXConfigAccess::monitorDisplayFile()
{
    // Has no default, unlike the directories above, so the caller must be ready for null.
    return entryString(topGeneral, "MONITOR", "CHARACTERISTICS");
}

Uint32 GLYXConfigAccess::previewSizeX()
{
    return pairNumber("MONITOR", "PREVIEWSIZE", false);
}

Uint32 GLYXConfigAccess::previewSizeY()
{
    return pairNumber("MONITOR", "PREVIEWSIZE", true);
}

bool GLYXConfigAccess::guiFlag(const char* key, bool defaultValue)
{
    return entryFlag(topGeneral, "GUI", key, defaultValue);
}
