// A C-FIND identifier as the worklist server gets it: read as message
// exchange reads a data set (in pieces, in the syntax of the presentation
// context), checked by the worklist database and matched against a small
// fixed worklist directory (three ".wl" files and "lockfile", written when
// the target starts); every pending response is built and written as it
// would be sent.
//
// Input: byte 0 options (bits 0-1 the syntax: implicit VR little endian,
// explicit little endian, explicit big endian, detect; bit 2 cancels after
// the first response; bit 3 lets an invalid query go on), byte 1 the number
// (0 to 7) of piece sizes that follow, one byte b each (size 2 * (b + 1)),
// then the identifier.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "apps/ordersrv/WorklistDatabase.h"
#include "datamodel/DcmElement.h"
#include "tests/fuzz/FuzzDataModel.h"

using namespace fuzzdm;

namespace {

std::string worklistDirectory;

// Explicit VR little endian bytes, enough for the fixed worklist files.
class Writer
{
public:
    std::vector<Uint8> bytes;

    void u16(Uint16 v)
    {
        bytes.push_back(static_cast<Uint8>(v));
        bytes.push_back(static_cast<Uint8>(v >> 8));
    }
    void u32(Uint32 v)
    {
        u16(static_cast<Uint16>(v));
        u16(static_cast<Uint16>(v >> 16));
    }
    void element(Uint16 group, Uint16 elem, const char* vr, std::string value)
    {
        if (value.size() % 2 != 0)
            value += std::string(vr) == "UI" ? '\0' : ' ';
        u16(group);
        u16(elem);
        bytes.push_back(static_cast<Uint8>(vr[0]));
        bytes.push_back(static_cast<Uint8>(vr[1]));
        if (std::string(vr) == "OB") {
            // Reserved bytes and a 4-byte length.
            u16(0);
            u32(static_cast<Uint32>(value.size()));
        } else {
            u16(static_cast<Uint16>(value.size()));
        }
        bytes.insert(bytes.end(), value.begin(), value.end());
    }
    void ul(Uint16 group, Uint16 elem, Uint32 value)
    {
        u16(group);
        u16(elem);
        bytes.push_back('U');
        bytes.push_back('L');
        u16(4);
        u32(value);
    }
    // A sequence of undefined length whose items of undefined length hold
    // the given encoded elements.
    void sequence(Uint16 group, Uint16 elem, const std::vector<std::vector<Uint8>>& items)
    {
        u16(group);
        u16(elem);
        bytes.push_back('S');
        bytes.push_back('Q');
        u16(0);
        u32(0xFFFFFFFF);
        for (const std::vector<Uint8>& item : items) {
            u16(0xFFFE);
            u16(0xE000);
            u32(0xFFFFFFFF);
            bytes.insert(bytes.end(), item.begin(), item.end());
            u16(0xFFFE);
            u16(0xE00D);
            u32(0);
        }
        u16(0xFFFE);
        u16(0xE0DD);
        u32(0);
    }
};

std::vector<Uint8> step(const char* modality, const char* station, const char* date, const char* time,
                        const char* id)
{
    Writer w;
    w.element(0x0008, 0x0060, "CS", modality);
    w.element(0x0032, 0x1070, "LO", "CONTRAST");
    w.element(0x0040, 0x0001, "AE", station);
    w.element(0x0040, 0x0002, "DA", date);
    w.element(0x0040, 0x0003, "TM", time);
    w.element(0x0040, 0x0006, "PN", "Smith^Anna");
    w.element(0x0040, 0x0007, "LO", "Knee MR");
    w.element(0x0040, 0x0009, "SH", id);
    w.element(0x0040, 0x0010, "SH", "ROOM1");
    return w.bytes;
}

void writeWorklistFile(const char* name, const char* patient, const char* patientID, const char* accession,
                       const std::vector<std::vector<Uint8>>& steps)
{
    Writer meta;
    meta.element(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.element(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.31");
    meta.element(0x0002, 0x0003, "UI", std::string("1.2.999.4.") + (patientID + 1));
    meta.element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    Writer file;
    file.bytes.assign(128, 0);
    file.bytes.insert(file.bytes.end(), {'D', 'I', 'C', 'M'});
    file.ul(0x0002, 0x0000, static_cast<Uint32>(meta.bytes.size()));
    file.bytes.insert(file.bytes.end(), meta.bytes.begin(), meta.bytes.end());
    file.element(0x0008, 0x0005, "CS", "ISO_IR 100");
    file.element(0x0008, 0x0050, "SH", accession);
    file.element(0x0008, 0x0090, "PN", "Brown^Carl");
    file.element(0x0010, 0x0010, "PN", patient);
    file.element(0x0010, 0x0020, "LO", patientID);
    file.element(0x0010, 0x0030, "DA", "19700101");
    file.element(0x0010, 0x0040, "CS", "F");
    file.element(0x0020, 0x000D, "UI", std::string("1.2.999.5.") + (patientID + 1));
    file.element(0x0032, 0x1060, "LO", "MR KNEE");
    file.sequence(0x0040, 0x0100, steps);
    file.element(0x0040, 0x1001, "SH", std::string("RP") + patientID);
    file.element(0x0040, 0x1003, "SH", "HIGH");

    const std::string path = worklistDirectory + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    require(f != nullptr && std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) == file.bytes.size());
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(folder) + "/fuzz_worklist_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    require(mkdtemp(name.data()) != nullptr);
    worklistDirectory = name.data();
    std::FILE* lock = std::fopen((worklistDirectory + "/lockfile").c_str(), "wb");
    require(lock != nullptr);
    std::fclose(lock);
    writeWorklistFile("doe.wl", "Doe^Jane", "P1", "A100",
                      {step("MR", "SCANNER1", "20240101", "080000", "S1"),
                       step("CT", "SCANNER2", "20240102", "1430", "S2")});
    writeWorklistFile("roe.wl", "Roe^Richard", "P2", "A200", {step("MR", "SCANNER1", "20240315", "1200", "S3")});
    writeWorklistFile("nguyen.wl", "Nguyen^Van^^Dr", "P3", "", {step("US", "ECHO", "20231231", "235959.5", "S4")});
    std::atexit([] {
        for (const char* f : {"doe.wl", "roe.wl", "nguyen.wl", "lockfile"})
            unlink((worklistDirectory + "/" + f).c_str());
        rmdir(worklistDirectory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const DcmTransferSyntaxId syntaxes[4] = {TS_LittleEndianImplicit, TS_LittleEndianExplicit,
                                                    TS_BigEndianExplicit, TS_Unknown};
    const Uint8 options = data[0];
    const std::size_t count = data[1] % 8;
    if (size < 2 + count)
        return 0;
    std::vector<Uint32> sizes;
    for (std::size_t i = 0; i < count; ++i)
        sizes.push_back(2 * (static_cast<Uint32>(data[2 + i]) + 1));

    DcmDataset identifiers;
    if (readInPieces(identifiers, syntaxes[options & 3], data + 2 + count, size - 2 - count, sizes) != DC_Normal)
        return 0;
    readEveryValue(identifiers);
    DcmTransferSyntaxId out = identifiers.getOriginalXfer();
    if (out == TS_Unknown || out == TS_VirtualBigEndianImplicit)
        out = TS_LittleEndianImplicit;

    WorklistDatabase database(worklistDirectory.c_str());
    database.setFailOnInvalidQuery((options & 8) == 0);
    Uint16 status = database.startFindRequest(&identifiers);
    std::ostringstream printed;
    for (int responses = 0; (status & 0xFF00) == 0xFF00; ++responses) {
        // Three files hold four procedure steps: there is no fifth match.
        require(responses < 4);
        DcmDataset* response = database.nextFindResponse(&status);
        require(response != nullptr);
        if ((status & 0xFF00) == 0xFF00) {
            std::vector<Uint8> bytes;
            writeAll(*response, out, LEN_Explicit, 16384, &bytes);
            response->print(printed, true);
            readEveryValue(*response);
        }
        delete response;
        if ((options & 4) != 0 && (status & 0xFF00) == 0xFF00)
            status = database.terminateFindRequest();
    }
    for (DcmElement* detail : {database.invalidValueTags(), database.errorCommentElement()})
        if (detail != nullptr)
            detail->print(printed, true);
    require(!database.holdsReadLock());
    return 0;
}
