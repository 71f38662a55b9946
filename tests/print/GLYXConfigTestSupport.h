#ifndef TESTS_PRINT_GLYXCONFIGTESTSUPPORT_H
#define TESTS_PRINT_GLYXCONFIGTESTSUPPORT_H

// Helpers of the configuration tests: a tree parsed from a text, the tree
// written out as one line per node, and a directory that goes away after
// the test.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "print/GLYXKeywordTree.h"

namespace cfgtest {

// The tree of a configuration file with exactly these bytes.
inline std::unique_ptr<GLYXKeywordTree> parse(const std::string& bytes)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr)
        return nullptr;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    std::unique_ptr<GLYXKeywordTree> tree(new GLYXKeywordTree(file));
    std::fclose(file);
    return tree;
}

// One line per node, indented by level below the top sections:
// "TOP@1", " SECTION@2", "  KEY@3=value" (line feeds in values as "|").
inline std::string dump(const GLYXKeywordTree& tree)
{
    std::string out;
    for (const GLYXKeywordNode* top = tree.root(); top != nullptr; top = top->brother) {
        out += std::string(top->keyword.c_str()) + "@" + std::to_string(top->line) + "\n";
        for (const GLYXKeywordNode* sec = top->son; sec != nullptr; sec = sec->brother) {
            out += " " + std::string(sec->keyword.c_str()) + "@" + std::to_string(sec->line) + "\n";
            for (const GLYXKeywordNode* key = sec->son; key != nullptr; key = key->brother) {
                std::string value(key->value.c_str());
                for (char& c : value)
                    if (c == '\n')
                        c = '|';
                out += "  " + std::string(key->keyword.c_str()) + "@" + std::to_string(key->line) + "=" + value +
                       "\n";
            }
        }
    }
    return out;
}

class TempDirectory
{
public:
    TempDirectory()
    {
        char pattern[] = "/tmp/glyxcfg-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made != nullptr)
            dir = made;
    }
    ~TempDirectory()
    {
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return dir; }
    std::string file(const std::string& name) const { return dir + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
        return file(name);
    }

private:
    std::string dir;
};

} // namespace cfgtest

#endif
