// A DISPLAY file, as the spooler's configuration names one for its monitor:
// the input is the file's content, read by both display functions (CIELAB
// and GSDF), whose display LUTs are then built at a few depths, again after
// a change of the ambient light, and whose curve data text is written.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/DiCielabDisplayFunction.h"
#include "imaging/DiDisplayFunctionBase.h"
#include "imaging/DiGsdfDisplayFunction.h"
#include "imaging/DiMessage.h"
#include "tests/fuzz/FuzzScratchFile.h"

namespace {

std::string displayFile;
std::string curveFile;

// What every display LUT handed out must be: the count asked for and, when
// valid, entries that are DDLs of the display inside the table's range.
void checkLut(const DiDisplayFunctionBase& function, const DiDisplayLutBase* lut, std::uint32_t count)
{
    if (lut == nullptr)
        return;
    if (lut->count != count)
        std::abort();
    if (!lut->isValid())
        return;
    if (lut->data == nullptr || lut->minValue > lut->maxValue)
        std::abort();
    for (std::uint32_t i = 0; i < lut->count; ++i) {
        const Uint16 entry = lut->data[i];
        if (entry > function.getMaxDDLValue() || entry < lut->minValue || entry > lut->maxValue)
            std::abort();
    }
}

void exercise(DiDisplayFunctionBase& function)
{
    if (function.isValid()) {
        // A prepared curve holds every DDL 0..max in order.
        if (function.getValueCount() != static_cast<std::size_t>(function.getMaxDDLValue()) + 1)
            std::abort();
        for (std::size_t d = 0; d < function.getValueCount(); ++d)
            if (function.getDDLValues()[d] != d)
                std::abort();
    }
    // 16 bits is the same code as 12 over a table 16 times longer: the unit
    // tests build it; here it would only slow the search down.
    for (int bits : {1, 2, 8, 12, 17}) {
        const DiDisplayLutBase* lut = function.getDisplayLut(bits);
        if (!function.isValid() || bits < 2 || bits > 16) {
            if (lut != nullptr)
                std::abort();
            continue;
        }
        checkLut(function, lut, 1u << bits);
    }
    if (function.isValid()) {
        checkLut(function, function.getDisplayLut(8, 1), 1);
        checkLut(function, function.getDisplayLut(8, 300), 300);
    }
    if (function.setAmbientLight(function.getAmbientLight() + 1.5) != 1)
        std::abort();
    checkLut(function, function.getDisplayLut(10), 1024);
    if (function.getValueCount() <= 1024) {
        function.writeCurveData(curveFile.c_str(), true);
        function.writeCurveData(curveFile.c_str(), false);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    displayFile = fuzzfile::scratch("fuzz_display_file");
    curveFile = fuzzfile::scratch("fuzz_display_curve");
    std::atexit([] {
        unlink(displayFile.c_str());
        unlink(curveFile.c_str());
    });
    // Every message is formatted (the fuzzer closes the error stream).
    DiMessageLevel = DiMsgErrors | DiMsgWarnings | DiMsgInfo;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfile::write(displayFile, data, size);

    DiGsdfDisplayFunction gsdf(displayFile.c_str());
    exercise(gsdf);
    DiCielabDisplayFunction cielab(displayFile.c_str());
    exercise(cielab);
    return 0;
}
