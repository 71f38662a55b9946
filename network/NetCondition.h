#ifndef NETWORK_NETCONDITION_H
#define NETWORK_NETCONDITION_H

#include <iosfwd>

#include "foundation/FndTypes.h"

// The result of every network-library function: number << 16 | facility << 4
// | severity.  Severity 1 is every outcome that is no error; callers compare
// the whole code where one outcome matters.
typedef Uint32 ConditionCode;

inline Uint32 conditionSeverity(ConditionCode code) { return code & 0xFu; }
inline Uint32 conditionFacility(ConditionCode code) { return (code >> 4) & 0xFFFu; }
inline bool conditionSucceeded(ConditionCode code) { return conditionSeverity(code) == 1; }

const ConditionCode ConditionStack_Empty = 0x10061;

// One row of a condition text table; a table ends with a row whose text is
// null.  A text may hold printf placeholders, filled when it is pushed.
struct ConditionTextRow
{
    ConditionCode code;
    const char* text;
};

// The text of the first row with this code, null when there is none.
const char* conditionTextFromTable(const ConditionTextRow* table, ConditionCode code);

const int CONDITION_STACK_SIZE = 100;
const int CONDITION_TEXT_LENGTH = 256;

// Formats the text (cut after 256 characters) and pushes it with the code on
// the process-wide stack; returns the code, so that a failing function can
// return the result of its push.  The format is always the program's own
// text: a peer's text goes in through a "%s".
ConditionCode PushCondition(ConditionCode code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Writes every entry, oldest first, to the error stream; the stack stays.
void PrintConditions();
// The same to another stream (a program's log).
void PrintConditions(std::ostream& out);

// The newest entry without removing it; ConditionStack_Empty for none.
ConditionCode PeekCondition(ConditionCode* code, char* text, int size);

// Removes the newest entry, or all of them; answers the newest code, or
// ConditionStack_Empty when there was none.
ConditionCode DropConditions(bool all);

// The number of entries held (for the programs' "anything left" checks).
int ConditionCount();

#endif
