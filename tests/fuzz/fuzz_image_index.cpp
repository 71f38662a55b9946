// The image database index as the spooler's index cache reads it: the input
// is the record area of an index file (everything after the header, which
// is never read), written behind an empty header.  The cache must hold every
// object once per series with the values of its first record, each one must
// be found again by its three UIDs, statuses and kinds must be among their
// values, and releasing the index must close it and empty the cache.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "imagedb/DbIndex.h"
#include "print/GLYXImageIndex.h"
#include "print/GLYXIndexCache.h"

namespace {

std::string databaseDirectory;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool validStatus(int status)
{
    return status == 0 || status == 1 || status == 2;
}

bool validKind(int kind)
{
    return kind >= IndexObject_image && kind <= IndexObject_hardcopy;
}

void checkCache(GLYXImageIndex& index)
{
    const GLYXIndexCache& cache = index.cache();
    for (GLYXIndexCache::iterator s = cache.begin(); s != cache.end(); ++s) {
        GLYXIndexStudy* study = *s;
        require(validStatus(study->status));
        require(!study->series.empty());
        for (GLYXIndexCache::iterator other = cache.begin(); other != s; ++other)
            require(!((*other)->uid == study->uid));
        for (GLYXIndexSeriesList::iterator r = study->series.begin(); r != study->series.end(); ++r) {
            GLYXIndexSeries* series = *r;
            require(validStatus(series->status) && validKind(series->kind));
            require(!series->instances.empty());
            int lastRecord = -1;
            for (GLYXIndexInstanceList::iterator i = series->instances.begin(); i != series->instances.end(); ++i) {
                GLYXIndexInstance* instance = *i;
                require(instance->recordNumber > lastRecord);
                lastRecord = instance->recordNumber;
                require(validKind(instance->kind));
                // A record whose file name is empty is a free slot.
                require(instance->fileName.length() > 0 && instance->fileName.length() < DB_FILENAME_SIZE);
                require(instance->uid.length() <= 64);
                const char* found =
                    index.fileNameOfInstance(study->uid.c_str(), series->uid.c_str(), instance->uid.c_str());
                require(found == instance->fileName.c_str());
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(folder) + "/fuzz_image_index_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    require(mkdtemp(name.data()) != nullptr);
    databaseDirectory = name.data();
    std::atexit([] {
        unlink((databaseDirectory + "/index.dat").c_str());
        rmdir(databaseDirectory.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen((databaseDirectory + "/index.dat").c_str(), "wb");
    require(f != nullptr);
    static const std::vector<unsigned char> header(DB_HEADER_SIZE, 0);
    require(std::fwrite(header.data(), 1, header.size(), f) == header.size());
    require(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    GLYXImageIndex index(databaseDirectory.c_str());
    require(index.fillIndexCache());
    require(index.indexOpen());
    require(index.cache().size() <= size / DB_RECORD_SIZE);
    checkCache(index);
    require(index.releaseIndex() == DC_Normal);
    require(!index.indexOpen() && index.indexHandle() == nullptr && index.cache().empty());
    return 0;
}
