// The built spoolrun printing Stored Print files on the independent print
// SCP (tests/e2e/peers/printscp.js on dcmjs-dimse), in printer mode and in
// spooler mode.  Images, Stored Print files and the image index are made by
// the tests (tests/e2e/fixtures/print_film.py with pydicom); what the
// printer received is checked pixel by pixel against a rendering that the
// same script computes with numpy from pydicom's modality transformation.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/E2eJson.h"
#include "tests/e2e/E2ePrintSupport.h"
#include "tests/e2e/E2eProcess.h"
#include "tests/e2e/E2eRawPrinter.h"
#include "tests/print/GLYXIndexTestSupport.h"
#include "tests/print/GLYXPrintTestSupport.h"
#include "tests/support/PeerCommand.h"
#include "tests/support/ServerProcess.h"

namespace {

using e2e::JsonValue;
using e2e::PrintScp;

std::string spoolrunBinary()
{
    return std::string(PROJECT_BINARY_DIR) + "/bin/spoolrun";
}

std::string fixtureScript()
{
    return std::string(PROJECT_SOURCE_DIR) + "/tests/e2e/fixtures/print_film.py";
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The images of the films below: a 12-bit CT-like image with a rescale and
// pixels twice as high as wide, a signed 16-bit one, an 8-bit one, a
// multi-frame one, and two whose pixel spacings lie 60 decades apart.
const char* const kImages = R"([
  {"name": "ct12", "rows": 48, "columns": 40, "bits": 12, "slope": 2, "intercept": -1000,
   "spacing": [0.2, 0.1], "seed": 1},
  {"name": "mr16", "rows": 32, "columns": 36, "bits": 16, "signed": true, "seed": 2},
  {"name": "xa8", "rows": 30, "columns": 34, "bits": 8, "seed": 3},
  {"name": "cine", "rows": 24, "columns": 20, "bits": 10, "frames": 4, "seed": 4},
  {"name": "tall", "rows": 16, "columns": 16, "bits": 12, "spacing": [1e-30, 1e30], "seed": 5},
  {"name": "wide", "rows": 16, "columns": 16, "bits": 12, "spacing": [1e30, 1e-30], "seed": 6}
])";

// The printer's target section, on the SCP's port; a TIMEOUT of 10 seconds
// unless extra gives one (the first of two keys would be the one read).
std::string printerSection(int port, const std::string& extra, const std::string& name = "LP1")
{
    return "[" + name + "]\nTYPE = PRINTER\nHOSTNAME = 127.0.0.1\nPORT = " + std::to_string(port) +
           "\nAETITLE = PRINT_SCP\n" + (extra.find("TIMEOUT =") == std::string::npos ? "TIMEOUT = 10\n" : "") +
           extra;
}

class SpoolrunPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(spoolrunBinary().c_str(), X_OK), 0) << spoolrunBinary() << " is not built";
        if (!peercmd::havePydicom(true))
            GTEST_SKIP() << "pydicom and numpy for /usr/bin/python3 are missing (make peers installs them)";
        ASSERT_FALSE(dir.path().empty());
        for (const char* sub : {"db", "images", "saved", "spool"})
            ASSERT_EQ(::mkdir(path(sub).c_str(), 0700), 0);
    }

    std::string path(const std::string& name) const { return dir.path() + "/" + name; }

    // Makes the images and films described ("films" is a JSON array) and
    // keeps their files and UIDs by name.
    void make(const std::string& films, const char* images = kImages)
    {
        const std::string spec = path("spec.json");
        std::ofstream(spec) << "{\"images\": " << images << ", \"films\": " << films << "}";
        std::string out;
        ASSERT_EQ(peercmd::run(std::string(peercmd::python()) + " " + fixtureScript() + " make " + spec + " " +
                                   path("images"),
                               out),
                  0)
            << out;
        manifest = JsonValue::parse(out);
        ASSERT_TRUE(manifest.error().empty()) << out;
    }

    std::string file(const std::string& name) const { return manifest[name]["file"].text(); }

    indextest::IndexEntry entry(const std::string& name, const std::string& modality = "OT") const
    {
        const JsonValue& m = manifest[name];
        return {m["file"].text(), m["study"].text(), m["series"].text(), m["instance"].text(), modality};
    }

    // The index lists every object made except those left out.
    void writeIndex(const std::vector<std::string>& leftOut = {})
    {
        std::vector<indextest::IndexEntry> entries;
        for (const auto& member : manifest.members()) {
            bool skip = false;
            for (const std::string& name : leftOut)
                skip = skip || name == member.first;
            if (!skip)
                entries.push_back(entry(member.first));
        }
        ASSERT_TRUE(indextest::writeIndex(path("db"), entries));
    }

    // More printers follow the first one where others names their sections.
    void writeConfig(int port, const std::string& target = "", const std::string& general = "",
                     const std::string& others = "")
    {
        std::ofstream(path("spool.cfg")) << "[[GENERAL]]\n[NETWORK]\nAETITLE = SPOOLRUN\n[DATABASE]\nDIRECTORY = "
                                         << path("db") << "\n[PRINT]\nDIRECTORY = " << path("spool") << "\n"
                                         << general << "[[COMMUNICATION]]\n"
                                         << printerSection(port, target) << others;
    }

    // The lines of a job file that names the object made under that name.
    std::string jobFor(const std::string& name) const
    {
        const JsonValue& m = manifest[name];
        return "study " + m["study"].text() + "\nseries " + m["series"].text() + "\ninstance " +
               m["instance"].text() + "\n";
    }
    void job(const std::string& name, const std::string& text) const
    {
        std::ofstream(path("spool/" + name), std::ios::binary) << text;
    }

    e2e::CommandResult spoolrun(std::vector<std::string> args, int timeoutMs = 60000)
    {
        std::vector<std::string> argv = {spoolrunBinary(), "-c", path("spool.cfg")};
        argv.insert(argv.end(), args.begin(), args.end());
        return e2e::runCommand(argv, timeoutMs);
    }

    // "ok" when the image the printer received for its k-th image box N-SET
    // (from 1) is the image of that name rendered at bits, frame, and
    // through the film's LUT when one is named; what differs otherwise.
    std::string check(int k, const std::string& image, int bits, int frame = 0, const std::string& film = "",
                      const std::string& lut = "")
    {
        std::string command = std::string(peercmd::python()) + " " + fixtureScript() + " check " + path("saved") +
                              "/imagebox-" + std::to_string(k) + ".dcm " + file(image) + " " + std::to_string(bits) +
                              " " + std::to_string(frame);
        if (!film.empty())
            command += " " + file(film) + " " + lut;
        std::string out;
        peercmd::run(command + " 2>&1", out);
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Reads the SCP's events up to the end of the spooler's last
    // association (the spooler has ended: what follows the first end comes
    // at once).
    static void drain(PrintScp& scp)
    {
        for (int wait = 20000; !scp.next("close", wait).isNull(); wait = 1000) {
        }
    }

    static std::vector<std::string> commands(PrintScp& scp)
    {
        std::vector<std::string> out;
        const std::string transcript = scp.transcript();
        size_t at = 0;
        while (at < transcript.size()) {
            const size_t end = transcript.find('\n', at);
            const JsonValue v = JsonValue::parse(transcript.substr(at, end - at));
            const std::string event = v["event"].text();
            if (event == "nGet" || event == "nCreate" || event == "nSet" || event == "nAction" ||
                event == "nDelete")
                out.push_back(event + " " + v["sopClass"].text());
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return out;
    }

    e2e::ScratchDir dir;
    JsonValue manifest;
};

// Four image boxes: 8 bits without SUPPORTS12BIT, 12 bits with it, every
// box checked against the independent rendering, the referenced frame of a
// multi-frame image shown, pixel aspect ratios kept within their field.
TEST_F(SpoolrunPrintTest, PrinterModePrintsEveryImageBoxAsTheRenderingGives)
{
    make(R"([{"name": "film", "format": "STANDARD\\3,2", "boxes": [
               {"image": "ct12"}, {"image": "mr16"}, {"image": "xa8"}, {"image": "cine", "frame": 3},
               {"image": "tall"}, {"image": "wide"}]}])");
    writeIndex();
    struct Case
    {
        const char* target;
        int bits;
    };
    for (const Case& c : {Case{"SUPPORTS12BIT = no\n", 8}, Case{"SUPPORTS12BIT = yes\n", 12}}) {
        SCOPED_TRACE(c.bits);
        std::filesystem::remove_all(path("saved"));
        ASSERT_EQ(::mkdir(path("saved").c_str(), 0700), 0);
        PrintScp scp({"--save", path("saved")});
        START_PRINT_SCP(scp);
        writeConfig(scp.port(), c.target);

        const e2e::CommandResult r =
            spoolrun({"--copies", "2", "--medium-type", "BLUE FILM", "--label", "Ward 3", file("film")});
        ASSERT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(holds(r.output, "error")) << r.output;
        drain(scp);

        const std::vector<std::string> expected = {
            "nGet 1.2.840.10008.5.1.1.16",   "nCreate 1.2.840.10008.5.1.1.1", "nCreate 1.2.840.10008.5.1.1.2",
            "nSet 1.2.840.10008.5.1.1.4",    "nSet 1.2.840.10008.5.1.1.4",    "nSet 1.2.840.10008.5.1.1.4",
            "nSet 1.2.840.10008.5.1.1.4",    "nSet 1.2.840.10008.5.1.1.4",    "nSet 1.2.840.10008.5.1.1.4",
            "nAction 1.2.840.10008.5.1.1.2", "nDelete 1.2.840.10008.5.1.1.2", "nDelete 1.2.840.10008.5.1.1.1"};
        EXPECT_EQ(commands(scp), expected) << scp.transcript();
        const std::vector<JsonValue> creates = scp.seen("nCreate");
        ASSERT_GE(creates.size(), 2u);
        const JsonValue& session = creates[0]["dataset"];
        EXPECT_EQ(session["NumberOfCopies"].text(), "2") << scp.transcript();
        EXPECT_EQ(session["MediumType"].text(), "BLUE FILM");
        EXPECT_EQ(session["FilmSessionLabel"].text(), "Ward 3");
        EXPECT_FALSE(session.has("FilmDestination")) << "a setting not given is left to the printer";

        EXPECT_EQ(check(1, "ct12", c.bits), "ok");
        EXPECT_EQ(check(2, "mr16", c.bits), "ok");
        EXPECT_EQ(check(3, "xa8", c.bits), "ok");
        EXPECT_EQ(check(4, "cine", c.bits, 2), "ok") << "the box references frame 3";
        EXPECT_EQ(check(5, "tall", c.bits), "ok");
        EXPECT_EQ(check(6, "wide", c.bits), "ok");

        const std::vector<JsonValue> sets = scp.seen("nSet");
        ASSERT_EQ(sets.size(), 6u);
        auto aspect = [&](size_t n) {
            return sets[n]["dataset"]["BasicGrayscaleImageSequence"][0u]["PixelAspectRatio"].text();
        };
        EXPECT_EQ(aspect(0), "[10000,5000]") << "rows 0.2 apart, columns 0.1 apart";
        EXPECT_EQ(aspect(1), "") << "square pixels need no ratio";
        EXPECT_EQ(aspect(4), "[10000,2147483647]") << "the largest ratio an Integer String holds";
        EXPECT_EQ(aspect(5), "[10000,1]");
    }
}

