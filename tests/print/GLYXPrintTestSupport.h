#ifndef TESTS_PRINT_GLYXPRINTTESTSUPPORT_H
#define TESTS_PRINT_GLYXPRINTTESTSUPPORT_H

// Helpers shared by the print library tests: building items and data sets,
// reading their values back, and the Stored Print files that pydicom makes
// (tests/print/fixtures/stored_print.py, run with /usr/bin/python3).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmNumericElement.h"
#include "datamodel/DcmObjectStack.h"
#include "datamodel/DcmOtherByteOtherWord.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"
#include "print/GLYXDatasetAccess.h"
#include "tests/support/PeerCommand.h"

namespace printtest {

inline DcmElement* elementOf(DcmItem& item, const DcmTagId& tag)
{
    return glyxFindElement(item, tag);
}

// The whole text of a string element under tag, "<none>" without one.
inline std::string textOf(DcmItem& item, const DcmTagId& tag)
{
    DcmElement* element = elementOf(item, tag);
    if (element == nullptr)
        return "<none>";
    FndString text;
    element->getFullString(text, false);
    return text.c_str();
}

// The text of a string element, "" for an empty one.
inline std::string textOf(DcmElement& element)
{
    FndString text;
    element.getFullString(text, false);
    return text.c_str();
}

inline std::string text(const char* s)
{
    return s == nullptr ? "<null>" : s;
}

// Every value of a US element, empty without one.
inline std::vector<Uint16> wordsOf(DcmElement& element)
{
    std::vector<Uint16> words;
    Uint16 value = 0;
    for (Uint32 i = 0; element.getUint16(value, i) == DC_Normal; ++i)
        words.push_back(value);
    return words;
}

inline void putString(DcmItem& item, const DcmTagId& tag, const char* value)
{
    ASSERT_EQ(DC_Normal, putStringElement(&item, tag, value)) << DcmTag(tag).getTagName();
}

inline void putWords(DcmItem& item, const DcmTagId& tag, const std::vector<Uint16>& words)
{
    DcmUnsignedShort* element = new DcmUnsignedShort(DcmTag(tag), 0);
    element->putUint16Array(words.data(), static_cast<Uint32>(words.size()));
    ASSERT_EQ(DC_Normal, item.insert(element, true));
}

// An element of another class than the tag's own: bytes as OB (or UN).
inline void putBytes(DcmItem& item, const DcmTagId& tag, const std::string& bytes, DcmVRCode vr = EVR_OB)
{
    DcmOtherByteOtherWord* element =
        new DcmOtherByteOtherWord(DcmTag(tag, DcmValueRepresentation(vr)), 0);
    element->putUint8Array(reinterpret_cast<const Uint8*>(bytes.data()), static_cast<Uint32>(bytes.size()));
    ASSERT_EQ(DC_Normal, item.insert(element, true));
}

// A signed short under a tag that is US in the dictionary.
inline void putSigned(DcmItem& item, const DcmTagId& tag, Sint16 value)
{
    DcmSignedShort* element = new DcmSignedShort(DcmTag(tag, DcmValueRepresentation(EVR_SS)), 0);
    element->putSint16(value, 0);
    ASSERT_EQ(DC_Normal, item.insert(element, true));
}

// Signed shorts, as a LUT Descriptor of VR SS holds them.
inline void putSigned(DcmItem& item, const DcmTagId& tag, const std::vector<Sint16>& values)
{
    DcmSignedShort* element = new DcmSignedShort(DcmTag(tag, DcmValueRepresentation(EVR_SS)), 0);
    element->putSint16Array(values.data(), static_cast<Uint32>(values.size()));
    ASSERT_EQ(DC_Normal, item.insert(element, true));
}

// Words as OW, as LUT Data of VR OW holds them.
inline void putOtherWords(DcmItem& item, const DcmTagId& tag, const std::vector<Uint16>& words)
{
    DcmOtherByteOtherWord* element = new DcmOtherByteOtherWord(DcmTag(tag, DcmValueRepresentation(EVR_OW)), 0);
    element->putUint16Array(words.data(), static_cast<Uint32>(words.size()));
    ASSERT_EQ(DC_Normal, item.insert(element, true));
}

// The words of an OW element, empty without a value.
inline std::vector<Uint16> otherWordsOf(DcmElement& element)
{
    Uint16* words = nullptr;
    if (element.getUint16Array(words) != DC_Normal || words == nullptr)
        return {};
    return std::vector<Uint16>(words, words + element.getLength() / 2);
}

// A long string under a tag whose own VR is another string VR.
inline void putLongString(DcmItem& item, const DcmTagId& tag, const char* value)
{
    DcmLongString* element = new DcmLongString(DcmTag(tag, DcmValueRepresentation(EVR_LO)), 0);
    element->putString(value);
    ASSERT_EQ(DC_Normal, item.insert(element, true));
}

// The sequence under tag in item, made when it is not there.
inline DcmSequenceOfItems& sequenceOf(DcmItem& item, const DcmTagId& tag)
{
    DcmSequenceOfItems* sequence = glyxFindSequence(item, tag);
    if (sequence == nullptr) {
        sequence = new DcmSequenceOfItems(DcmTag(tag), 0);
        item.insert(sequence, true);
    }
    return *sequence;
}

// Appends a new item to the sequence under tag and answers it.
inline DcmItem& addItem(DcmItem& item, const DcmTagId& tag)
{
    DcmItem* added = new DcmItem();
    sequenceOf(item, tag).append(added);
    return *added;
}

inline std::vector<std::string> tagsOf(DcmItem& item)
{
    std::vector<std::string> tags;
    for (Uint32 i = 0; i < item.getElementCount(); ++i)
        tags.push_back(item.getElement(i)->getTagName());
    return tags;
}

const std::string Generator = std::string(PROJECT_SOURCE_DIR) + "/tests/print/fixtures/stored_print.py";

#define REQUIRE_PYDICOM()                                                                          \
    if (!peercmd::havePydicom())                                                                   \
    GTEST_SKIP() << "pydicom is not installed for /usr/bin/python3 (Debian package python3-pydicom)"

// A directory of its own, removed with everything in it.
class ScratchDir
{
public:
    ScratchDir()
    {
        char pattern[] = "/tmp/print-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        dir = made != nullptr ? made : "";
    }
    ~ScratchDir()
    {
        if (!dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

private:
    ScratchDir(const ScratchDir&);
    ScratchDir& operator=(const ScratchDir&);
    std::string dir;
};

// The Stored Print files of the generator, made once per test program run;
// the path of one case's file.
inline std::string storedPrintFile(const std::string& name)
{
    static ScratchDir dir;
    static bool made = false;
    if (!made) {
        std::string out;
        const int status = peercmd::runScript(Generator, "make " + dir.path(""), out);
        EXPECT_EQ(0, status) << out;
        made = true;
    }
    return dir.path(name + ".dcm");
}

// pydicom's reading of a file: "Keyword|VR|value" lines.
inline std::vector<std::string> pydicomDump(const std::string& file)
{
    std::string out;
    const int status = peercmd::runScript(Generator, "dump '" + file + "'", out);
    EXPECT_EQ(0, status) << out;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            lines.push_back(line);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

} // namespace printtest

#endif
