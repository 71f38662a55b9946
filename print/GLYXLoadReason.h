#ifndef PRINT_GLYXLOADREASON_H
#define PRINT_GLYXLOADREASON_H

// Why a Stored Print data set was refused, in words a user can act on
// without the source: the first rule the data set breaks, where it breaks
// it ("ImageBoxContentSequence (2130,0040) item 2: ReferencedImageSequence
// (0008,1140): RetrieveAETitle (0008,0054) is missing").  Every reader of
// the print library keeps one, fills it as its rules fail (only the first
// rule noted stays) and hands it to the reader that asked it, which places
// it in its own item.

#include <string>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmTag.h"
#include "datamodel/DcmVR.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

class GLYXLoadReason
{
public:
    bool empty() const { return rule.empty(); }
    const std::string& text() const { return rule; }
    void clear() { rule.clear(); }

    // Keeps the rule unless an earlier one is kept.
    void note(const std::string& text);
    // Keeps what inner says, placed where it was found ("place: rule").
    void note(const std::string& place, const GLYXLoadReason& inner);

    // Why member, read from source, fails its check: missing from source,
    // of another VR than the member's (alternative, when given, being
    // accepted too), empty, or with another number of values than
    // wantedValues (0: any number).
    void noteAttribute(DcmItem& source, DcmElement& member, Uint32 wantedValues,
                       DcmVRCode alternative = EVR_UNKNOWN);
    // A sequence that is missing from item or no sequence there.
    void noteMissingSequence(DcmItem& item, const DcmTagId& sequence);
    // A sequence that holds count items where it must hold one.
    void noteItemCount(const DcmTagId& sequence, Uint32 count);

    // "Keyword (gggg,eeee)".
    static std::string attributeName(const DcmTagId& tag);
    // "<sequence name> item <n>", n counted from 1.
    static std::string itemPlace(const DcmTagId& sequence, Uint32 n);

private:
    std::string rule;
};

// A value taken from a file as a message shows it: within single quotes,
// every byte outside printable ASCII as "\xNN", cut with "..." after 64
// bytes, so that a file cannot put control characters or a flood of text
// into the log.
std::string glyxQuoted(const char* value);
std::string glyxQuoted(const FndString& value);

#endif
