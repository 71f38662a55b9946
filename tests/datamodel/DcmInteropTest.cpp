// Files written by an independent tool are read here, and files written
// here are read by independent tools: pydicom (Debian's python3-pydicom, for
// /usr/bin/python3) makes the fixtures and reads our files back, gdcmdump
// (Debian's libgdcm-tools) reads our files too.  Both sides print every
// element in one line format (see fixtures/dicom_peer.py), which is
// compared line by line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMetaInfo.h"
#include "datamodel/DcmPixelData.h"
#include "datamodel/DcmPixelSequence.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmTagConstants.h"
#include "DcmContainerTestSupport.h"
#include "DcmTestSupport.h"
#include "tests/support/PeerCommand.h"

namespace {

const char* const Python = peercmd::python();
const std::string PeerScript = std::string(PROJECT_SOURCE_DIR) + "/tests/datamodel/fixtures/dicom_peer.py";

using peercmd::run;

// The shell's own lookup decides: "command -v" exits with 0 when the tool is on PATH. Its output
// goes to /dev/null, so only the exit status counts, and each call starts a new shell.
bool haveGdcmdump()
{
    std::string out;
    return run("command -v gdcmdump >/dev/null 2>&1", out) == 0;
}

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body,
// ahead of Fixtures::get(), which runs the peer script. The macro ends in an open stream
// expression that the caller's semicolon closes.
#define REQUIRE_PYDICOM()                                                                          \
    if (!peercmd::havePydicom())                                                                   \
    GTEST_SKIP() << "pydicom is not installed for /usr/bin/python3 (Debian package python3-pydicom)"

#define REQUIRE_GDCMDUMP()                                                                         \
    if (!haveGdcmdump())                                                                           \
    GTEST_SKIP() << "gdcmdump is not on PATH (Debian package libgdcm-tools)"

// One element of a dump. The path names the enclosing sequences and item indexes too:
// (0008,1140)[0](0008,1150) is an element in the first item of a sequence. For a sequence itself
// the value is its number of items.
struct Line
{
    std::string path;
    std::string vr;
    std::string value;
};

// Cuts each line at its first two bars, so a value may hold further bars. Lines with fewer than
// two are dropped, which lets error output mixed into the text pass without becoming elements.
std::vector<Line> parseLines(const std::string& text)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        const size_t a = line.find('|');
        const size_t b = line.find('|', a + 1);
        // With no bar at all, a + 1 wraps round to 0 and the second search fails as well, so
        // substr is not reached with a bad position.
        if (a == std::string::npos || b == std::string::npos)
            continue;
        // For "(0028,0010)|US|512" a is 11 and b is 14: the path is the first 11 characters, the
        // VR the 2 from position 12, the value the rest from position 15.
        lines.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return lines;
}

std::vector<Line> peer(const std::string& command, const std::string& file)
{
    std::string out;
    // Error output is merged in so that a failing script explains itself in the test message. The
    // file name stands in single quotes for the shell and must not contain one itself.
    const int status = run(std::string(Python) + " " + PeerScript + " " + command + " '" + file + "' 2>&1", out);
    // Not an ASSERT, because those only work in functions returning void. After a failure the
    // caller still gets whatever lines could be parsed, possibly none.
    EXPECT_EQ(0, status) << command << " " << file << ":\n" << out;
    return parseLines(out);
}

// The lines of many files from one run of the peer script.
std::vector<std::vector<Line>> peerMany(const std::string& command, const std::vector<std::string>& files)
{
    std::string arguments;
    for (const std::string& f : files)
        arguments += " '" + f + "'";
    std::string out;
    const int status = run(std::string(Python) + " " + PeerScript + " " + command + arguments + " 2>&1", out);
    EXPECT_EQ(0, status) << command << ":\n" << out;
    std::vector<std::vector<Line>> result;
    std::istringstream in(out);
    std::string line;
    std::string current;
    bool started = false;
    while (std::getline(in, line)) {
        // Each file's lines follow a "#file " header. A header closes the block before it; text
        // ahead of the first header belongs to no file and is thrown away by the clear.
        if (line.compare(0, 6, "#file ") == 0) {
            if (started)
                result.push_back(parseLines(current));
            current.clear();
            started = true;
            continue;
        }
        // getline took the line end off; parseLines needs it back to tell the lines apart.
        current += line + "\n";
    }
    // No header follows the last file, so its block is closed here.
    if (started)
        result.push_back(parseLines(current));
    EXPECT_EQ(files.size(), result.size()) << out;
    // Callers pair the results with their files by index. After a failed run the missing ones
    // become empty lists, so the comparison fails instead of reading past the end.
    result.resize(files.size());
    return result;
}

