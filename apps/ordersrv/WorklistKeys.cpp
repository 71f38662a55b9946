/*
 * Decides which tags are keys at which level, and reads element values for the checks, the
 * matching and the responses. At compile time the two key lists are folded into one hash table of
 * role bits, which both key queries consult. The value readers build on one another: ownElement
 * finds the element, then stringOfTag or ushortOfTag extracts its text or number, with null for a
 * missing element or an unreadable value.
 */
#include "apps/ordersrv/WorklistKeys.h"

#include <cstring>

#include "datamodel/DcmElement.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"

namespace {

struct LevelKey
{
    int level;
    DcmTagId tag;
};

// makeKeyTable gives these keys the return role as well, so a new matching key needs an entry in
// this list only.
constexpr LevelKey matchingKeys[] = {
    {0, DCM_PatientsName},
    {0, DCM_PatientID},
    {0, DCM_ScheduledProcedureStepSequence},
    {1, DCM_ScheduledStationAETitle},
    {1, DCM_ScheduledProcedureStepStartDate},
    {1, DCM_ScheduledProcedureStepStartTime},
    {1, DCM_Modality},
    {1, DCM_ScheduledPerformingPhysiciansName},
    {1, DCM_ScheduledStationName},
    {1, DCM_ScheduledProcedureStepLocation},
    {1, DCM_CommentsOnTheScheduledProcedureStep},
};

// Returned in addition to the matching keys.
constexpr LevelKey returnOnlyKeys[] = {
    {1, DCM_ScheduledProcedureStepDescription},
    {1, DCM_PreMedication},
    {1, DCM_ScheduledProcedureStepID},
    {1, DCM_RequestedContrastAgent},
    {0, DCM_SpecificCharacterSet},
    {0, DCM_MedicalAlerts},
    {0, DCM_ContrastAllergies},
    {0, DCM_RequestedProcedureID},
    {0, DCM_RequestedProcedureDescription},
    {0, DCM_StudyInstanceUID},
    {0, DCM_RequestedProcedurePriority},
    {0, DCM_AccessionNumber},
    {0, DCM_RequestingPhysician},
    {0, DCM_PatientsBirthDate},
    {0, DCM_PatientsSex},
    {0, DCM_PatientTransportArrangements},
    {0, DCM_ReferringPhysiciansName},
    {0, DCM_AdmissionID},
    {0, DCM_CurrentPatientLocation},
    {0, DCM_PatientsWeight},
    {0, DCM_ConfidentialityConstraintOnPatientDataDescription},
    {0, DCM_PatientState},
    {0, DCM_PregnancyStatus},
    {0, DCM_SpecialNeeds},
};

// Every element of every worklist file read is asked about, so the keys of
// both tables lie in one open-addressed table by tag, each slot telling
// which lists hold the tag at which level.  Built when the program is
// compiled.
enum KeyRole : unsigned
{
    // Single bits, so that one slot can hold several roles: Modality gets 2 and 8, thus 10, and
    // the patient ID 1 and 4, thus 5.
    MatchingAtLevel0 = 1,
    MatchingAtLevel1 = 2,
    ReturnedAtLevel0 = 4,
    ReturnedAtLevel1 = 8
};

struct KeySlot
{
    Uint32 key;
    unsigned roles; // 0: a free slot
};

// Free slots must remain, because rolesOf ends its search for an unknown tag only at one. The two
// lists hold 11 + 24 = 35 keys, so at least 93 slots stay free.
constexpr Uint32 KeySlotCount = 128; // a power of two, well above the keys

constexpr Uint32 firstKeySlot(Uint32 key)
{
    // The product wraps at 32 bits, and its bits 16 to 22 give a slot from 0 to 127.
    return ((key * 0x9E3779B1u) >> 16) & (KeySlotCount - 1);
}

struct KeyTable
{
    KeySlot slots[KeySlotCount];
};

constexpr void addKey(KeyTable& table, Uint32 key, unsigned role)
{
    Uint32 at = firstKeySlot(key);
    // An occupied slot sends the key on to the next one, from 127 back to 0. Meeting the same key
    // stops the walk, so a second role joins the first in one slot.
    while (table.slots[at].roles != 0 && table.slots[at].key != key)
        at = (at + 1) & (KeySlotCount - 1);
    table.slots[at].key = key;
    table.slots[at].roles |= role;
}

constexpr KeyTable makeKeyTable()
{
    // The empty braces zero every slot, which marks them all as free before the first addKey.
    KeyTable table{};
    for (const LevelKey& k : matchingKeys) {
        addKey(table, k.tag.key(), k.level == 0 ? MatchingAtLevel0 : MatchingAtLevel1);
        addKey(table, k.tag.key(), k.level == 0 ? ReturnedAtLevel0 : ReturnedAtLevel1);
    }
    for (const LevelKey& k : returnOnlyKeys)
        addKey(table, k.tag.key(), k.level == 0 ? ReturnedAtLevel0 : ReturnedAtLevel1);
    return table;
}

constexpr KeyTable keyTable = makeKeyTable();

unsigned rolesOf(const DcmTagId& tag)
{
    const Uint32 key = tag.key();
    // Must probe in the same order as addKey. A free slot proves the tag absent, since addKey
    // would have filled it rather than walk past.
    for (Uint32 at = firstKeySlot(key);; at = (at + 1) & (KeySlotCount - 1)) {
        const KeySlot& slot = keyTable.slots[at];
        if (slot.roles == 0)
            return 0;
        if (slot.key == key)
            return slot.roles;
    }
}

bool hasRole(const DcmTagId& tag, int level, unsigned atLevel0, unsigned atLevel1)
{
    // Without this test, a level such as 2 would be answered with the roles of level 1.
    if (level != 0 && level != 1)
        return false;
    return (rolesOf(tag) & (level == 0 ? atLevel0 : atLevel1)) != 0;
}

} // namespace

