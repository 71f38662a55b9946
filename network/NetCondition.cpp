/*
 * Keeps a process-wide stack of condition codes with their formatted text, newest on top, and
 * looks codes up in text tables. A failing call pushes an entry and can return the same code.
 * Callers then print the entries, peek at the newest or drop them. All of these work on one array
 * and one top index, which stays between -1 (empty) and 98 from one call to the next.
 */
#include "network/NetCondition.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>

namespace {

struct ConditionStackEntry
{
    ConditionCode code;
    char text[CONDITION_TEXT_LENGTH + 1];
};

ConditionStackEntry conditionStack[CONDITION_STACK_SIZE];
int conditionTop = -1;

const char* const nullFormat = "NULL Control string passedto PushCondition";

} // namespace

const char* conditionTextFromTable(const ConditionTextRow* table, ConditionCode code)
{
    if (table == nullptr)
        return nullptr;
    // The null text ends the walk, so a table without that last row would be read past its end.
    // With duplicate codes the earlier row wins.
    for (const ConditionTextRow* row = table; row->text != nullptr; ++row) {
        if (row->code == code)
            return row->text;
    }
    return nullptr;
}

ConditionCode PushCondition(ConditionCode code, const char* format, ...)
{
    // One byte longer than the limit, so vsnprintf can keep 256 characters and still terminate a
    // text it cuts.
    char text[CONDITION_TEXT_LENGTH + 1];
    text[0] = '\0';
    va_list args;
    va_start(args, format);
    if (format == nullptr)
        std::snprintf(text, sizeof text, "%s", nullFormat);
    else
        std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    ++conditionTop;
    conditionStack[conditionTop].code = code;
    std::memcpy(conditionStack[conditionTop].text, text, sizeof text);

    // The 100th push lands at index 99 and is printed with the rest. The top then goes back to 0,
    // so the next push uses index 1 and the increment above never leaves the array.
    if (conditionTop == CONDITION_STACK_SIZE - 1) {
        // Full: show what was collected, then keep only the oldest entry,
        // which usually names the first failure.
        PrintConditions();
        std::cerr << "CONDITION Stack overflow" << std::endl;
        conditionTop = 0;
    }
    return code;
}

void PrintConditions()
{
    PrintConditions(std::cerr);
}

void PrintConditions(std::ostream& out)
{
    for (int i = 0; i <= conditionTop; ++i) {
        // The width pads the code to eight places, so 0x10061 prints as three spaces and 10061.
        // The stream is set back to decimal for whoever writes to it next.
        out << std::setw(8) << std::setfill(' ') << std::hex << conditionStack[i].code << std::dec << ' '
            << conditionStack[i].text << std::endl;
    }
}

ConditionCode PeekCondition(ConditionCode* code, char* text, int size)
{
    if (conditionTop < 0) {
        if (code != nullptr)
            *code = ConditionStack_Empty;
        if (text != nullptr && size > 0)
            text[0] = '\0';
        return ConditionStack_Empty;
    }
    const ConditionStackEntry& top = conditionStack[conditionTop];
    if (code != nullptr)
        *code = top.code;
    if (text != nullptr && size > 0)
        std::snprintf(text, static_cast<size_t>(size), "%s", top.text);
    return top.code;
}

ConditionCode DropConditions(bool all)
{
    if (conditionTop < 0)
        return ConditionStack_Empty;
    const ConditionCode code = conditionStack[conditionTop].code;
    if (all || conditionTop == 0)
        conditionTop = -1;
    else
        --conditionTop;
    return code;
}

int ConditionCount()
{
    return conditionTop + 1;
}
