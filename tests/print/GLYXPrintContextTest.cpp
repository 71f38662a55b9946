/*
 * Checks that a print context turns a configuration file into printer choice, film session
 * attributes, display functions, stored print defaults, a log stream and index lookups. The tests
 * write small configurations into a temporary directory, build a context from the path and read
 * the outcome back through its accessors or a filled data set. Settings are read at construction,
 * so a changed configuration needs a new context. Index stamping happens in the destructor, so
 * that test closes a scope around the context before it looks at the file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmTagConstants.h"
#include "imaging/DiDisplayFunctionBase.h"
#include "print/GLYXPresentationStateObject.h"
#include "print/GLYXPrintContext.h"
#include "print/GLYXPrintMessageHandler.h"
#include "print/GLYXStoredPrintObject.h"
#include "tests/print/GLYXConfigTestSupport.h"
#include "tests/print/GLYXIndexTestSupport.h"
#include "tests/print/GLYXPrintTestSupport.h"

namespace {

using cfgtest::TempDirectory;

// A DISPLAY file of a display whose luminance grows with the square of the
// driving level, every level measured.
std::string displayFile(const TempDirectory& dir)
{
    // Writes 256 measured levels after the header. The luminance is 0.5 plus a power curve, so it
    // rises from 0.5 at level 0 to 300.5 at level 255.
    std::ostringstream text;
    text << "max 255\n";
    for (int d = 0; d <= 255; ++d)
        text << d << " " << 0.5 + 300.0 * std::pow(d / 255.0, 2.2) << "\n";
    return dir.write("monitor.lut", text.str());
}

// Answers 0 when the file cannot be examined. The index test compares with 1000, by equality or by
// greater than, so a missing file fails either check instead of passing unnoticed.
std::time_t modificationTime(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

} // namespace

TEST(GLYXPrintContext, TheFirstPrinterTargetIsTheDefaultAndAnyTargetWithAHostCanBeSelected)
{
    TempDirectory dir;
    // ARCHIVE stands first but has TYPE = STORAGE, so it is passed over when the default is
    // chosen. NOHOST is the first PRINTER section and wins although it names no host, and only LP2
    // sets ANNOTATION.
    const std::string config = dir.write(
        "a.cfg", "[[COMMUNICATION]]\n"
                 "[ARCHIVE]\nTYPE = STORAGE\nHOSTNAME = archive\n"
                 "[NOHOST]\nTYPE = PRINTER\nPORT = 104\n"
                 "[LP2]\nTYPE = PRINTER\nHOSTNAME = lp2\nANNOTATION = yes\n");
    GLYXPrintContext context(config.c_str());
    EXPECT_STREQ("NOHOST", context.selectedPrinter()) << "the default printer needs no host name";
    EXPECT_FALSE(context.printerCanAnnotate());

    struct Case
    {
        const char* target;
        DcmCondition result;
        const char* selected;
        bool canAnnotate;
    };
    // The rows run in order on one context, so the expected selection carries over from row to
    // row. A refused target keeps the earlier choice: after LP2 is selected, MISSING fails and LP2
    // stays, and after Archive is selected, "lp 2" fails and ARCHIVE stays. A null target is
    // refused the same way. "nohost" does match a section once it is upper-cased, but is refused
    // like NOHOST because that section has no host.
    const Case cases[] = {
        {"LP2", DC_Normal, "LP2", true},
        {nullptr, DC_IllegalCall, "LP2", true},
        {"NOHOST", DC_IllegalCall, "LP2", true},
        {"MISSING", DC_IllegalCall, "LP2", true},
        {"ARCHIVE", DC_Normal, "ARCHIVE", false},
        // Upper-cased as the section names are, and nothing else.
        {"lp2", DC_Normal, "LP2", true},
        {"Archive", DC_Normal, "ARCHIVE", false},
        {"lp 2", DC_IllegalCall, "ARCHIVE", false},
        {"nohost", DC_IllegalCall, "ARCHIVE", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, context.selectPrinter(c.target)) << printtest::text(c.target);
        EXPECT_STREQ(c.selected, context.selectedPrinter()) << printtest::text(c.target);
        // The annotation answer must follow the selection. It turns false when ARCHIVE, which has
        // no ANNOTATION entry, replaces LP2, and a refused call leaves it as it was.
        EXPECT_EQ(c.canAnnotate, context.printerCanAnnotate()) << printtest::text(c.target);
    }

    // A section without TYPE does not count as a printer, so no default is found. The answer is
    // then an empty string rather than null, which callers can compare or print directly.
    GLYXPrintContext none(dir.write("none.cfg", "[[COMMUNICATION]]\n[ARCHIVE]\nHOSTNAME = a\n").c_str());
    EXPECT_STREQ("", none.selectedPrinter());
    // A configuration file that does not exist is no error for the constructor: the stored print
    // object and the presentation state are still created.
    GLYXPrintContext missing(dir.file("missing.cfg").c_str());
    EXPECT_STREQ("", missing.selectedPrinter());
    EXPECT_NE(nullptr, missing.storedPrint());
    EXPECT_NE(nullptr, missing.presentationState());
}

TEST(GLYXPrintContext, FilmSessionAttributesHoldTheSettingsThatAreSet)
{
    TempDirectory dir;
    GLYXPrintContext context(dir.file("missing.cfg").c_str());

    // With no setting made, the call succeeds and adds no element at all, not even empty ones.
    DcmDataset empty;
    ASSERT_EQ(DC_Normal, context.addFilmSessionAttributes(empty));
    EXPECT_EQ(0u, empty.getElementCount()) << "the printer applies its own defaults";

    context.setMediumType("BLUE FILM");
    context.setFilmDestination("MAGAZINE");
    context.setSessionLabel("Ward 3, Dr. Who");
    context.setPrintPriority("HIGH");
    context.setOwnerID("RADIOLOGY");
    context.setNumberOfCopies(250);
    DcmDataset all;
    ASSERT_EQ(DC_Normal, context.addFilmSessionAttributes(all));
    struct Expected
    {
        DcmTagId tag;
        DcmVRCode vr;
        const char* value;
    };
    const Expected expected[] = {
        {DCM_NumberOfCopies, EVR_IS, "250"},   {DCM_PrintPriority, EVR_CS, "HIGH"},
        {DCM_MediumType, EVR_CS, "BLUE FILM"}, {DCM_FilmDestination, EVR_CS, "MAGAZINE"},
        {DCM_FilmSessionLabel, EVR_LO, "Ward 3, Dr. Who"}, {DCM_OwnerID, EVR_SH, "RADIOLOGY"},
    };
    // The count is checked before the loop looks up six different tags. Together the two checks
    // prove that exactly these attributes were written, so an unexpected extra one fails here.
    ASSERT_EQ(6u, all.getElementCount());
    for (const Expected& e : expected) {
        DcmElement* element = glyxFindElement(all, e.tag);
        ASSERT_NE(nullptr, element) << DcmTag(e.tag).getTagName();
        // The representation is compared as well as the text, because the number of copies is held
        // as an integer but written as the string "250" with VR IS.
        EXPECT_EQ(e.vr, element->ident()) << DcmTag(e.tag).getTagName();
        EXPECT_EQ(e.value, printtest::textOf(all, e.tag));
    }

    // A null text and 0 copies clear a setting; reset clears them all.
    context.setSessionLabel(nullptr);
    context.setNumberOfCopies(0);
    DcmDataset fewer;
    ASSERT_EQ(DC_Normal, context.addFilmSessionAttributes(fewer));
    // Six settings less the label and the number of copies leave four. The cleared ones must be
    // absent, not present with an empty value or a "0".
    EXPECT_EQ(4u, fewer.getElementCount());
    EXPECT_EQ(nullptr, glyxFindElement(fewer, DCM_FilmSessionLabel));
    EXPECT_EQ(nullptr, glyxFindElement(fewer, DCM_NumberOfCopies));
    context.resetFilmSessionSettings();
    DcmDataset reset;
    ASSERT_EQ(DC_Normal, context.addFilmSessionAttributes(reset));
    EXPECT_EQ(0u, reset.getElementCount());
    // The accessors are checked besides the data set, since a reset must clear the stored settings
    // themselves and not just what gets written.
    EXPECT_STREQ("", context.mediumType().c_str());
    EXPECT_EQ(0u, context.numberOfCopies());

    // Without an association nothing is sent and the film session fails.
    GLYXPrintMessageHandler handler;
    // The handler has never negotiated an association. The refused call must also leave the film
    // session UID empty, or the stored print object would claim a session that no printer created.
    EXPECT_EQ(DC_IllegalCall, context.startFilmSession(handler, false));
    EXPECT_STREQ("", context.storedPrint()->filmSessionUID().c_str());
}

TEST(GLYXPrintContext, DisplayFunctionsComeFromTheMonitorUnlessTheWorkstationHasItsOwnGraphics)
{
    TempDirectory dir;
    const std::string display = displayFile(dir);
    struct Case
    {
        const char* name;
        std::string general;
        bool built;
    };
    // Two conditions decide the outcome: CHARACTERISTICS must name a DISPLAY file that can be
    // read, and HIGHRESOLUTIONGRAPHICS must not be YES. The last row points to a file that is
    // never written, so a bad path gives null functions instead of a failed context.
    const Case cases[] = {
        {"monitor characteristics", "[MONITOR]\nCHARACTERISTICS = " + display + "\n", true},
        {"high resolution graphics",
         "[MONITOR]\nCHARACTERISTICS = " + display + "\n[GUI]\nHIGHRESOLUTIONGRAPHICS = YES\n", false},
        {"graphics flag off", "[MONITOR]\nCHARACTERISTICS = " + display + "\n[GUI]\nHIGHRESOLUTIONGRAPHICS = NO\n",
         true},
        {"no characteristics", "[MONITOR]\nPREVIEWSIZE = 300\\200\n", false},
        {"unreadable DISPLAY file", "[MONITOR]\nCHARACTERISTICS = " + dir.file("nothing.lut") + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string config = dir.write("d.cfg", "[[GENERAL]]\n" + c.general);
        GLYXPrintContext context(config.c_str());
        // The presentation state gets an array of pointers even when no function was built. Its
        // entries 0 and 1 must be the very pointers the context answers, so both objects work with
        // the same functions.
        DiDisplayFunctionBase* const* handed = context.presentationState()->displayFunctions();
        ASSERT_NE(nullptr, handed);
        EXPECT_EQ(context.displayFunction(0), handed[0]);
        EXPECT_EQ(context.displayFunction(1), handed[1]);
        // Both functions are built or neither is; a null pointer stands for a function that is not
        // available.
        EXPECT_EQ(c.built, context.displayFunction(0) != nullptr);
        EXPECT_EQ(c.built, context.displayFunction(1) != nullptr);
        if (c.built) {
            EXPECT_TRUE(context.displayFunction(0)->isValid());
            EXPECT_TRUE(context.displayFunction(1)->isValid());
        }
        // Index 2 lies past the two functions and must answer null instead of reading beyond them.
        EXPECT_EQ(nullptr, context.displayFunction(2));
    }
}

TEST(GLYXPrintContext, TheStoredPrintObjectAndPresentationStateTakeTheConfiguredDefaults)
{
    TempDirectory dir;
    struct Case
    {
        std::string print;
        Uint16 illumination;
        Uint16 reflection;
        Uint32 limits[6];
    };
    // The first row has no entries and shows the built-in values: illumination 2000, reflected
    // light 10 and 0 for the six limits. In the second, a pair such as 640\480 splits at the
    // backslash into width 640, then height 480.
    const Case cases[] = {
        {"", 2000, 10, {0, 0, 0, 0, 0, 0}},
        {"DEFAULTILLUMINATION = 150\nDEFAULTREFLECTION = 7\nMINPRINTRESOLUTION = 640\\480\n"
         "MAXPRINTRESOLUTION = 4096\\5120\n",
         150, 7, {640, 480, 4096, 5120, 300, 200}},
    };
    for (const Case& c : cases) {
        // The parentheses around the conditional are needed because + binds more tightly than ?:.
        // PREVIEWSIZE belongs to the MONITOR section, so it is appended after that heading and
        // only for the row that sets values.
        const std::string config =
            dir.write("p.cfg", "[[GENERAL]]\n[PRINT]\n" + c.print + "[MONITOR]\n" +
                                   (c.print.empty() ? "" : "PREVIEWSIZE = 300\\200\n"));
        GLYXPrintContext context(config.c_str());
        GLYXStoredPrintObject* object = context.storedPrint();
        ASSERT_NE(nullptr, object);
        Uint16 value = 0;
        EXPECT_EQ(DC_Normal, object->getAttribute(DCM_Illumination)->getUint16(value, 0));
        EXPECT_EQ(c.illumination, value);
        EXPECT_EQ(DC_Normal, object->getAttribute(DCM_ReflectedAmbientLight)->getUint16(value, 0));
        EXPECT_EQ(c.reflection, value);
        GLYXPresentationStateObject* state = context.presentationState();
        ASSERT_NE(nullptr, state);
        // The order must match the limits in the table: minimum, maximum, then preview, each with
        // width before height.
        const Uint32 limits[6] = {state->getMinPrintWidth(),   state->getMinPrintHeight(),
                                  state->getMaxPrintWidth(),   state->getMaxPrintHeight(),
                                  state->getMaxPreviewWidth(), state->getMaxPreviewHeight()};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(c.limits[i], limits[i]) << i;
    }
}

TEST(GLYXPrintContext, TheLogStreamReachesTheStoredPrintObject)
{
    TempDirectory dir;
    GLYXPrintContext context(dir.file("missing.cfg").c_str());
    std::ostringstream log;
    // One call on the context has to reach the stored print object and, through it, its image box
    // list, so messages from the three end up in the same stream.
    context.setLogStream(&log);
    EXPECT_EQ(&log, &context.logStream());
    EXPECT_EQ(&log, context.storedPrint()->getLogStream());
    EXPECT_EQ(&log, context.storedPrint()->getImageBoxes().getLogStream());
    context.setLogStream(nullptr);
    EXPECT_EQ(&log, &context.logStream()) << "a null stream changes nothing";
    EXPECT_EQ(&log, context.storedPrint()->getLogStream());
}

TEST(GLYXPrintContext, LooksObjectsUpInTheIndexAndStampsItOnlyAfterARunThatReadIt)
{
    TempDirectory dir;
    ASSERT_EQ(0, ::mkdir(dir.file("db").c_str(), 0700));
    // The two records share study and series and differ in the instance UID, so a lookup that
    // ignored the last UID could answer film.dcm for ct.dcm.
    ASSERT_TRUE(indextest::writeIndex(dir.file("db"), {{"film.dcm", "1.2.3", "1.2.3.4", "1.2.3.4.5", "STORED_PRINT"},
                                                       {"ct.dcm", "1.2.3", "1.2.3.4", "1.2.3.4.6"}}));
    const std::string config = dir.write("i.cfg", "[[GENERAL]]\n[DATABASE]\nDIRECTORY = " + dir.file("db") + "\n");
    const std::string indexPath = dir.file("db/index.dat");
    // Access and modification time are set back to 1000 seconds after the epoch. A later stamp
    // then shows at once, without waiting for the clock to move on.
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, indexPath.c_str(), old, 0));

    {
        // The inner scope ends the context, so its destructor has run before the modification time
        // is read.
        GLYXPrintContext context(config.c_str());
        EXPECT_EQ(DC_Normal, context.releaseIndex()) << "nothing open yet";
    }
    EXPECT_EQ(1000, modificationTime(indexPath)) << "a run that looked nothing up leaves the index alone";

    {
        GLYXPrintContext context(config.c_str());
        // The lookup opens the index on demand. After releaseIndex has closed it, the next lookup
        // opens it again, and an unknown instance answers null while the index stays open.
        EXPECT_STREQ("ct.dcm", context.fileNameOfInstance("1.2.3", "1.2.3.4", "1.2.3.4.6"));
        EXPECT_TRUE(context.imageIndex().indexOpen());
        EXPECT_EQ(DC_Normal, context.releaseIndex());
        EXPECT_FALSE(context.imageIndex().indexOpen());
        EXPECT_EQ(nullptr, context.fileNameOfInstance("1.2.3", "1.2.3.4", "9.9"));
        // Left open: the destructor releases it before stamping.
        EXPECT_TRUE(context.imageIndex().indexOpen());
    }
    // Read only after the scope has ended, because the stamp is written by the destructor.
    EXPECT_GT(modificationTime(indexPath), 1000);
}