bool isSupportedMatchingKey(const DcmTagId& tag, int level)
{
    return hasRole(tag, level, MatchingAtLevel0, MatchingAtLevel1);
}

bool isSupportedReturnKey(const DcmTagId& tag, int level)
{
    return hasRole(tag, level, ReturnedAtLevel0, ReturnedAtLevel1);
}

bool isInCharacterSet(const char* value, const char* set)
{
    if (value == nullptr || set == nullptr)
        return true;
    // Stops before the terminating NUL, which strchr would find in any set. An empty set therefore
    // refuses every value that is not empty.
    for (const char* c = value; *c != '\0'; ++c)
        if (std::strchr(set, *c) == nullptr)
            return false;
    return true;
}

const char* elementString(DcmElement* element)
{
    // Only the string classes hold text; any other class is asked nothing,
    // whatever VR its tag claims.
    DcmStringElement* text = element == nullptr ? nullptr : element->asStringElement();
    if (text == nullptr)
        return nullptr;
    char* value = nullptr;
    if (text->getString(value) != DC_Normal)
        return nullptr;
    return value;
}

DcmElement* ownElement(DcmItem* container, const DcmTagId& tag)
{
    if (container == nullptr)
        return nullptr;
    // By position: every key of a query asks this of every file.
    const Uint32 count = container->getElementCount();
    for (Uint32 n = 0; n < count; ++n) {
        DcmElement* element = container->elementAt(n);
        if (element != nullptr && element->getTag().getTagId() == tag)
            return element;
    }
    return nullptr;
}

const char* stringOfTag(DcmItem* container, const DcmTagId& tag)
{
    return elementString(ownElement(container, tag));
}

const Uint16* ushortOfTag(DcmItem* container, const DcmTagId& tag)
{
    static Uint16 buffer = 0;
    DcmElement* element = ownElement(container, tag);
    // Read into a local first, so that a failed call leaves the number behind an earlier returned
    // pointer unchanged.
    Uint16 value = 0;
    if (element == nullptr || element->getUint16(value, 0) != DC_Normal)
        return nullptr;
    buffer = value;
    return &buffer;
}

bool hasWorklistExtension(const char* name)
{
    if (name == nullptr)
        return false;
    const char* dot = std::strrchr(name, '.');
    // Only the last dot counts and case matters: "a.b.wl" passes, "a.wl.bak" and "a.WL" do not.
    return dot != nullptr && std::strcmp(dot, ".wl") == 0;
}
