/*
 * Words the first rule a data set breaks. The other note methods build their text and pass it to
 * note, which keeps it only while none is kept, so the order of a reader's checks decides what is
 * reported. Nested readers add their place in front, from the innermost item outwards.
 */
#include "print/GLYXLoadReason.h"

#include <cstdio>

#include "print/GLYXDatasetAccess.h"
#include "print/GLYXLogText.h"

namespace {

std::string vrName(DcmVRCode vr)
{
    return DcmValueRepresentation(vr).getName();
}

} // namespace

void GLYXLoadReason::note(const std::string& text)
{
    if (rule.empty())
        rule = text;
}

void GLYXLoadReason::note(const std::string& place, const GLYXLoadReason& inner)
{
    // An inner reader without a complaint adds nothing, so this may be called without testing it
    // first.
    if (rule.empty() && !inner.empty())
        rule = place + ": " + inner.rule;
}

void GLYXLoadReason::noteAttribute(DcmItem& source, DcmElement& member, Uint32 wantedValues,
                                   DcmVRCode alternative)
{
    const std::string name = attributeName(member.getTag().getTagId());
    DcmElement* found = glyxFindElement(source, member.getTag().getTagId());
    if (found == nullptr) {
        note(name + " is missing");
        return;
    }
    if (!glyxHasValue(member)) {
        const DcmVRCode vr = found->ident();
        // Length comes before VR: an empty element of the wrong VR is reported as empty. The last
        // case is left for an element that has a length and an accepted VR while member still
        // holds no value.
        if (found->getLength(TS_LittleEndianImplicit, LEN_Undefined) == 0)
            note(name + " is empty");
        else if (vr != member.ident() && vr != alternative)
            note(name + " is " + vrName(vr) + ", not " + vrName(member.ident()) +
                 (alternative != EVR_UNKNOWN ? " or " + vrName(alternative) : std::string()));
        else
            note(name + " cannot be read from the file");
        return;
    }
    const Uint32 values = member.getVM();
    if (wantedValues != 0 && values != wantedValues)
        note(name + " has " + std::to_string(values) + " values, not " + std::to_string(wantedValues));
}

// Meant for after a search for the sequence has failed; it does not itself test whether the
// element found is an SQ.
void GLYXLoadReason::noteMissingSequence(DcmItem& item, const DcmTagId& sequence)
{
    DcmElement* found = glyxFindElement(item, sequence);
    if (found == nullptr)
        note(attributeName(sequence) + " is missing");
    else
        note(attributeName(sequence) + " is " + vrName(found->ident()) + ", not SQ");
}

void GLYXLoadReason::noteItemCount(const DcmTagId& sequence, Uint32 count)
{
    note(attributeName(sequence) + " holds " + std::to_string(count) + (count == 1 ? " item" : " items") +
         ", not 1");
}

std::string GLYXLoadReason::attributeName(const DcmTagId& tag)
{
    // "(0008,1140)" takes 11 characters and the terminator, so 16 are enough.
    char number[16];
    std::snprintf(number, sizeof number, "(%04X,%04X)", tag.getGroup(), tag.getElement());
    const char* name = DcmTag(tag).getTagName();
    if (name == nullptr || name[0] == '\0')
        return number;
    return std::string(name) + " " + number;
}

std::string GLYXLoadReason::itemPlace(const DcmTagId& sequence, Uint32 n)
{
    return attributeName(sequence) + " item " + std::to_string(n);
}

std::string glyxQuoted(const char* value)
{
    return "'" + glyxLogText(value, 64) + "'";
}

std::string glyxQuoted(const FndString& value)
{
    return glyxQuoted(value.c_str());
}