std::string hexBytes(const Uint8* data, Uint32 n)
{
    std::string out;
    // Two digits and the terminating zero. The width in the format keeps leading zeros, so 0x0A
    // gives "0a" and every byte takes two characters.
    char text[3];
    for (Uint32 i = 0; i < n; ++i) {
        std::snprintf(text, sizeof(text), "%02x", data[i]);
        out += text;
    }
    return out;
}

// Decides which elements dumpItem prints as one trimmed text. A VR not listed here is printed as
// numbers, or failing that as raw bytes or words.
bool isStringVR(DcmVRCode vr)
{
    switch (vr) {
    case EVR_AE: case EVR_AS: case EVR_CS: case EVR_DA: case EVR_DS: case EVR_DT: case EVR_IS:
    case EVR_LO: case EVR_LT: case EVR_PN: case EVR_SH: case EVR_ST: case EVR_TM: case EVR_UI: case EVR_UT:
        return true;
    default:
        return false;
    }
}

// The backslash is DICOM's separator between values, so the numbers 1 and 2 come out as 1\2. A
// single value gets none.
std::string join(const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "\\" : "") + parts[i];
    return out;
}

// The value bytes of an element as implicit VR little endian carries them.
std::string implicitValueBytes(DcmElement& e)
{
    std::vector<Uint8> bytes;
    writeToMemory(e, bytes, TS_LittleEndianImplicit, LEN_Explicit);
    // An implicit VR header is 8 bytes, 4 for the tag and 4 for the length; what follows is the
    // value. An empty element yields just the header and so an empty string.
    return bytes.size() > 8 ? hexBytes(bytes.data() + 8, static_cast<Uint32>(bytes.size() - 8)) : "";
}

// A private element a reader cannot know: no creator, no dictionary entry.
bool unknownPrivate(DcmElement& e)
{
    // Private groups are odd. Elements below 0x0100 are left out because private creators and the
    // group length live there, and a reader knows their VR without a dictionary.
    return (e.getGTag() & 1) != 0 && e.getETag() >= 0x0100 && e.getTag().getEntry() == nullptr;
}

