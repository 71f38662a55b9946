/*
 * Looks up the text of an association control code in a table built from the header's condition
 * rows.
 */
#include "network/AscCondition.h"

namespace {

#define ASC_TEXT_ROW(name, value, text) {name, name##_Text},
const ConditionTextRow ascConditionTable[] = {
    ASC_CONDITIONS_WITH_TEXT(ASC_TEXT_ROW)
    {0, nullptr}
};
#undef ASC_TEXT_ROW

} // namespace

const char* ASC_conditionText(ConditionCode code)
{
    return conditionTextFromTable(ascConditionTable, code);
}
