#ifndef DATAMODEL_DCMTAG_H
#define DATAMODEL_DCMTAG_H

#include <iosfwd>

#include "datamodel/DcmCondition.h"
#include "datamodel/DcmVR.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

class DcmDictionaryEntry;

// The attribute number (group, element).  A literal type, so that the DCM_
// tag constants are plain numbers fixed at compile time and never depend on
// the order in which translation units are initialised.
class DcmTagId
{
public:
    constexpr DcmTagId() : group(0xFFFF), element(0xFFFF) {}
    constexpr DcmTagId(Uint16 g, Uint16 e) : group(g), element(e) {}

    constexpr Uint16 getGroup() const { return group; }
    constexpr Uint16 getElement() const { return element; }
    void setGroup(Uint16 g) { group = g; }
    void setElement(Uint16 e) { element = e; }
    void set(Uint16 g, Uint16 e) { group = g; element = e; }

    // The unsigned key group << 16 | element by which tags are ordered.
    constexpr Uint32 key() const { return (static_cast<Uint32>(group) << 16) | element; }

    constexpr bool operator==(const DcmTagId& o) const { return group == o.group && element == o.element; }
    constexpr bool operator!=(const DcmTagId& o) const { return !(*this == o); }
    constexpr bool operator<(const DcmTagId& o) const { return key() < o.key(); }

    // "(gggg,eeee)" in lower-case hexadecimal; (ffff,ffff) gives "(????,??]".
    FndString& toString(FndString& out) const;

protected:
    Uint16 group;
    Uint16 element;
};

std::ostream& operator<<(std::ostream& out, const DcmTagId& tag);

// A tag number with its VR and the dictionary entry that describes it.
class DcmTag : public DcmTagId
{
public:
    // Every element header read makes, copies and sets a tag, so these are
    // inline; only the dictionary look-up is not.
    DcmTag() : DcmTagId(0xFFFF, 0xFFFF), vr(EVR_UNKNOWN), condition(DC_InvalidTag), entry(nullptr) {}
    DcmTag(const DcmTagId& id) : DcmTagId(id), vr(EVR_UNKNOWN), condition(DC_InvalidTag), entry(nullptr)
    {
        lookUp();
    }
    DcmTag(Uint16 g, Uint16 e) : DcmTagId(g, e), vr(EVR_UNKNOWN), condition(DC_InvalidTag), entry(nullptr)
    {
        lookUp();
    }
    // The VR is the given one whether or not the dictionary knows the tag.
    DcmTag(const DcmTagId& id, const DcmValueRepresentation& vr);
    DcmTag(const DcmTag& other)
        : DcmTagId(other), vr(other.vr), condition(other.condition), entry(other.entry) {}
    DcmTag& operator=(const DcmTag& other)
    {
        if (this == &other) {
            warnSelfAssignment();
            return *this;
        }
        group = other.group;
        element = other.element;
        vr = other.vr;
        entry = other.entry;
        condition = other.condition;
        return *this;
    }

    // DC_InvalidVR after EVR_UNKNOWN, DC_Normal otherwise; answers the code.
    DcmVRCode setVR(const DcmValueRepresentation& aVR)
    {
        vr = aVR;
        condition = static_cast<Uint8>((vr.getCode() == EVR_UNKNOWN) ? DC_InvalidVR : DC_Normal);
        return vr.getCode();
    }

    DcmTagId getTagId() const { return DcmTagId(group, element); }
    const DcmValueRepresentation& getVR() const { return vr; }
    DcmVRCode getEVR() const { return vr.getCode(); }
    const char* getVRName() const { return vr.getName(); }
    const DcmDictionaryEntry* getEntry() const { return entry; }
    DcmCondition getCondition() const { return static_cast<DcmCondition>(condition); }
    // The dictionary name, or "Unknown Tag & Data" for a tag it does not know.
    const char* getTagName() const;

private:
    void lookUp();
    static void warnSelfAssignment();

    // Every element holds a tag: the VR and the condition take a byte each
    // beside the number, so that a tag fills 16 bytes.
    DcmValueRepresentation vr;
    Uint8 condition;
    const DcmDictionaryEntry* entry;
};

#endif