// Where the presentation LUT is applied and at which depth the images go.
TEST_F(SpoolrunPrintTest, PresentationLUTsAreAppliedByThePrinterOrRenderedIntoThePixels)
{
    make(R"([
      {"name": "table", "format": "STANDARD\\1,2", "filmLut": "1.2.19.1",
       "boxes": [{"image": "ct12"}, {"image": "xa8"}],
       "luts": [{"uid": "1.2.19.1", "table": {"entries": 4096, "bits": 12, "curve": "square"}}]},
      {"name": "small", "format": "STANDARD\\1,2",
       "boxes": [{"image": "ct12", "lut": "1.2.19.2"}, {"image": "mr16", "lut": "1.2.19.2"}],
       "luts": [{"uid": "1.2.19.2", "table": {"entries": 256, "bits": 10, "curve": "reverse"}}]},
      {"name": "mixed", "format": "STANDARD\\1,2",
       "boxes": [{"image": "ct12", "lut": "1.2.19.3"}, {"image": "xa8", "lut": "1.2.19.4"}],
       "luts": [{"uid": "1.2.19.3", "shape": "INVERSE"},
                {"uid": "1.2.19.4", "table": {"entries": 4096, "bits": 12, "curve": "square"}}]}
    ])");
    writeIndex();
    struct Case
    {
        const char* what;
        const char* film;
        const char* target;
        std::string lutSent;  // the shape sent, or "table" when the film's table is
        int bits;
        std::vector<std::string> rendered;  // per box: the LUT rendered into it, "" for none
    };
    const Case cases[] = {
        {"a 12-bit table the printer is not to apply: rendered here", "table",
         "SUPPORTS12BIT = yes\nPRESENTATIONLUTPREFERSCPRENDERING = no\n", "IDENTITY", 12, {"1.2.19.1", "1.2.19.1"}},
        {"the printer prefers to apply it and it fits 12 bits", "table",
         "SUPPORTS12BIT = yes\nPRESENTATIONLUTPREFERSCPRENDERING = yes\n", "table", 12, {"", ""}},
        {"a 256-entry table that must match: the images go at 8 bits", "small",
         "SUPPORTS12BIT = yes\nPRESENTATIONLUTPREFERSCPRENDERING = yes\nPRESENTATIONLUTMATCHREQUIRED = yes\n",
         "table", 8, {"", ""}},
        {"boxes with LUTs of their own, one an inverse shape", "mixed", "SUPPORTS12BIT = no\n", "IDENTITY", 8,
         {"1.2.19.3", "1.2.19.4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("saved"));
        ASSERT_EQ(::mkdir(path("saved").c_str(), 0700), 0);
        PrintScp scp({"--presentation-lut", "--save", path("saved")});
        START_PRINT_SCP(scp);
        writeConfig(scp.port(), std::string("SUPPORTSPRESENTATIONLUT = yes\n") + c.target);
        const e2e::CommandResult r = spoolrun({file(c.film)});
        ASSERT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(holds(r.output, "error")) << r.output;
        drain(scp);

        const std::vector<JsonValue> creates = scp.seen("nCreate");
        ASSERT_EQ(creates.size(), 3u) << scp.transcript();
        EXPECT_EQ(creates[0]["sopClass"].text(), e2e::printuid::PresentationLUT);
        const JsonValue& lut = creates[0]["dataset"];
        if (c.lutSent == "table") {
            EXPECT_TRUE(lut.has("PresentationLUTSequence")) << lut.text();
        } else {
            EXPECT_EQ(lut["PresentationLUTShape"].text(), c.lutSent) << lut.text();
        }
        // The film box refers to the LUT created on the printer.
        const JsonValue& reference = creates[2]["dataset"]["ReferencedPresentationLUTSequence"][0u];
        EXPECT_EQ(reference["ReferencedSOPClassUID"].text(), e2e::printuid::PresentationLUT);
        EXPECT_FALSE(reference["ReferencedSOPInstanceUID"].text().empty());
        const std::vector<JsonValue> deletes = scp.seen("nDelete");
        ASSERT_EQ(deletes.size(), 3u);
        EXPECT_EQ(deletes[2]["sopClass"].text(), e2e::printuid::PresentationLUT);

        const std::vector<std::string> images = {c.film == std::string("small") ? "ct12" : "ct12",
                                                 c.film == std::string("small") ? "mr16" : "xa8"};
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ(check(static_cast<int>(k) + 1, images[k], c.bits, 0, c.rendered[k].empty() ? "" : c.film,
                            c.rendered[k]),
                      "ok")
                << "box " << k + 1;
        if (c.bits == 8 && c.rendered[1] == "1.2.19.4") {
            EXPECT_TRUE(holds(r.output, "Warning: rendering Presentation LUT into 8-bit bitmap, image quality loss "
                                        "possible."))
                << r.output;
        }
    }
}

TEST_F(SpoolrunPrintTest, AnnotationsAreSetInTheBoxesThePrinterCreated)
{
    make(R"([{"name": "noted", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}],
              "annotations": [{"position": 1, "text": "Left knee"}, {"position": 2, "text": "Dr. Who"}]}])");
    writeIndex();
    struct Case
    {
        const char* boxes;
        size_t set;
        bool warned;
    };
    for (const Case& c : {Case{"2", 2, false}, Case{"1", 1, true}}) {
        SCOPED_TRACE(c.boxes);
        PrintScp scp({"--annotation-box", "--annotation-boxes", c.boxes});
        START_PRINT_SCP(scp);
        writeConfig(scp.port(), "ANNOTATION = yes\n");
        const e2e::CommandResult r = spoolrun({file("noted")});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        drain(scp);
        const std::vector<JsonValue> creates = scp.seen("nCreate");
        ASSERT_EQ(creates.size(), 2u) << scp.transcript();
        EXPECT_EQ(creates[1]["dataset"]["AnnotationDisplayFormatID"].text(), "TITLE");
        std::vector<JsonValue> annotations;
        for (const JsonValue& v : scp.seen("nSet"))
            if (v["sopClass"].text() == e2e::printuid::AnnotationBox)
                annotations.push_back(v);
        ASSERT_EQ(annotations.size(), c.set) << scp.transcript();
        EXPECT_EQ(annotations[0]["dataset"]["TextString"].text(), "Left knee");
        EXPECT_EQ(annotations[0]["dataset"]["AnnotationPosition"].text(), "1");
        if (c.set == 2) {
            EXPECT_EQ(annotations[1]["dataset"]["TextString"].text(), "Dr. Who");
        }
        EXPECT_EQ(holds(r.output, "Warning: not enough Annotation Boxes created by printer, ignoring annotation."),
                  c.warned)
            << r.output;
        EXPECT_EQ(scp.seen("nAction").size(), 1u) << "a skipped annotation does not stop the film";
    }
}