// Our side of the line format.  With implicitView the private elements
// appear as a reader of implicit VR sees them: bytes of VR UN.
void dumpItem(DcmItem& item, const std::string& prefix, std::vector<Line>& out, bool implicitView = false)
{
    for (Uint32 i = 0; i < item.getElementCount(); ++i) {
        DcmElement* e = item.getElement(i);
        char tagText[16];
        std::snprintf(tagText, sizeof(tagText), "(%04x,%04x)", e->getGTag(), e->getETag());
        const std::string path = prefix + tagText;
        const DcmVRCode id = e->ident();
        // Sequences are handled before the private test, so even with implicitView a private
        // sequence is shown with its items. PydicomAndGdcmReadWhatWeWrite deals with the one case
        // where a peer cannot see them.
        if (id == EVR_SQ) {
            DcmSequenceOfItems* sq = static_cast<DcmSequenceOfItems*>(e);
            // The sequence gets a line of its own ahead of its items, so an empty sequence still
            // shows up, with the value 0.
            out.push_back({path, "SQ", std::to_string(sq->getItemCount())});
            for (Uint32 k = 0; k < sq->getItemCount(); ++k)
                dumpItem(*sq->getItem(k), path + "[" + std::to_string(k) + "]", out, implicitView);
            continue;
        }
        if (implicitView && unknownPrivate(*e)) {
            out.push_back({path, "UN", implicitValueBytes(*e)});
            continue;
        }
        const std::string vr = e->getTag().getVR().getWritableName();
        std::vector<std::string> values;
        char number[64];
        if (isStringVR(id)) {
            FndString text;
            e->getFullString(text, false);
            std::string value(text.c_str());
            // DICOM pads text to an even length with a space, or with a zero byte for UIDs. The
            // padding is not part of the value and is taken off, along with any other trailing
            // blanks.
            while (!value.empty() && (value.back() == ' ' || value.back() == '\0'))
                value.pop_back();
            out.push_back({path, vr, value});
            continue;
        }
        // An empty element skips the loop and ends up in the binary branch below, which gives it a
        // line with an empty value.
        const Uint32 vm = e->getLength() == 0 ? 0 : e->getVM();
        for (Uint32 k = 0; k < vm; ++k) {
            switch (id) {
            case EVR_US: { Uint16 v = 0; e->getUint16(v, k); values.push_back(std::to_string(v)); break; }
            case EVR_SS: { Sint16 v = 0; e->getSint16(v, k); values.push_back(std::to_string(v)); break; }
            case EVR_UL: case EVR_up: { Uint32 v = 0; e->getUint32(v, k); values.push_back(std::to_string(v)); break; }
            case EVR_SL: { Sint32 v = 0; e->getSint32(v, k); values.push_back(std::to_string(v)); break; }
            case EVR_FL: {
                Float32 v = 0; e->getFloat32(v, k);
                // Nine significant digits are enough to tell any two 32 bit floats apart, and the
                // 17 used for EVR_FD do the same for 64 bit ones, so equal text means equal
                // numbers.
                std::snprintf(number, sizeof(number), "%.9g", static_cast<double>(v));
                values.push_back(number);
                break;
            }
            case EVR_FD: {
                Float64 v = 0; e->getFloat64(v, k);
                std::snprintf(number, sizeof(number), "%.17g", v);
                values.push_back(number);
                break;
            }
            case EVR_AT: {
                DcmTagId v; e->getTagId(v, k);
                std::snprintf(number, sizeof(number), "(%04x,%04x)", v.getGroup(), v.getElement());
                values.push_back(number);
                break;
            }
            default:
                break;
            }
            if (!values.empty() && values.size() != k + 1)
                break;
        }
        // VRs without a case above, such as OB, OW and UN, leave the list empty and go on to the
        // binary output.
        if (!values.empty()) {
            out.push_back({path, vr, join(values)});
            continue;
        }
        if (id == EVR_PixelData) {
            DcmPixelData* pixels = static_cast<DcmPixelData*>(e);
            DcmPixelRepresentation* rep = pixels->getCurrentRepresentation();
            // A current representation means encapsulated pixel data: all items are printed in
            // order, separated by commas, starting with item 0, which holds the offset table.
            // Without one the pixels are native and are printed like other binary values.
            if (rep != nullptr) {
                std::string fragments = "frag:";
                DcmPixelSequence* sq = rep->pixSeq;
                for (Uint32 k = 0; k < sq->getItemCount(); ++k) {
                    DcmPixelItem* fragment = nullptr;
                    sq->getItem(fragment, k);
                    Uint8* bytes = nullptr;
                    fragment->getUint8Array(bytes);
                    fragments += (k ? "," : "") + hexBytes(bytes, fragment->getLength());
                }
                out.push_back({path, "OB", fragments});
                continue;
            }
        }
        // For pixel and overlay data the identifier is a code of its own that does not say OB or
        // OW, so the VR name is taken from the tag. It decides between words and bytes below.
        const std::string binaryVR = (id == EVR_PixelData || id == EVR_OverlayData) ? e->getTag().getVRName() : vr;
        if (binaryVR == "OW") {
            Uint16* words = nullptr;
            e->getUint16Array(words);
            std::string text;
            // Words are printed as numbers, not as bytes, so the text does not depend on byte
            // order: 0x0102 gives "0102" from little and big endian files alike. The length counts
            // bytes, hence the halving.
            for (Uint32 k = 0; words != nullptr && k < e->getLength() / 2; ++k) {
                std::snprintf(number, sizeof(number), "%04x", words[k]);
                text += number;
            }
            out.push_back({path, "OW", text});
        } else {
            Uint8* bytes = nullptr;
            e->getUint8Array(bytes);
            out.push_back({path, binaryVR, bytes != nullptr ? hexBytes(bytes, e->getLength()) : ""});
        }
    }
}

std::vector<Line> ourDump(DcmDataset& dataset, bool implicitView = false)
{
    std::vector<Line> out;
    dumpItem(dataset, "", out, implicitView);
    return out;
}

// The reverse of parseLines, used to show both dumps in failure messages.
std::string render(const std::vector<Line>& lines)
{
    std::string out;
    for (const Line& l : lines)
        out += l.path + "|" + l.vr + "|" + l.value + "\n";
    return out;
}

