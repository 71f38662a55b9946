#include "datamodel/DcmTag.h"

#include <cstdio>
#include <iostream>

#include "datamodel/DcmDataDictionary.h"

FndString& DcmTagId::toString(FndString& out) const
{
    if (group == 0xFFFF && element == 0xFFFF) {
        out = "(????,??]";
        return out;
    }
    char text[16];
    std::snprintf(text, sizeof(text), "(%04x,%04x)", group, element);
    out = text;
    return out;
}

std::ostream& operator<<(std::ostream& out, const DcmTagId& tag)
{
    FndString text;
    out << tag.toString(text).c_str();
    return out;
}

DcmTag::DcmTag(const DcmTagId& id, const DcmValueRepresentation& aVR)
    : DcmTagId(id), vr(EVR_UNKNOWN), condition(DC_InvalidTag), entry(nullptr)
{
    lookUp();
    vr = aVR;
}

void DcmTag::warnSelfAssignment()
{
    std::cerr << "dctag:DcmTag::DcmTag(DcmTag&)  Warning: self-assignment" << std::endl;
}

// The dictionary is reached through its accessor, which builds it on first
// use: a tag made while another translation unit is being initialised
// finds it complete.
void DcmTag::lookUp()
{
    // Bound on the first look-up, which builds the dictionary.
    static const DcmDataDictionary& dictionary = dcmGetGlobalDictionary();
    entry = dictionary.findEntry(*this, vr);
    if (entry != nullptr) {
        condition = DC_Normal;
    } else {
        vr.setCode(EVR_UNKNOWN);
        condition = DC_InvalidTag;
    }
}

const char* DcmTag::getTagName() const
{
    if (entry == nullptr || entry->getTagName() == nullptr)
        return "Unknown Tag & Data";
    return entry->getTagName();
}
