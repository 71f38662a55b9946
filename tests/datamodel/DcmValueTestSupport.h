#ifndef TESTS_DATAMODEL_DCMVALUETESTSUPPORT_H
#define TESTS_DATAMODEL_DCMVALUETESTSUPPORT_H

// Helpers for the tests of the element classes by VR: writing an element
// into bytes, reading a value from bytes in pieces, printing, and switching
// the process-wide data model switches for one test.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmMemoryStream.h"
#include "datamodel/DcmStringElement.h"
#include "foundation/FndTypes.h"
#include "DcmTestSupport.h"

// Sets a process-wide int switch for the life of the guard.
class SwitchGuard
{
public:
    SwitchGuard(int& theSwitch, int value) : target(theSwitch), saved(theSwitch) { target = value; }
    ~SwitchGuard() { target = saved; }

private:
    int& target;
    int saved;
};

// Header and value of object as written in syntax, drained from a buffer of
// bufferSize bytes after every call.  The last answer goes to *result.
inline std::vector<Uint8> writeObject(DcmObject& object, DcmTransferSyntaxId syntax,
                                      DcmCondition* result = nullptr, Uint32 bufferSize = 1024,
                                      DcmLengthEncoding encoding = LEN_Explicit)
{
    std::vector<Uint8> buffer(bufferSize);
    DcmMemoryStream out(buffer.data(), bufferSize, DCM_WriteMode);
    std::vector<Uint8> written;
    object.beginTransfer();
    DcmCondition c = DC_Normal;
    for (int calls = 0; calls < 100000; ++calls) {
        c = object.write(out, syntax, encoding);
        void* data = nullptr;
        Uint32 n = 0;
        out.takeBuffer(data, n);
        written.insert(written.end(), buffer.data(), buffer.data() + n);
        if (c != DC_StreamMustBeProcessedByClient)
            break;
    }
    object.endTransfer();
    if (result != nullptr)
        *result = c;
    return written;
}

// Reads the value of element (its header is taken as read) from bytes in
// syntax, handed over in pieces of piece bytes (0: all at once); the stream
// is marked as ending after the last piece.  A memory stream takes buffers
// of even length only, as the network hands them over: odd data get one
// more byte behind them, odd pieces one more byte each.
inline DcmCondition readValue(DcmElement& element, const std::vector<Uint8>& bytes,
                              DcmTransferSyntaxId syntax, size_t piece = 0,
                              Uint32 maxReadLength = 4096)
{
    std::vector<Uint8> data(bytes);
    if ((data.size() & 1) != 0)
        data.push_back(0xEE);
    DcmMemoryStream in(DCM_ReadMode);
    size_t step = (piece == 0 || piece > data.size()) ? data.size() : piece;
    step += step & 1;
    size_t offset = 0;
    element.beginTransfer();
    DcmCondition c = DC_Normal;
    do {
        const size_t n = (data.size() - offset < step) ? data.size() - offset : step;
        in.compactBuffers();
        in.attachBuffer(data.data() + offset, static_cast<Uint32>(n));
        offset += n;
        if (offset >= data.size())
            in.markEndOfData();
        c = element.read(in, syntax, GL_NoChange, maxReadLength);
    } while (c == DC_StreamMustBeProcessedByClient && offset < data.size());
    element.endTransfer();
    return c;
}

inline std::string printed(DcmObject& object, bool full = false, int level = 0)
{
    std::ostringstream out;
    object.print(out, full, level);
    return out.str();
}

inline std::string stringOf(DcmElement& element)
{
    char* s = nullptr;
    element.getString(s);
    return s == nullptr ? std::string("<null>") : std::string(s);
}

inline std::vector<Uint8> bytesOf(const std::string& s)
{
    return std::vector<Uint8>(s.begin(), s.end());
}

// The independent peer: Debian's python3 with pydicom (not the python3 that
// may come first on PATH).
inline const char* pydicomPython()
{
    return "/usr/bin/python3";
}

inline bool pydicomAvailable()
{
    const std::string probe = std::string(pydicomPython()) + " -c 'import pydicom' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

#define SKIP_WITHOUT_PYDICOM() \
    do { \
        if (!pydicomAvailable()) \
            GTEST_SKIP() << "python3-pydicom is not installed (/usr/bin/python3 cannot import pydicom)"; \
    } while (0)

// Runs script with pydicom on the given file names (made by TempDir, so
// free of quotes); answers what it printed, or "exit N: ..." on failure.
inline std::string runPydicom(TempDir& dir, const std::string& script, const std::vector<std::string>& files)
{
    const std::string scriptPath = dir.write("peer.py", script);
    const std::string outputPath = dir.path("peer.out");
    std::string command = std::string(pydicomPython()) + " '" + scriptPath + "'";
    for (const std::string& f : files)
        command += " '" + f + "'";
    command += " >'" + outputPath + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(outputPath);
    const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (status != 0)
        return "exit " + std::to_string(status) + ": " + output;
    return output;
}

inline DcmCondition loadFile(DcmFileFormat& file, const std::string& path)
{
    DcmFileStream stream(path.c_str(), DCM_ReadMode, true);
    file.beginTransfer();
    const DcmCondition c = file.read(stream, TS_Unknown, GL_NoChange, 4096);
    file.endTransfer();
    return c;
}

inline DcmCondition saveFile(DcmFileFormat& file, const std::string& path, DcmTransferSyntaxId syntax)
{
    DcmFileStream stream(path.c_str(), DCM_WriteMode, false);
    file.beginTransfer();
    const DcmCondition c = file.write(stream, syntax, LEN_Explicit);
    file.endTransfer();
    return c;
}

// The element of the data set with that tag, or null.
inline DcmElement* findElement(DcmDataset* dataset, const DcmTagId& tag)
{
    for (Uint32 i = 0; dataset != nullptr && i < dataset->getElementCount(); ++i) {
        DcmElement* e = dataset->getElement(i);
        if (e != nullptr && e->getTag() == tag)
            return e;
    }
    return nullptr;
}

#endif