// The same elements with the same values (and VRs where the file carried
// them).
void expectSameValues(const std::vector<Line>& theirs, const std::vector<Line>& ours, bool compareVR,
                      const std::string& what)
{
    // The sizes are compared first because the loop indexes both lists with i. A single check at
    // the end prints both dumps whole, which shows a shifted or missing element better than a
    // mismatch per line would.
    bool same = theirs.size() == ours.size();
    for (size_t i = 0; same && i < theirs.size(); ++i) {
        same = theirs[i].path == ours[i].path && theirs[i].value == ours[i].value
               && (!compareVR || theirs[i].vr == ours[i].vr);
    }
    EXPECT_TRUE(same) << what << "\n--- independent tool:\n" << render(theirs) << "--- ours:\n" << render(ours);
}

// gdcmdump shows binary values only in part: those are "*"; numbers are
// compared as numbers.
void expectGdcmAgrees(const std::vector<Line>& gdcm, const std::vector<Line>& ours, const std::string& what)
{
    // This leaves only the helper, not the calling test, and keeps the loop from indexing past the
    // shorter list.
    ASSERT_EQ(ours.size(), gdcm.size()) << what << "\n--- gdcmdump:\n" << render(gdcm) << "--- ours:\n"
                                        << render(ours);
    for (size_t i = 0; i < ours.size(); ++i) {
        const Line& g = gdcm[i];
        const Line& o = ours[i];
        EXPECT_EQ(o.path, g.path) << what;
        // The path has been compared by now, so an abbreviated value still proves that the element
        // is there and in its place.
        if (g.value == "*")
            continue;
        if (g.vr == "FL" || g.vr == "FD") {
            const double a = std::strtod(g.value.c_str(), nullptr);
            const double b = std::strtod(o.value.c_str(), nullptr);
            // The tolerance is relative, 0.001 for a value of 1000, since the tool prints fewer
            // digits than we do. The small constant keeps it above zero when the value is 0.
            EXPECT_NEAR(a, b, 1e-6 * std::fabs(b) + 1e-12) << what << " " << o.path;
        } else {
            EXPECT_EQ(o.value, g.value) << what << " " << o.path;
        }
    }
}

// Removes the lines of an element and of everything inside it.
void dropPath(std::vector<Line>& lines, const std::string& path)
{
    // Items carry their sequence's path as a prefix, so dropping (0009,1010) also drops
    // (0009,1010)[0](0008,0100).
    std::vector<Line> kept;
    for (const Line& l : lines)
        if (l.path.compare(0, path.size(), path) != 0)
            kept.push_back(l);
    lines.swap(kept);
}

std::vector<Uint8> bytesOf(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return std::vector<Uint8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DcmCondition readFile(DcmFileFormat& file, const std::string& name)
{
    DcmFileStream stream(name.c_str(), DCM_ReadMode, true);
    file.beginTransfer();
    // TS_Unknown leaves it to the reader to find the syntax from the file. The result is kept so
    // that endTransfer also runs after a failed read.
    const DcmCondition c = file.read(stream, TS_Unknown, GL_NoChange, 4096);
    file.endTransfer();
    return c;
}

DcmCondition writeFile(DcmFileFormat& file, const std::string& name, DcmTransferSyntaxId syntax,
                       DcmLengthEncoding encoding, DcmGroupLengthMode gl = GL_Recalc)
{
    DcmFileStream stream(name.c_str(), DCM_WriteMode, false);
    file.beginTransfer();
    const DcmCondition c = file.write(stream, syntax, encoding, gl, PAD_NoChange, 0, 0, 0);
    file.endTransfer();
    // Closed before returning, because the callers hand the file to another process or read it
    // back straight away.
    stream.close();
    return c;
}

// The fixtures, made once per test program run.
class Fixtures
{
public:
    static Fixtures& get()
    {
        // Made on the first call, so a test skipped for lack of pydicom does not create any files.
        // The destructor removes the directory when the program ends.
        static Fixtures instance;
        return instance;
    }
    const std::string& dir() const { return directory; }
    std::string path(const std::string& name) const { return directory + "/" + name; }
    bool ok() const { return made; }
    const std::vector<DcmTransferSyntaxId>& encapsulated() const { return encapsulatedSyntaxes; }

private:
    Fixtures()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/dm-interop-XXXXXX";
        const char* d = ::mkdtemp(pattern);
        if (d == nullptr)
            return;
        directory = d;
        std::string uids;
        // Walks the identifiers as consecutive numbers. The UIDs go to the script in the order in
        // which the syntaxes are stored, and the tests rely on that: encapsulated_3.dcm is in the
        // syntax at index 3.
        for (int id = TS_LittleEndianImplicit; id <= TS_RLELossless; ++id) {
            const DcmTransferSyntax xfer(static_cast<DcmTransferSyntaxId>(id));
            if (xfer.isEncapsulated()) {
                encapsulatedSyntaxes.push_back(xfer.getId());
                uids += std::string(" ") + xfer.getUID();
            }
        }
        std::string out;
        // Stays false when the script fails, and also when no directory could be made; the tests
        // check it through ok().
        made = run(std::string(Python) + " " + PeerScript + " make " + directory + uids + " 2>&1", out) == 0;
        if (!made)
            std::cerr << out;
    }
    ~Fixtures()
    {
        // Without a directory of its own there is nothing to remove.
        if (directory.empty())
            return;
        std::string out;
        run("rm -rf '" + directory + "'", out);
    }

    std::string directory;
    bool made = false;
    std::vector<DcmTransferSyntaxId> encapsulatedSyntaxes;
};