// The instances a printer creates are addressed as the printer named
// them, even ones that read like the name of a UID ("=" and a name, which
// the independent printer would not send): a printer written by hand.
TEST_F(SpoolrunPrintTest, TheFilmIsAddressedByTheInstancesThePrinterNamed)
{
    make(R"([{"name": "named", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex();
    const std::string session = "=.2.9.1";
    const std::string filmBox = "=BasicFilmBoxSOPClass";
    const std::string imageBox = "=NoSuchName";
    auto padded = [](std::string text) {
        if (text.size() % 2 != 0)
            text += '\0';
        return text;
    };
    e2e::RawPrinter printer([&](e2e::RawPrinter& p, const e2e::RawMessage& m) {
        const int response = m.commandField | 0x8000;
        if (m.commandField == 0x0140 && m.sopClass == e2e::printuid::FilmSession) {
            p.sendResponse(m.contextId, response, m.messageId, 0, m.sopClass, session);
        } else if (m.commandField == 0x0140) {
            const e2e::Bytes item = e2e::implicitElement(0x0008, 0x1150, padded(e2e::printuid::ImageBox)) +
                                    e2e::implicitElement(0x0008, 0x1155, padded(imageBox));
            // One item of defined length (less than 256 bytes).
            const e2e::Bytes items = std::string("\xFE\xFF\x00\xE0", 4) + static_cast<char>(item.size()) +
                                     std::string(3, '\0') + item;
            p.sendResponse(m.contextId, response, m.messageId, 0, m.sopClass, filmBox,
                           e2e::implicitElement(0x2010, 0x0510, items));
        } else {
            p.sendResponse(m.contextId, response, m.messageId, 0, m.sopClass, m.sopInstance);
        }
    });
    ASSERT_TRUE(printer.listening());
    writeConfig(printer.port());
    const e2e::CommandResult r = spoolrun({file("named")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(printer.finish());
    std::vector<std::string> requests;
    for (const e2e::RawMessage& m : printer.received) {
        requests.push_back(std::to_string(m.commandField) + " " + m.sopInstance);
        // The film box refers to its film session by the printer's name.
        if (m.commandField == 0x0140 && m.sopClass == e2e::printuid::FilmBox) {
            EXPECT_NE(m.data.find(session), std::string::npos);
        }
    }
    const std::vector<std::string> expected = {
        std::to_string(0x0110) + " " + e2e::printuid::PrinterInstance,
        std::to_string(0x0140) + " ",
        std::to_string(0x0140) + " ",
        std::to_string(0x0120) + " " + imageBox,
        std::to_string(0x0130) + " " + filmBox,
        std::to_string(0x0150) + " " + filmBox,
        std::to_string(0x0150) + " " + session};
    EXPECT_EQ(requests, expected) << r.output;
}

// Printers that speak legally around the release, unlike the test SCP: an
// N-EVENT-REPORT right after the last N-DELETE response, one between our
// A-RELEASE-RQ and the printer's A-RELEASE-RP, and a release request of
// the printer's own that meets ours.  The release is confirmed each time,
// and the film counts as printed.
TEST_F(SpoolrunPrintTest, MessagesAroundTheReleaseLeaveAPrintedFilmPrinted)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex();
    struct Case
    {
        const char* what;
        e2e::ReleaseAnswer release;
        bool eventReportAfterLastResponse;
        bool printerAsksForRelease;
    };
    const Case cases[] = {
        {"N-EVENT-REPORT after the last N-DELETE response", e2e::ReleaseAnswer::Answer, true, false},
        {"N-EVENT-REPORT before the A-RELEASE-RP", e2e::ReleaseAnswer::EventReportFirst, false, false},
        {"release collision", e2e::ReleaseAnswer::Answer, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::RawPrinterOptions options;
        options.release = c.release;
        e2e::RawPrinter printer(
            [&c](e2e::RawPrinter& p, const e2e::RawMessage& m) {
                p.answerAsPrinter(m);
                const bool last = m.commandField == 0x0150 && m.sopClass == e2e::printuid::FilmSession;
                if (last && c.eventReportAfterLastResponse)
                    p.sendEventReport(m.contextId, 500);
                if (last && c.printerAsksForRelease)
                    p.requestRelease();
            },
            options);
        ASSERT_TRUE(printer.listening());
        writeConfig(printer.port(), "TIMEOUT = 5\n");
        const auto start = std::chrono::steady_clock::now();
        const e2e::CommandResult r = spoolrun({file("film")});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "no time-out ran out";
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(holds(r.output, "spooler: release of connection to printer failed.")) << r.output;
        EXPECT_FALSE(holds(r.output, "error: spooling of file")) << r.output;
        EXPECT_FALSE(holds(r.output, "spooler: printer communication failed")) << r.output;
        ASSERT_TRUE(printer.finish());
        EXPECT_TRUE(printer.problem.empty()) << printer.problem;
        EXPECT_TRUE(printer.releaseRequested);
        EXPECT_FALSE(printer.abortReceived);
        EXPECT_EQ(printer.releaseCollided, c.printerAsksForRelease);
        ASSERT_FALSE(printer.received.empty());
        EXPECT_EQ(printer.received.back().commandField, 0x0150) << "nothing is answered once release is asked";
    }
}

// A printer that takes a 2 MiB image box in steadily but slowly (one PDU
// of 16 KiB every 40 ms through small socket buffers, over five seconds)
// and answers at once after its last byte: TIMEOUT 3 bounds its silence,
// not our sending, and the film prints.
TEST_F(SpoolrunPrintTest, ALargeImageBoxSentSlowlyIsNotCutShortByTheTimeOut)
{
    make(R"([{"name": "large", "format": "STANDARD\\1,1", "boxes": [{"image": "big"}]}])",
         R"([{"name": "big", "rows": 1024, "columns": 1024, "bits": 12, "seed": 7}])");
    writeIndex();
    e2e::RawPrinterOptions slow;
    slow.readPauseMs = 40;
    slow.receiveBufferBytes = 16384;
    e2e::RawPrinter printer([](e2e::RawPrinter& p, const e2e::RawMessage& m) { p.answerAsPrinter(m); }, slow);
    ASSERT_TRUE(printer.listening());
    writeConfig(printer.port(), "TIMEOUT = 3\nSUPPORTS12BIT = yes\n");
    const auto start = std::chrono::steady_clock::now();
    const e2e::CommandResult r = e2e::runCommand(
        {"/usr/bin/env", "TCP_BUFFER_LENGTH=16384", spoolrunBinary(), "-c", path("spool.cfg"), file("large")}, 120000);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(holds(r.output, "spooler: printer communication failed")) << r.output;
    EXPECT_FALSE(holds(r.output, "error: spooling of file")) << r.output;
    ASSERT_TRUE(printer.finish());
    EXPECT_GT(took, std::chrono::seconds(4)) << "the printer read slowly enough to outlast the time-out";
    size_t imageBoxBytes = 0;
    for (const e2e::RawMessage& m : printer.received)
        if (m.commandField == 0x0120)
            imageBoxBytes = m.data.size();
    EXPECT_GT(imageBoxBytes, size_t(2) * 1024 * 1024);
    EXPECT_TRUE(printer.releaseRequested);
}

TEST_F(SpoolrunPrintTest, NoPrintCreatesAndDeletesTheFilmWithoutPrintingIt)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex();
    PrintScp scp;
    START_PRINT_SCP(scp);
    writeConfig(scp.port());
    const e2e::CommandResult r = spoolrun({"--noprint", file("film")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    drain(scp);
    const std::vector<std::string> expected = {
        "nGet 1.2.840.10008.5.1.1.16",   "nCreate 1.2.840.10008.5.1.1.1", "nCreate 1.2.840.10008.5.1.1.2",
        "nSet 1.2.840.10008.5.1.1.4",    "nDelete 1.2.840.10008.5.1.1.2", "nDelete 1.2.840.10008.5.1.1.1"};
    EXPECT_EQ(commands(scp), expected) << scp.transcript();
    EXPECT_EQ(scp.seen("releaseRequested").size(), 1u);
}

// A printer that refuses, aborts, fails a request, accepts with warnings
// or falls silent; the printer's image boxes too few for the film.  Every
// failure is reported, the rest of the film is not sent, the association
// ends, printer mode goes on with its next file, and its exit code tells
// that a film was not printed.
TEST_F(SpoolrunPrintTest, PrinterFailuresAreReportedAndTheFilmStops)
{
    make(R"([{"name": "film", "format": "STANDARD\\2,2", "boxes": [
               {"image": "xa8"}, {"image": "ct12"}, {"image": "mr16"}, {"image": "cine", "frame": 2}]},
             {"name": "beyond", "format": "STANDARD\\1,2", "boxes": [
               {"image": "cine", "frame": 5}, {"image": "xa8"}]}])");
    writeIndex();
    struct Case
    {
        const char* what;
        std::vector<std::string> scp;
        const char* film;
        std::vector<std::string> messages;
        std::vector<std::string> commands;  // what the printer saw, in order (request classes left out)
        bool printed;
    };
    const std::string failed = "spooler: printer communication failed, unable to ";
    const Case cases[] = {
        {"association rejected", {"--reject", "1,1,3"}, "film",
         {"spooler: connection setup with printer failed.\n", "error: spooling of file '"},
         {},
         false},
        {"aborted at the second image box", {"--abort", "nSet#2"}, "film",
         {failed + "transmit basic grayscale image box.\n"},
         {"nGet", "nCreate", "nCreate", "nSet", "nSet"},
         false},
        {"second image box refused", {"--status", "nSet#2=0xC605"}, "film",
         {failed + "transmit basic grayscale image box.\n", "error: spooling of file '"},
         {"nGet", "nCreate", "nCreate", "nSet", "nSet"},
         false},
        {"print refused", {"--status", "nAction=0xC602"}, "film",
         {failed + "print.\n", "error: spooling of file '"},
         {"nGet", "nCreate", "nCreate", "nSet", "nSet", "nSet", "nSet", "nAction"},
         false},
        {"film box refused", {"--status", "nCreate#2=0x0106"}, "film",
         {failed + "create basic film box.\n"},
         {"nGet", "nCreate", "nCreate"},
         false},
        {"two image boxes for a film of four", {"--image-boxes", "2"}, "film",
         {"spooler: printer created 2 image box(es) for a film of 4\n", failed + "create basic film box.\n"},
         {"nGet", "nCreate", "nCreate"},
         false},
        {"a frame the image does not have", {}, "beyond",
         {"spooler: image box 1 references frame 5 of an image of 4 frame(s)\n",
          failed + "transmit basic grayscale image box.\n"},
         {"nGet", "nCreate", "nCreate"},
         false},
        {"every warning status accepted",
         {"--status", "nCreate#1=0xB600", "--status", "nSet#1=0x0107", "--status", "nSet#2=0x0116", "--status",
          "nSet#3=0x0001", "--status", "nAction=0xB603"},
         "film",
         {"Warning: printer accepted N-CREATE of Basic Film Session with status 0xB600: Basic film session warning "
          "- memory allocation\n",
          "Warning: printer accepted N-SET of Basic Grayscale Image Box with status 0x0107: Attribute list error\n",
          "Warning: printer accepted N-SET of Basic Grayscale Image Box with status 0x0116: Attribute value out of "
          "range\n",
          "Warning: printer accepted N-SET of Basic Grayscale Image Box with status 0x0001: Requested optional "
          "attributes are not supported\n",
          "Warning: printer accepted N-ACTION of Basic Film Box with status 0xB603: Basic film box warning - empty "
          "page\n"},
         {"nGet", "nCreate", "nCreate", "nSet", "nSet", "nSet", "nSet", "nAction", "nDelete", "nDelete"},
         true},
        {"silent after the first image box", {"--delay", "nSet#2=60000"}, "film",
         {failed + "transmit basic grayscale image box.\n"},
         {"nGet", "nCreate", "nCreate", "nSet", "nSet"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintScp scp(c.scp);
        START_PRINT_SCP(scp);
        writeConfig(scp.port(), "TIMEOUT = 2\n");
        const auto start = std::chrono::steady_clock::now();
        // The same film twice: the second one is still tried after the
        // first failed.
        const e2e::CommandResult r = spoolrun({file(c.film), file(c.film)});
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, c.printed ? 0 : 2) << "a film not printed shows in the exit code\n" << r.output;
        EXPECT_LT(seconds, 30) << "a silent printer holds the spooler only for its TIMEOUT";
        for (const std::string& m : c.messages)
            EXPECT_TRUE(holds(r.output, m)) << "missing: " << m << "in\n" << r.output;
        EXPECT_EQ(holds(r.output, "error: spooling of file"), !c.printed) << r.output;
        drain(scp);
        std::vector<std::string> seen;
        for (const std::string& command : commands(scp)) {
            if (seen.size() == c.commands.size() && !c.commands.empty())
                break;  // the second film's association follows
            seen.push_back(command.substr(0, command.find(' ')));
        }
        EXPECT_EQ(seen, c.commands) << scp.transcript();
        if (!c.printed && std::count(c.commands.begin(), c.commands.end(), "nAction") == 0) {
            EXPECT_TRUE(scp.seen("nAction").empty() || c.commands.empty()) << scp.transcript();
        }
    }
}

// A printer step that fails through a time-out, an abort or an answer out
// of step with the request: in the log, its message is followed by the
// conditions that say why.
TEST_F(SpoolrunPrintTest, AFailedPrinterStepIsFollowedByItsReasonInTheLog)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex();
    struct Case
    {
        const char* what;
        e2e::RawPrinter::Script script;
        const char* reason;
    };
    const Case cases[] = {
        {"silence", [](e2e::RawPrinter&, const e2e::RawMessage&) {},
         "GLYXPrintMessageHandler::sendNRequest: no response within 2 seconds of the request\n"},
        {"abort", [](e2e::RawPrinter& p, const e2e::RawMessage&) { p.send(e2e::encodePdu(0x07, e2e::Bytes(4, '\0'))); },
         "DIMSE Peer aborted association\n"},
        {"another message ID",
         [](e2e::RawPrinter& p, const e2e::RawMessage& m) {
             p.sendResponse(m.contextId, m.commandField | 0x8000, m.messageId + 1, 0);
         },
         "DIMSE: Unexpected Message ID Being Responded To: 0x2\n"},
    };
    const JsonValue& film = manifest["film"];
    const std::string job = "study " + film["study"].text() + "\nseries " + film["series"].text() + "\ninstance " +
                            film["instance"].text() + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::RawPrinter printer(c.script);
        ASSERT_TRUE(printer.listening());
        writeConfig(printer.port(), "TIMEOUT = 2\n");
        std::filesystem::remove(path("spool/why_LP1.log"));
        std::ofstream(path("spool/why_LP1_1.job")) << job;
        std::ofstream(path("spool/why_LP1_2.job")) << "terminate\n";
        const e2e::CommandResult r = spoolrun({"--spool", "why", "--sleep", "0"});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        printer.finish();
        const std::string log = contents(path("spool/why_LP1.log"));
        const std::string failed = "spooler: printer communication failed, unable to request printer settings.\n";
        const size_t at = log.find(failed);
        ASSERT_NE(at, std::string::npos) << log;
        // The condition lines follow at once, each a code and a text.
        const size_t reason = log.find(c.reason, at);
        EXPECT_NE(reason, std::string::npos) << log;
        const size_t next = log.find("spooler: ", at + failed.size());
        EXPECT_LT(reason, next) << log;
    }
}

