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

template <size_t N>
bool listed(const LevelKey (&keys)[N], const DcmTagId& tag, int level)
{
    for (const LevelKey& k : keys)
        if (k.level == level && k.tag == tag)
            return true;
    return false;
}

} // namespace

bool isSupportedMatchingKey(const DcmTagId& tag, int level)
{
    return listed(matchingKeys, tag, level);
}

bool isSupportedReturnKey(const DcmTagId& tag, int level)
{
    return listed(matchingKeys, tag, level) || listed(returnOnlyKeys, tag, level);
}

bool isInCharacterSet(const char* value, const char* set)
{
    if (value == nullptr || set == nullptr)
        return true;
    for (const char* c = value; *c != '\0'; ++c)
        if (std::strchr(set, *c) == nullptr)
            return false;
    return true;
}

const char* elementString(DcmElement* element)
{
    // Only the string classes hold text; any other class is asked nothing,
    // whatever VR its tag claims.
    DcmStringElement* text = dynamic_cast<DcmStringElement*>(element);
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
    for (DcmObject* o = container->nextInContainer(nullptr); o != nullptr; o = container->nextInContainer(o)) {
        if (o->getTag().getTagId() == tag)
            return static_cast<DcmElement*>(o);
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
    return dot != nullptr && std::strcmp(dot, ".wl") == 0;
}