// What a reader should find in a fixture: the syntax of its data set, and whether a preamble and
// meta header come first.
struct NativeFixture
{
    const char* name;
    DcmTransferSyntaxId syntax;
    bool meta;
};

const NativeFixture NativeFixtures[] = {
    {"implicit_le.dcm", TS_LittleEndianImplicit, true},  {"explicit_le.dcm", TS_LittleEndianExplicit, true},
    {"explicit_be.dcm", TS_BigEndianExplicit, true},     {"no_meta.dcm", TS_LittleEndianImplicit, false},
    {"odd_implicit.dcm", TS_LittleEndianImplicit, true}, {"odd_explicit.dcm", TS_LittleEndianExplicit, true},
};

} // namespace

TEST(DcmInterop, ReadsWhatPydicomWrote)
{
    REQUIRE_PYDICOM();
    Fixtures& fx = Fixtures::get();
    ASSERT_TRUE(fx.ok()) << "the fixtures could not be made";
    for (const NativeFixture& f : NativeFixtures) {
        const std::string name = fx.path(f.name);
        const std::vector<Line> theirs = peer("dump", name);
        ASSERT_FALSE(theirs.empty()) << f.name;

        DcmFileFormat file;
        CerrCapture err;
        ASSERT_EQ(DC_Normal, readFile(file, name)) << f.name;
        EXPECT_EQ(f.syntax, file.getDataset()->getOriginalXfer()) << f.name;
        EXPECT_EQ(f.meta, file.getMetaInfo()->isPreambleUsed()) << f.name;
        // The standard fixes the meta header to explicit VR little endian whatever the data set
        // uses, so even the implicit and big endian fixtures expect that here.
        EXPECT_EQ(f.meta ? TS_LittleEndianExplicit : TS_Unknown, file.getMetaInfo()->getMetaSyntax()) << f.name;
        // An implicit VR file carries no VRs; each side then takes them from its own dictionary,
        // so only paths and values are compared.
        expectSameValues(theirs, ourDump(*file.getDataset()), f.syntax != TS_LittleEndianImplicit, f.name);

        // The same bytes arriving in chunks through a memory stream (whose
        // buffers are always of even length, as the fragments of a
        // message are).
        const std::vector<Uint8> bytes = bytesOf(name);
        if (bytes.size() % 2 != 0)
            continue;
        DcmFileFormat fromMemory;
        ASSERT_EQ(DC_Normal, readFromMemory(fromMemory, bytes, TS_Unknown, 30)) << f.name;
        expectSameValues(theirs, ourDump(*fromMemory.getDataset()), f.syntax != TS_LittleEndianImplicit,
                         std::string(f.name) + " from memory");
    }
}

