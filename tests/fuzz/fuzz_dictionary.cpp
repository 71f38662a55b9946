// A data dictionary text file, as "DCMDICTPATH" names one: the input is the
// file's content, loaded into a dictionary of its own and then looked up.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmDataDictionary.h"
#include "datamodel/DcmDictionaryEntry.h"
#include "tests/fuzz/FuzzScratchFile.h"

namespace {

std::string dictionaryFile;

// Every entry that a lookup hands out must be whole: its strings readable
// to their end and its range in order.
void touch(const DcmDictionaryEntry* entry)
{
    if (entry == nullptr)
        return;
    volatile std::size_t sink = 0;
    for (const char* s : {entry->getTagName(), entry->getStandardVersion(), entry->getVR().getName()})
        if (s != nullptr)
            for (const char* p = s; *p != '\0'; ++p)
                sink = sink + static_cast<unsigned char>(*p);
    if (entry->getKey().key() > entry->getUpperKey().key())
        std::abort();
    if (entry->getVMMax() != -1 && entry->getVMMax() < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dictionaryFile = fuzzscratch::file("fuzz_dictionary");
    std::atexit([] { unlink(dictionaryFile.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(dictionaryFile.c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    DcmDataDictionary dictionary(false, false);
    const Uint32 before = dictionary.numberOfEntries();
    const bool good = dictionary.loadDictionary(dictionaryFile.c_str(), true);
    // A file without a single line cannot have failed.
    if (size == 0 && !good)
        std::abort();
    if (dictionary.numberOfEntries() < before)
        std::abort();

    // The tags that the file is most likely to have named, and a few that
    // only a range holds.
    const DcmTagId probes[] = {
        DcmTagId(0x0008, 0x0005), DcmTagId(0x0010, 0x0010), DcmTagId(0x0040, 0x0100), DcmTagId(0x0000, 0x0000),
        DcmTagId(0x5000, 0x3000), DcmTagId(0x6002, 0x0010), DcmTagId(0x0009, 0x0010), DcmTagId(0x7FE0, 0x0010),
        DcmTagId(0xFFFE, 0xE000), DcmTagId(0xFFFF, 0xFFFF), DcmTagId(0x1234, 0x5678), DcmTagId(0x0029, 0x1001),
    };
    for (const DcmTagId& tag : probes)
        touch(dictionary.findEntry(tag));
    for (const DcmDictionaryEntry* entry : dictionary.getRepeatingList()) {
        touch(entry);
        // A range entry is found again at its own lower and upper bounds
        // whenever its restrictions admit them.
        if (entry->contains(entry->getKey()))
            touch(dictionary.findEntry(entry->getKey()));
        if (entry->contains(entry->getUpperKey()))
            touch(dictionary.findEntry(entry->getUpperKey()));
    }
    return 0;
}
