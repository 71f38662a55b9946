/*
 * Provides the fixtures for tests that need error output, files on disk, or concrete objects of
 * the abstract data model classes. CerrCapture and TempDir work by lifetime: the constructor sets
 * up and the destructor restores or removes. TestElement passes value handling on to DcmElement
 * while counting allocations, and TestContainer supplies the children that the base class's tree
 * functions walk over. The append helpers build byte vectors that TempDir can write out.
 */
#ifndef TESTS_DATAMODEL_DCMTESTSUPPORT_H
#define TESTS_DATAMODEL_DCMTESTSUPPORT_H

// Helpers shared by the data model tests: capturing the error stream, files
// made by the test, and a minimal concrete element and container.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmObject.h"

// Collects what the code writes to std::cerr while it lives.
class CerrCapture
{
public:
    // The buffer is declared before the saved pointer and is therefore constructed first, which
    // this initialiser relies on. Captures that overlap must end in reverse order, or an outer one
    // would be undone too early.
    CerrCapture() : saved(std::cerr.rdbuf(buffer.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(saved); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* saved;
};

// A directory of its own for the files of one test, removed afterwards.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
        // Its result points into that local array and is copied into the string before the
        // constructor ends.
        char pattern[] = "/tmp/dm-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made ? made : "/tmp";
    }
    ~TempDir()
    {
        // Files go first because rmdir removes only an empty directory. A file created there
        // without path() is not in the list and would keep the directory alive.
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    // Creates nothing; it only builds the name and records it for removal. The code under test can
    // then create the file itself and it is still cleaned up.
    std::string path(const std::string& name)
    {
        const std::string p = dir + "/" + name;
        files.push_back(p);
        return p;
    }
    std::string write(const std::string& name, const std::string& content)
    {
        // Going through path() registers the file for removal. The stream is closed when the
        // function returns, so the caller finds the content complete on disk.
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary);
        out << content;
        return p;
    }
    std::string write(const std::string& name, const std::vector<Uint8>& content)
    {
        // Built from a pair of iterators, the string keeps zero bytes instead of stopping at the
        // first one.
        return write(name, std::string(content.begin(), content.end()));
    }

private:
    std::string dir;
    std::vector<std::string> files;
};

// The smallest concrete element: the base's value handling, with its
// protected operations opened to the tests and allocateValue counted.
class TestElement : public DcmElement
{
public:
    TestElement(const DcmTag& tag, Uint32 length) : DcmElement(tag, length) {}
    TestElement(const TestElement& other) = default;
    TestElement& operator=(const TestElement& other) = default;

    DcmVRCode ident() const override { return tag.getEVR(); }
    void print(std::ostream& out, bool full, int level, const char*, Uint32*) override
    {
        printLine(out, full, level, "(test)");
    }
    Uint32 getVM() override { return 1; }
    DcmCondition verify(bool) override { return condition; }

    // Counts the call before the base does its work, so a failed allocation counts too. The size
    // recorded is the element's length at that moment: calls at lengths 4, 10 and 6 leave a count
    // of 3 and a largest of 10.
    Uint8* allocateValue() override
    {
        ++allocations;
        largestAllocation = length > largestAllocation ? length : largestAllocation;
        return DcmElement::allocateValue();
    }

    using DcmElement::changeValue;
    using DcmElement::getValue;
    using DcmElement::loadValue;
    using DcmElement::putValue;
    using DcmElement::swapValueField;

    // Reads the base's pointer directly, without loading or allocating, so looking at it leaves
    // the counters unchanged.
    const Uint8* bytes() const { return value; }
    int allocations = 0;
    Uint32 largestAllocation = 0;
};

// A container whose children the test supplies; not owned.
class TestContainer : public DcmObject
{
public:
    explicit TestContainer(const DcmTag& tag) : DcmObject(tag, DCM_UndefinedLength) {}

    // Only the pointer is kept, so a child must outlive its use through the container. Add each
    // child once: nextInContainer finds the first match, and a repeated child would make a walk go
    // round without end.
    void add(DcmObject* child) { children.push_back(child); }

    DcmVRCode ident() const override { return EVR_item; }
    bool isLeafNode() const override { return false; }
    // Null asks for the first child. The last child, or one that is not in the list, gives null.
    // Writing i + 1 < size() keeps an empty list from wrapping round, as size() - 1 would.
    DcmObject* nextInContainer(const DcmObject* child) override
    {
        if (child == nullptr)
            return children.empty() ? nullptr : children.front();
        for (size_t i = 0; i + 1 < children.size(); ++i)
            if (children[i] == child)
                return children[i + 1];
        return nullptr;
    }
    void print(std::ostream&, bool, int, const char*, Uint32*) override {}
    Uint32 getVM() override { return 1; }
    Uint32 getEncodedLength(DcmTransferSyntaxId, DcmLengthEncoding) override { return 0; }
    Uint32 getLength(DcmTransferSyntaxId, DcmLengthEncoding) override { return 0; }
    bool canWriteInSyntax(DcmTransferSyntaxId, DcmTransferSyntaxId) override { return true; }
    DcmCondition read(DcmStream&, DcmTransferSyntaxId, DcmGroupLengthMode, Uint32) override { return DC_Normal; }
    DcmCondition write(DcmStream&, DcmTransferSyntaxId, DcmLengthEncoding) override { return DC_Normal; }
    DcmCondition clear() override { return DC_Normal; }
    DcmCondition verify(bool) override { return DC_Normal; }
    // The walking is left to the base class; since the list is private, nextInContainer is what
    // hands the children out.
    DcmCondition nextInTree(DcmObjectStack& stack, bool intoSub) override
    {
        return containerNextInTree(stack, intoSub);
    }
    DcmCondition search(const DcmTagId& t, DcmObjectStack& stack, DcmSearchMode mode, bool into) override
    {
        return containerSearch(t, stack, mode, into);
    }
    DcmCondition collectErrors(DcmObjectStack& stack) override { return containerCollectErrors(stack); }
    DcmCondition loadAllValues() override { return containerLoadAllValues(); }

    void setCondition(DcmCondition c) { condition = c; }

private:
    std::vector<DcmObject*> children;
};

// Little endian bytes of a 16-bit and a 32-bit number.
inline void appendLE16(std::vector<Uint8>& out, Uint16 v)
{
    // Low byte first: 0x1234 is appended as 34 12.
    out.push_back(static_cast<Uint8>(v & 0xFF));
    out.push_back(static_cast<Uint8>(v >> 8));
}

inline void appendLE32(std::vector<Uint8>& out, Uint32 v)
{
    // The low half goes first, each half again low byte first: 0x00010002 becomes 02 00 01 00.
    appendLE16(out, static_cast<Uint16>(v & 0xFFFF));
    appendLE16(out, static_cast<Uint16>(v >> 16));
}

#endif