TEST(DcmInterop, ReadsEncapsulatedPixelDataOfEverySyntax)
{
    REQUIRE_PYDICOM();
    Fixtures& fx = Fixtures::get();
    ASSERT_TRUE(fx.ok());
    // Pins the number of encapsulated syntaxes, so that one dropping out of the table fails here
    // instead of silently going untested.
    ASSERT_EQ(19u, fx.encapsulated().size());
    TempDir out;
    std::vector<std::string> fixtures;
    std::vector<std::string> written;
    std::vector<std::vector<Line>> ours;
    for (size_t i = 0; i < fx.encapsulated().size(); ++i) {
        const DcmTransferSyntaxId syntax = fx.encapsulated()[i];
        const char* what = DcmTransferSyntax(syntax).getName();
        fixtures.push_back(fx.path("encapsulated_" + std::to_string(i) + ".dcm"));
        DcmFileFormat file;
        ASSERT_EQ(DC_Normal, readFile(file, fixtures.back())) << what;
        EXPECT_EQ(syntax, file.getDataset()->getOriginalXfer()) << what;
        ours.push_back(ourDump(*file.getDataset()));
        ASSERT_FALSE(ours.back().empty());
        // The pixel data is the last element, so its line is the last of the dump. The comma in
        // the pattern means at least one fragment follows the first item.
        EXPECT_EQ(0u, ours.back().back().value.find("frag:0000000012000000,")) << ours.back().back().value;
        // Written again in its syntax: a native one is refused, the pixel
        // data exist only encapsulated.
        written.push_back(out.path("encapsulated_" + std::to_string(i) + ".dcm"));
        ASSERT_EQ(DC_Normal, writeFile(file, written.back(), syntax, LEN_Explicit)) << what;
        EXPECT_NE(DC_Normal, writeFile(file, out.path("native.dcm"), TS_LittleEndianExplicit, LEN_Explicit));
    }
    // The peers run after the loop, once for each set, as starting Python for each file would be
    // slow. Results and dumps are matched by index.
    const std::vector<std::vector<Line>> theirFixtures = peerMany("dump", fixtures);
    const std::vector<std::vector<Line>> theirWritten = peerMany("dump", written);
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string name = DcmTransferSyntax(fx.encapsulated()[i]).getName();
        expectSameValues(theirFixtures[i], ours[i], true, name);
        expectSameValues(theirWritten[i], ours[i], true, "written in " + name);
    }
}

TEST(DcmInterop, PydicomAndGdcmReadWhatWeWrite)
{
    REQUIRE_PYDICOM();
    // gdcmdump is optional here: without it the pydicom half still runs, and the test reports
    // itself as skipped only at its end.
    const bool gdcm = haveGdcmdump();
    Fixtures& fx = Fixtures::get();
    ASSERT_TRUE(fx.ok());
    TempDir out;

    // Every fixture written in every native syntax with both length forms;
    // the peers then read all of them in one run each.
    struct Written
    {
        std::string name;
        std::string what;
        bool explicitVR;
        bool explicitLengths;
        std::vector<Line> ours;
        std::vector<Line> oursImplicitView;
    };
    std::vector<Written> written;
    for (const NativeFixture& f : NativeFixtures) {
        DcmFileFormat file;
        CerrCapture err;
        ASSERT_EQ(DC_Normal, readFile(file, fx.path(f.name))) << f.name;
        // Three syntaxes with two length forms each make 6 files per fixture, 36 for the six
        // fixtures. All are written from the same object in memory, so the index in the name keeps
        // them apart.
        for (DcmTransferSyntaxId syntax : {TS_LittleEndianImplicit, TS_LittleEndianExplicit, TS_BigEndianExplicit}) {
            for (DcmLengthEncoding enc : {LEN_Explicit, LEN_Undefined}) {
                Written w;
                w.what = std::string(f.name) + " written in " + DcmTransferSyntax(syntax).getName()
                         + (enc == LEN_Undefined ? ", undefined lengths" : ", explicit lengths");
                w.name = out.path("written-" + std::to_string(written.size()) + ".dcm");
                ASSERT_EQ(DC_Normal, writeFile(file, w.name, syntax, enc)) << w.what;
                w.explicitVR = DcmTransferSyntax(syntax).isExplicitVR();
                w.explicitLengths = (enc == LEN_Explicit);
                // Dumped after the write and not before, because writing can change the group
                // lengths held in the data set to suit the syntax and length form.
                w.ours = ourDump(*file.getDataset());
                w.oursImplicitView = ourDump(*file.getDataset(), true);
                written.push_back(w);
            }
        }
    }
    std::vector<std::string> names;
    for (const Written& w : written)
        names.push_back(w.name);
    const std::vector<std::vector<Line>> pydicomLines = peerMany("dump", names);
    std::vector<std::vector<Line>> gdcmLines;
    if (gdcm)
        gdcmLines = peerMany("gdcm", names);

    const std::string privateSequence = "(0009,1010)";
    for (size_t i = 0; i < written.size(); ++i) {
        const Written& w = written[i];
        std::vector<Line> theirs = pydicomLines[i];
        // An implicit VR reader cannot know the VR of unknown private elements and reports UN with
        // raw bytes, so it is compared with the view that shows them that way.
        std::vector<Line> expected = w.explicitVR ? w.ours : w.oursImplicitView;
        std::vector<Line> gdcmExpected = w.ours;
        std::vector<Line> gdcmSeen = gdcm ? gdcmLines[i] : std::vector<Line>();
        bool hasPrivateSequence = false;
        for (const Line& l : w.ours)
            hasPrivateSequence |= (l.path == privateSequence);
        // With undefined lengths the delimiters give the items away, so those files are compared
        // whole. Only implicit VR with explicit lengths needs the exception.
        if (!w.explicitVR && w.explicitLengths && hasPrivateSequence) {
            // Without VR and without delimiters nothing tells a reader that
            // an unknown private value holds items: it sees bytes.
            const Line* seen = nullptr;
            for (const Line& l : theirs)
                if (l.path == privateSequence)
                    seen = &l;
            ASSERT_NE(nullptr, seen) << w.what;
            EXPECT_EQ("UN", seen->vr) << w.what;
            // These are the little endian bytes of the item tag (FFFE,E000): the value the peer
            // took for plain bytes does begin with an item.
            EXPECT_EQ(0u, seen->value.find("feff00e0")) << w.what;
            // Taken out of all four lists, since the comparisons go by index and need both sides
            // to stay in step. The rest of the file is still checked.
            dropPath(theirs, privateSequence);
            dropPath(expected, privateSequence);
            dropPath(gdcmExpected, privateSequence);
            dropPath(gdcmSeen, privateSequence);
        }
        expectSameValues(theirs, expected, w.explicitVR, w.what);
        if (gdcm)
            expectGdcmAgrees(gdcmSeen, gdcmExpected, w.what);
    }
    if (!gdcm)
        GTEST_SKIP() << "gdcmdump is not on PATH (Debian package libgdcm-tools): only pydicom checked";
}