// LUT Data as OW (as workstations write it), as US, and in a file of
// implicit VR: the same table, rendered here into the same pixels or sent
// to the printer as the same words.  A table too long for a US element in
// explicit VR goes out as OW.
TEST_F(SpoolrunPrintTest, LUTDataOfEveryEncodingPrintsTheSame)
{
    make(R"([
      {"name": "us", "filmLut": "1.2.19.5", "boxes": [{"image": "ct12"}],
       "luts": [{"uid": "1.2.19.5", "table": {"entries": 4096, "bits": 12, "curve": "square"}}]},
      {"name": "ow", "filmLut": "1.2.19.5", "boxes": [{"image": "ct12"}],
       "luts": [{"uid": "1.2.19.5", "table": {"entries": 4096, "bits": 12, "curve": "square", "vr": "OW"}}]},
      {"name": "implicit", "syntax": "implicit", "filmLut": "1.2.19.5", "boxes": [{"image": "ct12"}],
       "luts": [{"uid": "1.2.19.5", "table": {"entries": 4096, "bits": 12, "curve": "square"}}]},
      {"name": "long", "filmLut": "1.2.19.6", "boxes": [{"image": "ct12"}],
       "luts": [{"uid": "1.2.19.6", "table": {"entries": 65536, "bits": 16, "vr": "OW"}}]},
      {"name": "long_implicit", "syntax": "implicit", "filmLut": "1.2.19.6", "boxes": [{"image": "ct12"}],
       "luts": [{"uid": "1.2.19.6", "table": {"entries": 65536, "bits": 16}}]}
    ])");
    writeIndex();
    struct Case
    {
        const char* film;
        bool printerApplies;
        const char* target;
    };
    const std::string local = "PRESENTATIONLUTPREFERSCPRENDERING = no\n";
    const std::string remote = "PRESENTATIONLUTPREFERSCPRENDERING = yes\n";
    const Case cases[] = {
        {"us", false, local.c_str()},      {"ow", false, local.c_str()},      {"implicit", false, local.c_str()},
        {"us", true, remote.c_str()},      {"ow", true, remote.c_str()},      {"implicit", true, remote.c_str()},
        {"long", true, "PRESENTATIONLUTPREFERSCPRENDERING = yes\nPRESENTATIONLUTMATCHREQUIRED = no\n"},
        {"long_implicit", true, "PRESENTATIONLUTPREFERSCPRENDERING = yes\nPRESENTATIONLUTMATCHREQUIRED = no\n"},
    };
    std::string tableSent;  // the words of the 4096-entry table on the wire
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.film) + (c.printerApplies ? ", applied by the printer" : ", rendered here"));
        std::filesystem::remove_all(path("saved"));
        ASSERT_EQ(::mkdir(path("saved").c_str(), 0700), 0);
        PrintScp scp({"--presentation-lut", "--save", path("saved")});
        START_PRINT_SCP(scp);
        writeConfig(scp.port(), std::string("SUPPORTSPRESENTATIONLUT = yes\nSUPPORTS12BIT = yes\n") + c.target);
        const e2e::CommandResult r = spoolrun({file(c.film)});
        ASSERT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_FALSE(holds(r.output, "error")) << r.output;
        EXPECT_FALSE(holds(r.output, "not a valid Stored Print object")) << r.output;
        drain(scp);
        EXPECT_EQ(scp.seen("nAction").size(), 1u) << scp.transcript();

        const std::vector<JsonValue> creates = scp.seen("nCreate");
        if (creates.empty()) {
            ADD_FAILURE() << "no N-CREATE\n" << r.output;
            continue;
        }
        const JsonValue& lut = creates[0]["dataset"];
        if (!c.printerApplies) {
            EXPECT_EQ(lut["PresentationLUTShape"].text(), "IDENTITY") << lut.text();
            EXPECT_EQ(check(1, "ct12", 12, 0, c.film, "1.2.19.5"), "ok");
            continue;
        }
        const JsonValue& table = lut["PresentationLUTSequence"][0u];
        EXPECT_EQ(check(1, "ct12", 12), "ok");
        if (std::string(c.film).compare(0, 4, "long") == 0) {
            EXPECT_EQ(table["LUTDescriptor"].text(), "[0,0,16]") << lut.text();
            EXPECT_EQ(table["LUTData"]["bytes"].integer(), 131072) << lut.text();
            continue;
        }
        EXPECT_EQ(table["LUTDescriptor"].text(), "[4096,0,12]") << lut.text();
        EXPECT_EQ(table["LUTData"].size(), 4096u) << lut.text();
        if (tableSent.empty())
            tableSent = table["LUTData"].text();
        EXPECT_EQ(table["LUTData"].text(), tableSent);
    }
}

