/*
 * Expands the header's condition list into a zero-terminated table and looks up a code's text in
 * it.
 */
#include "network/DulCondition.h"

namespace {

#define DUL_TEXT_ROW(name, value, text) {name, name##_Text},
const ConditionTextRow dulConditionTable[] = {
    DUL_CONDITIONS(DUL_TEXT_ROW)
    {0, nullptr}
};
#undef DUL_TEXT_ROW

} // namespace

const char* DUL_ConditionText(ConditionCode code)
{
    return conditionTextFromTable(dulConditionTable, code);
}