TEST(DcmInterop, GroupLengthsWeWriteAreReadBackByThePeers)
{
    REQUIRE_PYDICOM();
    Fixtures& fx = Fixtures::get();
    ASSERT_TRUE(fx.ok());
    TempDir out;
    DcmFileFormat file;
    ASSERT_EQ(DC_Normal, readFile(file, fx.path("explicit_le.dcm")));
    for (DcmLengthEncoding enc : {LEN_Explicit, LEN_Undefined}) {
        const std::string name = out.path("grouplengths.dcm");
        ASSERT_EQ(DC_Normal, writeFile(file, name, TS_LittleEndianExplicit, enc, GL_With));
        // The data set now holds the group lengths it was written with.
        const std::vector<Line> ours = ourDump(*file.getDataset());
        size_t groupLengths = 0;
        // Counts the paths ending in element 0000, inside items as well. A path has at least 11
        // characters, and testing that first keeps the start position of the comparison from
        // wrapping.
        for (const Line& l : ours)
            groupLengths += l.path.size() >= 11 && l.path.compare(l.path.size() - 6, 6, ",0000)") == 0;
        EXPECT_GT(groupLengths, 10u);
        expectSameValues(peer("dump", name), ours, true, "with group lengths");
        if (haveGdcmdump())
            expectGdcmAgrees(peer("gdcm", name), ours, "with group lengths");

        // Read back here, every group length equals the bytes of its group.
        DcmFileFormat again;
        ASSERT_EQ(DC_Normal, readFile(again, name));
        // A second copy of the same file has its group lengths computed afresh, while the first
        // keeps those read. Equal dumps mean the written lengths were right.
        DcmFileFormat recomputed;
        ASSERT_EQ(DC_Normal, readFile(recomputed, name));
        // The syntax and length form must be those of the file, as both change how many bytes a
        // group takes.
        recomputed.getDataset()->addGroupLengthElements(GL_Recalc, PAD_NoChange, TS_LittleEndianExplicit, enc, 0, 0, 0);
        expectSameValues(ourDump(*again.getDataset()), ourDump(*recomputed.getDataset()), true, "recomputed");
        // Takes the group lengths out again, so that the round with undefined lengths starts
        // without those of the round before.
        file.getDataset()->addGroupLengthElements(GL_Without, PAD_NoChange, TS_LittleEndianExplicit, enc, 0, 0, 0);
    }
}