// A film whose boxes are at positions 1, 2 and 4 of a 2 x 2 film, with an
// annotation at position 2: every N-SET goes to the printer's box of its
// position, and the box at position 3 stays empty.  A position the
// printer made no box for stops the film at its film box.
TEST_F(SpoolrunPrintTest, EveryBoxGoesToThePrintersBoxOfItsPosition)
{
    make(R"([{"name": "gapped", "format": "STANDARD\\2,2",
              "boxes": [{"image": "xa8", "position": 1}, {"image": "ct12", "position": 2},
                        {"image": "mr16", "position": 4}],
              "annotations": [{"position": 2, "text": "Right knee"}]},
             {"name": "beyond", "format": "STANDARD\\2,2",
              "boxes": [{"image": "xa8", "position": 1}, {"image": "ct12", "position": 5}]}])");
    writeIndex();
    PrintScp scp({"--annotation-box", "--save", path("saved")});
    START_PRINT_SCP(scp);
    writeConfig(scp.port(), "ANNOTATION = yes\n");
    const e2e::CommandResult r = spoolrun({file("gapped"), file("beyond")});
    ASSERT_FALSE(r.timedOut) << r.output;
    drain(scp);

    const std::vector<JsonValue> created = scp.seen("filmBoxCreated");
    ASSERT_EQ(created.size(), 2u) << scp.transcript();
    const JsonValue& imageBoxes = created[0]["imageBoxes"];
    const JsonValue& annotationBoxes = created[0]["annotationBoxes"];
    ASSERT_EQ(imageBoxes.size(), 4u);
    ASSERT_EQ(annotationBoxes.size(), 2u);
    std::vector<std::string> positions;
    std::vector<std::string> notes;
    for (const JsonValue& set : scp.seen("nSet")) {
        const std::string instance = set["sopInstance"].text();
        EXPECT_NE(instance, imageBoxes[2].text()) << "nothing goes to position 3";
        if (set["sopClass"].text() == e2e::printuid::ImageBox) {
            const std::string position = set["dataset"]["ImageBoxPosition"].text();
            positions.push_back(position);
            EXPECT_EQ(instance, imageBoxes[std::stoul(position) - 1].text()) << "image box at " << position;
        } else {
            notes.push_back(set["dataset"]["AnnotationPosition"].text() + " " + set["dataset"]["TextString"].text());
            EXPECT_EQ(instance, annotationBoxes[1].text()) << "the annotation at position 2";
        }
    }
    EXPECT_EQ(positions, (std::vector<std::string>{"1", "2", "4"})) << scp.transcript();
    EXPECT_EQ(notes, std::vector<std::string>{"2 Right knee"});
    EXPECT_EQ(check(3, "mr16", 12), "ok") << "position 4 shows its own image";

    // The second film: position 5 of four boxes.
    EXPECT_TRUE(holds(r.output, "spooler: printer created 4 image box(es) for a film of 5\n"
                                "spooler: printer communication failed, unable to create basic film box.\n"))
        << r.output;
    EXPECT_EQ(scp.seen("nSet").size(), 4u) << "the second film sets no box";
    EXPECT_EQ(scp.seen("nAction").size(), 1u);
}

