#include "datamodel/DcmCondition.h"

namespace {

// Indexed by the condition's value; the texts are the ones that messages and
// peers' logs have always shown, misspelling included.
const char* const conditionTexts[] = {
    "Normal",
    "Invalid Tag",
    "Tag Not Found",
    "Invalid VR",
    "Invalid Stream",
    "End Of Stream",
    "Corrupted Data",
    "Illegal Call, perhaps wrong parameters",
    "Sequence End",
    "Doubled Tag",
    "Stream must be processed by client",
    "Mode (R/W, random/sequence) is wrong",
    "Virtual Memory exhausted",
    "Item End",
    "Pixel representation not found",
    "Pixel representation connot be changed",
};

const int conditionTextCount = sizeof(conditionTexts) / sizeof(conditionTexts[0]);

} // namespace

const char* dcmConditionText(DcmCondition condition)
{
    const int value = static_cast<int>(condition);
    if (value < 0 || value >= conditionTextCount)
        return "Unknown Error";
    return conditionTexts[value];
}
