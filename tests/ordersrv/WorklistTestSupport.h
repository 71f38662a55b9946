#ifndef TESTS_ORDERSRV_WORKLISTTESTSUPPORT_H
#define TESTS_ORDERSRV_WORKLISTTESTSUPPORT_H

// Helpers of the worklist tests: data sets built from short descriptions,
// worklist files written at test time, a worklist base directory that goes
// away after the test, and capture of the standard streams.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmElement.h"
#include "datamodel/DcmFileFormat.h"
#include "datamodel/DcmFileStream.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmTagConstants.h"

namespace wltest {

// Collects what the code writes to one of the standard streams.
class StreamCapture
{
public:
    explicit StreamCapture(std::ostream& stream) : stream(stream), saved(stream.rdbuf(buffer.rdbuf())) {}
    ~StreamCapture() { stream.rdbuf(saved); }
    std::string text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::ostream& stream;
    std::streambuf* saved;
};

// An element of the tag with its dictionary VR (or the one given) holding
// text; null text leaves it empty.
inline DcmElement* el(const DcmTagId& tag, const char* text = nullptr, DcmVRCode vr = EVR_UNKNOWN)
{
    DcmTag full = (vr == EVR_UNKNOWN) ? DcmTag(tag) : DcmTag(tag, DcmValueRepresentation(vr));
    DcmElement* element = nullptr;
    dcmCreateElement(element, full, 0);
    // As a file holds it: a UID that begins with "=" is no name.
    if (element != nullptr && text != nullptr)
        dcmPutStringAsItStands(*element, text);
    return element;
}

inline DcmItem* item(std::initializer_list<DcmElement*> elements)
{
    DcmItem* made = new DcmItem;
    for (DcmElement* e : elements)
        if (made->insert(e) != DC_Normal)
            delete e;
    return made;
}

inline DcmSequenceOfItems* seq(const DcmTagId& tag, std::initializer_list<DcmItem*> items)
{
    DcmSequenceOfItems* made = new DcmSequenceOfItems(DcmTag(tag, DcmValueRepresentation(EVR_SQ)), 0);
    for (DcmItem* i : items)
        made->append(i);
    return made;
}

inline DcmSequenceOfItems* sps(std::initializer_list<DcmItem*> items)
{
    return seq(DCM_ScheduledProcedureStepSequence, items);
}

inline DcmDataset* dataset(std::initializer_list<DcmElement*> elements)
{
    DcmDataset* made = new DcmDataset;
    for (DcmElement* e : elements)
        if (made->insert(e) != DC_Normal)
            delete e;
    return made;
}

// The text of the item's own element without trailing blanks (values read
// from a file keep the padding to even length), "<absent>" without such an
// element and "" for an empty one.
inline std::string text(DcmItem* container, const DcmTagId& tag)
{
    for (DcmObject* o = container->nextInContainer(nullptr); o != nullptr; o = container->nextInContainer(o)) {
        if (o->getTag().getTagId() != tag)
            continue;
        char* value = nullptr;
        static_cast<DcmElement*>(o)->getString(value);
        std::string result = value == nullptr ? std::string() : std::string(value);
        while (!result.empty() && result.back() == ' ')
            result.pop_back();
        return result;
    }
    return "<absent>";
}

inline DcmSequenceOfItems* sequenceOf(DcmItem* container, const DcmTagId& tag)
{
    for (DcmObject* o = container->nextInContainer(nullptr); o != nullptr; o = container->nextInContainer(o))
        if (o->getTag().getTagId() == tag)
            return dynamic_cast<DcmSequenceOfItems*>(o);
    return nullptr;
}

// The tags of the container's own elements, in order.
inline std::vector<DcmTagId> tagsOf(DcmItem* container)
{
    std::vector<DcmTagId> tags;
    for (DcmObject* o = container->nextInContainer(nullptr); o != nullptr; o = container->nextInContainer(o))
        tags.push_back(o->getTag().getTagId());
    return tags;
}

// Writes data (not taken over) as a worklist file: with meta header and
// preamble in syntax, or only the data set.
inline bool writeWorklistFile(const std::string& path, DcmDataset& data, DcmTransferSyntaxId syntax,
                              bool withMetaHeader = true)
{
    DcmFileStream stream(path.c_str(), DCM_WriteMode, false);
    if (stream.getCondition() != DC_Normal)
        return false;
    if (!withMetaHeader) {
        data.beginTransfer();
        const DcmCondition c = data.write(stream, syntax, LEN_Explicit);
        data.endTransfer();
        return c == DC_Normal;
    }
    DcmFileFormat file;
    for (DcmObject* o = data.nextInContainer(nullptr); o != nullptr; o = data.nextInContainer(o))
        file.getDataset()->insert(static_cast<DcmElement*>(DcmItem::copyDcmObject(o)));
    // The meta header is filled from the data set; a worklist entry holds
    // return keys only, so its SOP UIDs are the writer's defaults.
    file.beginTransfer();
    const DcmCondition c = file.write(stream, syntax, LEN_Explicit);
    file.endTransfer();
    return c == DC_Normal;
}

inline std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A worklist base directory of its own, removed with all it holds.
class BaseDirectory
{
public:
    BaseDirectory()
    {
        char pattern[] = "/tmp/wl-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        base = made != nullptr ? made : "";
    }
    ~BaseDirectory()
    {
        std::error_code ignored;
        if (!base.empty())
            std::filesystem::remove_all(base, ignored);
    }
    const std::string& path() const { return base; }
    // A called AE title's directory, with "lockfile" unless told otherwise.
    std::string title(const std::string& name, bool withLockFile = true) const
    {
        const std::string dir = base + "/" + name;
        std::filesystem::create_directories(dir);
        if (withLockFile)
            writeAll(dir + "/lockfile", "");
        return dir;
    }

private:
    std::string base;
};

} // namespace wltest

#endif