// Under the default settings a LIN OD presentation LUT is neither sent
// (an IDENTITY one is) nor rendered here: the log says so once, and the
// film prints all the same.
TEST_F(SpoolrunPrintTest, ALinODLUTNobodyAppliesIsReported)
{
    make(R"([{"name": "linod", "format": "STANDARD\\1,2", "filmLut": "1.2.19.7",
              "boxes": [{"image": "ct12"}, {"image": "xa8"}], "luts": [{"uid": "1.2.19.7", "shape": "LIN OD"}]}])");
    writeIndex();
    PrintScp scp({"--presentation-lut", "--save", path("saved")});
    START_PRINT_SCP(scp);
    writeConfig(scp.port(), "SUPPORTSPRESENTATIONLUT = yes\n");
    const e2e::CommandResult r = spoolrun({file("linod")});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    drain(scp);
    const std::string warning =
        "Warning: LIN OD presentation LUT '1.2.19.7' is applied neither by the printer nor here, printing without "
        "it.\n";
    EXPECT_TRUE(holds(r.output, warning)) << r.output;
    EXPECT_EQ(r.output.find(warning), r.output.rfind(warning)) << "one line per film\n" << r.output;
    const std::vector<JsonValue> creates = scp.seen("nCreate");
    ASSERT_FALSE(creates.empty());
    EXPECT_EQ(creates[0]["dataset"]["PresentationLUTShape"].text(), "IDENTITY");
    EXPECT_EQ(scp.seen("nAction").size(), 1u) << scp.transcript();
    EXPECT_EQ(check(1, "ct12", 12), "ok");
    EXPECT_EQ(check(2, "xa8", 12), "ok");
}

