#ifndef TESTS_PRINT_GLYXINDEXTESTSUPPORT_H
#define TESTS_PRINT_GLYXINDEXTESTSUPPORT_H

// Image database index files written by the tests in the record layout of
// the program that keeps the index (imagedb/'s DB_descriptorLayout): a
// header area, then one 4288-byte record per entry, free slots included.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imagedb/DbIndex.h"

namespace indextest {

struct IndexEntry
{
    std::string fileName;  // empty: a free slot
    std::string studyUID;
    std::string seriesUID;
    std::string instanceUID;
    std::string modality = "CT";
    int status = 1;
    int recordInteger = 0;
};

inline void putLE32(std::vector<unsigned char>& b, std::size_t at, Uint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// A value is cut to its area (maximum length + 1 bytes); one that fills it
// is left without terminator, as a careless writer would.
inline void putValue(std::vector<unsigned char>& b, std::size_t record, Uint16 group, Uint16 element,
                     const std::string& value)
{
    for (const DB_DescriptorLayout& l : DB_descriptorLayout)
        if (l.group == group && l.element == element) {
            const std::size_t n = value.size() < l.maxLength + 1 ? value.size() : l.maxLength + 1;
            std::memcpy(&b[record + l.fileOffset], value.data(), n);
            return;
        }
}

inline std::vector<unsigned char> recordBytes(const IndexEntry& e)
{
    std::vector<unsigned char> b(DB_RECORD_SIZE, 0);
    if (e.fileName.empty())
        return b;
    std::memcpy(&b[0], e.fileName.data(), e.fileName.size() < 327 ? e.fileName.size() : 327);
    putLE32(b, 336, static_cast<Uint32>(e.recordInteger));
    for (int i = 0; i < DB_DESCRIPTOR_COUNT; ++i) {
        const DB_DescriptorLayout& l = DB_descriptorLayout[i];
        putLE32(b, 340 + i * 12, 0x0BADF00D);  // the writer's pointer, meaningless here
        putLE32(b, 340 + i * 12 + 4, l.maxLength);
        putLE32(b, 340 + i * 12 + 8, static_cast<Uint32>(l.group) | static_cast<Uint32>(l.element) << 16);
    }
    putValue(b, 0, 0x0020, 0x000D, e.studyUID);
    putValue(b, 0, 0x0020, 0x000E, e.seriesUID);
    putValue(b, 0, 0x0008, 0x0060, e.modality);
    putValue(b, 0, 0x0008, 0x0018, e.instanceUID);
    putLE32(b, 3728, static_cast<Uint32>(e.status));
    return b;
}

inline std::vector<unsigned char> indexBytes(const std::vector<IndexEntry>& entries)
{
    std::vector<unsigned char> b(DB_HEADER_SIZE, 0);
    for (const IndexEntry& e : entries) {
        const std::vector<unsigned char> r = recordBytes(e);
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

// Writes (or with append, adds to) the index file of the directory.
inline bool writeIndex(const std::string& directory, const std::vector<IndexEntry>& entries, bool append = false)
{
    std::vector<unsigned char> bytes = indexBytes(entries);
    if (append)
        bytes.erase(bytes.begin(), bytes.begin() + DB_HEADER_SIZE);
    std::FILE* f = std::fopen((directory + "/index.dat").c_str(), append ? "ab" : "wb");
    if (f == nullptr)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace indextest

#endif
