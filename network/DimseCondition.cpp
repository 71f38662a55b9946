/*
 * Expands the shared condition list into a table closed by a null text and searches it by code.
 */
#include "network/DimseCondition.h"

namespace {

#define DIMSE_TEXT_ROW(name, value, text) {name, name##_Text},
const ConditionTextRow dimseConditionTable[] = {
    DIMSE_CONDITIONS(DIMSE_TEXT_ROW)
    {0, nullptr}
};
#undef DIMSE_TEXT_ROW

} // namespace

const char* DIMSE_conditionText(ConditionCode code)
{
    return conditionTextFromTable(dimseConditionTable, code);
}