// A file the spooler refuses says why: the line that it is no valid Stored
// Print object, then one line naming the first rule it breaks; a file that
// cannot be loaded says why in its first line.
TEST_F(SpoolrunPrintTest, ARefusedFileSaysWhy)
{
    writeConfig(1);  // never reached: no file gets as far as the printer
    const std::string text = path("notes.txt");
    std::ofstream(text) << "a text, not a DICOM file\n";
    const std::string damaged = path("damaged.dcm");
    // "DICM", then a meta header element longer than the file.
    std::ofstream(damaged, std::ios::binary) << std::string(128, '\0') << "DICM"
                                             << std::string("\x02\x00\x10\x00UI\xff", 7);
    struct Case
    {
        std::string file;
        std::string reason;  // of the data set; empty for a file not loaded
        std::string loadFailure;
    };
    const std::string images = "ImageBoxContentSequence (2130,0040) item ";
    const Case cases[] = {
        {printtest::storedPrintFile("image_box_without_sop_instance_uid"),
         images + "2: SOPInstanceUID (0008,0018) is missing", ""},
        {printtest::storedPrintFile("image_box_without_retrieve_ae_title"),
         images + "1: ReferencedImageSequence (0008,1140): RetrieveAETitle (0008,0054) is missing", ""},
        {printtest::storedPrintFile("capabilities_stored_print"),
         "PrintManagementCapabilitiesSequence (2130,0010) item 4: ReferencedSOPClassUID (0008,1150) "
         "'1.2.840.10008.5.1.1.27' is not a SOP class this spooler prints with",
         ""},
        {printtest::storedPrintFile("lut_reference_unknown"),
         "ReferencedPresentationLUTSequence (2050,0500): ReferencedSOPInstanceUID (0008,1155) "
         "'1.2.826.0.1.3680043.2.1143.17.99' names no presentation LUT of PresentationLUTContentSequence (2130,0080)",
         ""},
        {printtest::storedPrintFile("image_box_positions_twice"),
         images + "3: ImageBoxPosition (2020,0010) 1 is the position of item 1 too", ""},
        {path("missing.dcm"), "", "No such file or directory"},
        {path("images"), "", "Is a directory"},
        {text, "", "not a DICOM file"},
        {damaged, "", "damaged DICOM file (Invalid Stream)"},
    };
    std::vector<std::string> files;
    for (const Case& c : cases)
        files.push_back(c.file);
    const e2e::CommandResult r = spoolrun(files);
    ASSERT_FALSE(r.timedOut) << r.output;
    size_t reasons = 0;
    for (const Case& c : cases) {
        const std::string notValid = "spooler: file '" + c.file + "' is not a valid Stored Print object\n";
        if (c.loadFailure.empty()) {
            ++reasons;
            EXPECT_TRUE(holds(r.output, notValid + "spooler: reason: " + c.reason + "\n"))
                << "missing for " << c.file << ":\n" << c.reason << "\nin\n" << r.output;
        } else {
            EXPECT_TRUE(holds(r.output, "spooler: unable to load file '" + c.file + "': " + c.loadFailure + "\n" +
                                            notValid))
                << "missing for " << c.file << ": " << c.loadFailure << "\nin\n" << r.output;
        }
    }
    size_t lines = 0;
    for (size_t at = r.output.find("spooler: reason: "); at != std::string::npos;
         at = r.output.find("spooler: reason: ", at + 1))
        ++lines;
    EXPECT_EQ(lines, reasons) << "exactly one reason line per refused data set\n" << r.output;
    EXPECT_FALSE(holds(r.output, "connection setup")) << r.output;
}

// Spooler mode: the job files of the prefix and printer, each job's own
// film session settings, an object missing from the index, job files that
// are no plain files, control characters echoed only escaped, the end on a
// terminate job, and the index stamped at the end.
TEST_F(SpoolrunPrintTest, SpoolerModePrintsTheJobsOfItsSpoolDirectoryUntilTerminate)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,2", "boxes": [{"image": "ct12"}, {"image": "cine",
              "frame": 4}]},
             {"name": "lost", "format": "STANDARD\\1,1", "boxes": [{"image": "mr16"}]}])");
    writeIndex({"mr16"});
    const std::string indexPath = path("db/index.dat");
    const struct timespec old[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, indexPath.c_str(), old, 0), 0);

    PrintScp scp({"--save", path("saved")});
    START_PRINT_SCP(scp);
    writeConfig(scp.port(), "SUPPORTS12BIT = yes\n");
    job("run_LP1_1.job", jobFor("film") + "mediumtype CLEAR FILM\r\ncopies 250\r\nlabel Night shift\r\n");
    job("run_LP1_2.job", jobFor("lost"));
    job("run_LP1_3.job", jobFor("film") + "\x1b[2Jcolour red\n");
    job("secret", jobFor("film"));
    ASSERT_EQ(::symlink(path("spool/secret").c_str(), path("spool/run_LP1_4.job").c_str()), 0);
    ASSERT_EQ(::mkfifo(path("spool/run_LP1_5.job").c_str(), 0600), 0);
    job("run_LP1_6.job", "terminate\n");

    const e2e::CommandResult r = spoolrun({"--spool", "run", "--sleep", "0"});
    ASSERT_FALSE(r.timedOut) << "a FIFO job file must not hold the spooler\n" << r.output;
    EXPECT_EQ(r.exitCode, 0) << r.output;
    drain(scp);

    const std::string log = contents(path("spool/run_LP1.log"));
    const std::string spool = path("spool");
    for (const std::string& line : std::vector<std::string>{
             "spooler: unable to locate image file in database.\n",
             "spooler: error occured during spooling of Stored Print object '" + file("lost") + "', job file '" +
                 spool + "/run_LP1_2.job' kept as '" + spool + "/run_LP1_2.job.failed'\n",
             "spooler: unknown keyword '\\x1b[2Jcolour' in job file '" + spool + "/run_LP1_3.job'\n",
             "spooler: job file '" + spool + "/run_LP1_4.job' is a symbolic link, not read\n",
             "spooler: job file '" + spool + "/run_LP1_5.job' is not a plain file, not read\n",
         })
        EXPECT_TRUE(holds(log, line)) << "missing: " << line << "in\n" << log;
    EXPECT_FALSE(holds(log, "\x1b")) << log;

    // One film printed, with the job's own settings; the lost one stopped
    // before its image box; nothing for the link, the FIFO or the bad file.
    EXPECT_EQ(scp.seen("nAction").size(), 1u) << scp.transcript();
    const std::vector<JsonValue> creates = scp.seen("nCreate");
    ASSERT_EQ(creates.size(), 4u) << scp.transcript();
    EXPECT_EQ(creates[0]["dataset"]["MediumType"].text(), "CLEAR FILM");
    EXPECT_EQ(creates[0]["dataset"]["NumberOfCopies"].text(), "250");
    EXPECT_EQ(creates[0]["dataset"]["FilmSessionLabel"].text(), "Night shift");
    EXPECT_FALSE(creates[2]["dataset"].has("MediumType")) << "the next job starts from the printer's defaults";
    EXPECT_EQ(scp.seen("nSet").size(), 2u);
    EXPECT_EQ(check(1, "ct12", 12), "ok");
    EXPECT_EQ(check(2, "cine", 12, 3), "ok");

    for (int n = 1; n <= 6; ++n) {
        const std::string name = path("spool/run_LP1_" + std::to_string(n) + ".job");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name))) << name;
    }
    EXPECT_EQ(contents(path("spool/secret")), jobFor("film")) << "a link's target is never touched";
    struct stat info;
    ASSERT_EQ(::stat(indexPath.c_str(), &info), 0);
    EXPECT_GT(info.st_mtime, 1000) << "the run read the index";
}

