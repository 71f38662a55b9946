// The spooler's configuration file: the input is the file's content, parsed
// into the keyword tree (whose every node must keep the tree's rules) and
// asked every typed question for the targets it names.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "print/GLYXConfigAccess.h"
#include "print/GLYXKeywordTree.h"

namespace {

// Path of the one scratch file that every run rewrites; the initializer sets it once, before the
// first input.
std::string configFile;

// Aborts rather than asserts, so a broken rule still stops the fuzzer in a build with NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

// Lower-case letters fail here, so a keyword that keeps one in the tree aborts the run.
bool nameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Reads every byte of the text, as a caller printing it would.
std::size_t touch(const char* text)
{
    if (text == nullptr)
        return 0;
    // Volatile, so that the compiler cannot drop the reads whose result nobody uses.
    volatile std::size_t sum = 0;
    for (const char* p = text; *p != '\0'; ++p)
        sum = sum + static_cast<unsigned char>(*p);
    return sum;
}

void checkNode(const GLYXKeywordNode* node, int& lastLine, bool entry)
{
    for (const char* p = node->keyword.c_str(); *p != '\0'; ++p)
        require(nameCharacter(*p));
    const char* value = node->value.c_str();
    const std::size_t length = std::strlen(value);
    if (!entry)
        require(length == 0);
    // Line ends are line feeds, never at the end of a value.
    require(std::strchr(value, '\r') == nullptr);
    // The length test comes first, as an empty value has no last character to index.
    require(length == 0 || value[length - 1] != '\n');
    // Nodes come in file order.
    require(node->line >= lastLine && node->line >= 1);
    lastLine = node->line;
}

// Visits a node, then its sons, then its brother. That is file order, so a single lastLine can run
// through all three levels.
void checkTree(const GLYXKeywordTree& tree)
{
    int lastLine = 1;
    for (const GLYXKeywordNode* top = tree.root(); top != nullptr; top = top->brother) {
        checkNode(top, lastLine, false);
        for (const GLYXKeywordNode* section = top->son; section != nullptr; section = section->brother) {
            checkNode(section, lastLine, false);
            for (const GLYXKeywordNode* key = section->son; key != nullptr; key = key->brother) {
                checkNode(key, lastLine, true);
                require(key->son == nullptr);
            }
        }
    }
}

// Answers may be null or any number; only the agreement of the annotation questions is checked.
void askTarget(GLYXConfigAccess& config, const char* target)
{
    touch(config.targetDescription(target));
    touch(config.targetHostname(target));
    touch(config.targetAETitle(target));
    volatile Uint32 sink = config.targetPort(target) + config.targetMaxPDU(target);
    sink = sink + config.targetImplicitOnly(target) + config.targetDisableNewVRs(target) +
           config.targetSupportsPresentationLUT(target) + config.targetLUTMatchRequired(target) +
           config.targetPrefersSCPRendering(target) + config.targetLUTInFilmSession(target) +
           config.targetSupports12Bit(target) + config.targetSupportsAnnotation(target) +
           config.targetSessionLabelAnnotation(target);
    require(config.targetCanAnnotate(target) ==
            (config.targetSupportsAnnotation(target) || config.targetSessionLabelAnnotation(target)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Prefers the memory-backed folder, since the file is rewritten for every input.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(folder) + "/fuzz_config_XXXXXX";
    // mkstemp replaces the X characters in place, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    require(fd >= 0);
    close(fd);
    configFile = name.data();
    // The lambda captures nothing, as atexit takes a plain function pointer. Registered after
    // configFile was constructed, it runs before that string is destroyed.
    std::atexit([] { unlink(configFile.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Opening for writing truncates, so a short input keeps no tail of a longer one before it.
    std::FILE* f = std::fopen(configFile.c_str(), "wb");
    require(f != nullptr);
    require(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);

    // The tree on its own.
    f = std::fopen(configFile.c_str(), "rb");
    require(f != nullptr);
    {
        // The stream is closed before the tree is used, so the constructor must have read all that
        // the checks below need.
        GLYXKeywordTree tree(f);
        std::fclose(f);
        checkTree(tree);
        // The level 1 cursor is set anew for each position of the level 2 cursor.
        for (tree.toFirst(2); tree.cursorValid(2); tree.toNext(2))
            for (tree.toFirst(1); tree.cursorValid(1); tree.toNext(1)) {
                touch(tree.keywordAtLevel(1));
                touch(tree.entryValue("TYPE"));
                tree.currentFlag(false);
            }
    }

    // Every question, for the targets the file names.
    GLYXConfigAccess config(configFile.c_str());
    touch(config.ownAETitle());
    touch(config.databaseDirectory());
    touch(config.spoolDirectory());
    touch(config.monitorDisplayFile());
    // Unlike the answers above, which may be null, this one must exist even for an empty file.
    require(config.logDirectory() != nullptr);
    volatile Uint32 sink = config.minPrintWidth() + config.minPrintHeight() + config.maxPrintWidth() +
                           config.maxPrintHeight() + config.printIlluminationDefault() +
                           config.printReflectionDefault() + config.previewSizeX() + config.previewSizeY() +
                           config.deletePrintJobs() + config.alwaysDeleteTerminateJobs() +
                           config.guiFlag("HIGHRESOLUTIONGRAPHICS", false);
    (void)sink;
    // The limit bounds the time spent on an input that names very many targets; a null name ends
    // the list earlier.
    for (Uint32 n = 0; n < 32; ++n) {
        const char* target = config.nthTargetOfType(n, TargetType_any);
        if (target == nullptr)
            break;
        askTarget(config, target);
    }
    for (GLYXTargetType type : {TargetType_printer, TargetType_storage})
        touch(config.nthTargetOfType(0, type));
    return 0;
}