// Two printers on one spool directory, one name the start of the other's:
// each spooler prints only its own jobs, on its own printer, and ends only
// on its own terminate job.  The second is named in lower case, as its
// section is not: its jobs and its log go by the configuration's name.
TEST_F(SpoolrunPrintTest, EachSpoolerOfOneSpoolDirectoryPrintsAndEndsOnlyOnItsOwnJobs)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex();
    PrintScp laser;
    START_PRINT_SCP(laser);
    PrintScp laser2;
    START_PRINT_SCP(laser2);
    writeConfig(0, "", "", printerSection(laser.port(), "", "LASER") + printerSection(laser2.port(), "", "LASER_2"));
    const std::map<std::string, std::string> jobs = {
        {"p_LASER_1.job", jobFor("film") + "label for LASER\n"},
        {"p_LASER_2_1.job", jobFor("film") + "label for LASER_2\n"},
        {"p_LASER_2_2.job", "terminate\n"},
        {"p_LASER_3.job", "terminate\n"},
    };
    for (const auto& j : jobs)
        job(j.first, j.second);

    struct Case { const char* printer; PrintScp* scp; const char* label; const char* log; std::vector<std::string> own; };
    const Case cases[] = {
        {"LASER", &laser, "for LASER", "p_LASER.log", {"p_LASER_1.job", "p_LASER_3.job"}},
        {"laser_2", &laser2, "for LASER_2", "p_LASER_2.log", {"p_LASER_2_1.job", "p_LASER_2_2.job"}},
    };
    std::set<std::string> done;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        const e2e::CommandResult r = spoolrun({"-p", c.printer, "--spool", "p", "--sleep", "0"}, 30000);
        ASSERT_FALSE(r.timedOut) << "the spooler ends on its own terminate job\n" << r.output;
        EXPECT_EQ(r.exitCode, 0) << r.output;
        drain(*c.scp);
        const std::vector<JsonValue> creates = c.scp->seen("nCreate");
        ASSERT_EQ(creates.size(), 2u) << c.scp->transcript();
        EXPECT_EQ(creates[0]["dataset"]["FilmSessionLabel"].text(), c.label);
        EXPECT_EQ(c.scp->seen("nAction").size(), 1u);
        const std::string log = contents(path(std::string("spool/") + c.log));
        EXPECT_FALSE(holds(log, "job file")) << "the other's job files are not reported\n" << log;
        for (const std::string& name : c.own) {
            EXPECT_FALSE(std::filesystem::exists(path("spool/" + name))) << name;
            EXPECT_EQ(contents(path("spool/" + name + ".old")), jobs.at(name)) << name;
            done.insert(name);
        }
        for (const auto& j : jobs) {
            if (done.count(j.first) == 0) {
                EXPECT_EQ(contents(path("spool/" + j.first)), j.second) << j.first << " is left alone";
            }
        }
    }
    EXPECT_EQ(laser.seen("nCreate").size(), 2u) << "the second spooler sent nothing to the first printer";
}

// A job whose printing fails keeps its job file, as it was, under a name no
// pass reads, whatever DELETEPRINTJOBS says, and the log line that reports
// the failure says where; a printed job's file is disposed of as before.
TEST_F(SpoolrunPrintTest, AJobThatFailsToPrintKeepsItsJobFile)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]},
             {"name": "later", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex({"later"});  // not (yet) in the index
    const std::string spool = path("spool");
    const std::string failed = "spooler: error occured during spooling of Stored Print object '" + file("film") + "'";
    const std::string lost = "spooler: unable to find Stored Print object for print job in database";
    struct Case
    {
        const char* what;
        bool printerUp;
        std::vector<std::string> scp;
        const char* first;    // the object of the first job
        std::string message;  // reports the first job's failure
        bool secondPrinted;
    };
    const Case cases[] = {
        {"printer down", false, {}, "film", failed, false},
        {"printer refuses the film", true, {"--status", "nAction=0xC602"}, "film", failed, false},
        {"Stored Print object not in the index", true, {}, "later", lost, true},
    };
    for (const Case& c : cases) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (deleting ? ", DELETEPRINTJOBS" : ""));
            std::filesystem::remove_all(spool);
            ASSERT_TRUE(std::filesystem::create_directory(spool));
            const std::string first = jobFor(c.first) + "label first\n";
            const std::string second = jobFor("film") + "label second\n";
            job("p_LP1_1.job", first);
            job("p_LP1_2.job", second);
            job("p_LP1_3.job", "terminate\n");
            std::unique_ptr<PrintScp> scp;
            int port = serverproc::freeLoopbackPort();
            if (c.printerUp) {
                scp.reset(new PrintScp(c.scp));
                START_PRINT_SCP(*scp);
                port = scp->port();
            }
            writeConfig(port, "", std::string("DELETEPRINTJOBS = ") + (deleting ? "yes" : "no") + "\n");
            const e2e::CommandResult r = spoolrun({"--spool", "p", "--sleep", "0"});
            ASSERT_FALSE(r.timedOut) << r.output;
            EXPECT_EQ(r.exitCode, 0) << r.output;
            if (scp)
                drain(*scp);
            const std::string log = contents(spool + "/p_LP1.log");
            EXPECT_TRUE(holds(log, c.message + ", job file '" + spool + "/p_LP1_1.job' kept as '" + spool +
                                       "/p_LP1_1.job.failed'\n"))
                << log;
            EXPECT_EQ(contents(spool + "/p_LP1_1.job.failed"), first) << "kept as it was";
            if (c.secondPrinted) {
                EXPECT_EQ(contents(spool + "/p_LP1_2.job.old"), deleting ? "" : second) << log;
                EXPECT_FALSE(std::filesystem::exists(spool + "/p_LP1_2.job.failed")) << log;
            } else {
                EXPECT_EQ(contents(spool + "/p_LP1_2.job.failed"), second) << log;
            }
            EXPECT_EQ(std::filesystem::exists(spool + "/p_LP1_3.job.old"), !deleting);
            std::vector<std::string> left;
            for (const auto& entry : std::filesystem::directory_iterator(spool)) {
                const std::string name = entry.path().filename().string();
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0)
                    left.push_back(name);
                EXPECT_EQ(name.find(".printing"), std::string::npos) << name;
            }
            EXPECT_TRUE(left.empty()) << "no job file is read again";
        }
    }
}

// A spooler stopped while it prints (here killed, as SIGKILL leaves no
// chance to tidy up) leaves the job's file under its held name, even with
// DELETEPRINTJOBS; renamed back, the job prints.
TEST_F(SpoolrunPrintTest, AJobStaysRecoverableWhenTheSpoolerIsStoppedWhilePrinting)
{
    make(R"([{"name": "film", "format": "STANDARD\\1,1", "boxes": [{"image": "xa8"}]}])");
    writeIndex();
    const std::string held = path("spool/p_LP1_1.job.printing");
    const std::string bytes = jobFor("film") + "label night\n";
    job("p_LP1_1.job", bytes);
    {
        // The printer falls silent at the image box; the spooler is
        // stopped long before its time-out would end the film.
        PrintScp silent({"--delay", "nSet=120000"});
        START_PRINT_SCP(silent);
        writeConfig(silent.port(), "TIMEOUT = 120\n", "DELETEPRINTJOBS = yes\n");
        const e2e::CommandResult r = spoolrun({"--spool", "p", "--sleep", "0"}, 15000);
        EXPECT_TRUE(r.timedOut) << r.output;
        EXPECT_FALSE(silent.next("nSet", 1000).isNull()) << "it was printing when it was stopped\n"
                                                          << silent.transcript();
    }
    EXPECT_EQ(contents(held), bytes);
    EXPECT_FALSE(std::filesystem::exists(path("spool/p_LP1_1.job")));

    ASSERT_EQ(::rename(held.c_str(), path("spool/p_LP1_1.job").c_str()), 0);
    job("p_LP1_2.job", "terminate\n");
    PrintScp printer;
    START_PRINT_SCP(printer);
    writeConfig(printer.port(), "", "DELETEPRINTJOBS = yes\n");
    const e2e::CommandResult r = spoolrun({"--spool", "p", "--sleep", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    drain(printer);
    ASSERT_EQ(printer.seen("nAction").size(), 1u) << printer.transcript();
    EXPECT_EQ(printer.seen("nCreate")[0]["dataset"]["FilmSessionLabel"].text(), "night");
    EXPECT_FALSE(std::filesystem::exists(held));
}

} // namespace
