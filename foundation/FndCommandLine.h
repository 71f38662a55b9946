#ifndef FOUNDATION_FNDCOMMANDLINE_H
#define FOUNDATION_FNDCOMMANDLINE_H

#include "foundation/FndList.h"
#include "foundation/FndString.h"
#include "foundation/FndTypes.h"

// The options and parameters of a console program: their definitions, the
// parse of the argument vector against them, the questions the program asks
// afterwards (options by long name and position, values converted and
// range-checked, parameters by number) and the texts of the usage screen and
// of parse and value errors.  Nothing is printed here; the console
// application frame prints.
//
// Options are stored under their long names, whichever form was given, so
// every search is by the long name.  Searches walk backwards, so the last
// occurrence of a repeated option wins.
class FndCommandLine
{
public:
    enum class ParseResult {
        Ok = 0,
        NoArgumentsOrHelp = 1,  // no argument at all, or "--help" alone
        UnknownOption = 2,
        MissingValue = 3,
        MissingParameter = 4,
        TooManyParameters = 5
    };

    enum class ValueResult {
        Ok = 0,
        InvalidValue = 1,
        NoValue = 2,
        EmptyValue = 3,
        Underflow = 4,
        Overflow = 5
    };

    enum class ParameterMode {
        Mandatory = 0,
        Optional = 1,
        MultiMandatory = 2,  // one or more
        MultiOptional = 3    // zero or more
    };

    enum class SearchMode {
        NewSearch = 0,
        PlainSearch = 1,
        NextSearch = 2
    };

    // Parse flag: parameter arguments holding '*' or '?' are replaced by the
    // names of the files they match.
    static constexpr int ExpandWildcards = 1;

    typedef FndListIterator<FndString> ArgumentIterator;
    typedef FndListIterator<ArgumentIterator> OptionIterator;

    struct OptionDefinition
    {
        FndString longName;
        FndString shortName;
        // Number of following arguments the option takes; for a group
        // heading (both names empty) the packed column widths.
        int valueCount;
        FndString valueDescription;
        FndString description;
    };

    struct ParameterDefinition
    {
        FndString name;
        FndString description;
        ParameterMode mode;
    };

    struct ParameterPosition
    {
        ArgumentIterator argument;
        OptionIterator lastOption;  // end of the option positions when none
        int optionCount;            // option positions stored before it
        int optionsInFront;         // options directly in front of it
    };

    FndCommandLine();
    virtual ~FndCommandLine();

    // Definition.
    void setOptionColumnWidths(int longColumn, int shortColumn);
    void setParameterColumnWidth(int column);
    bool looksLikeOption(const char* text, bool emptyResult) const;
    bool defineOption(const char* longName, const char* shortName, int valueCount,
                      const char* valueDescription, const char* description);
    bool defineOption(const char* longName, const char* shortName, const char* description);
    bool defineOption(const char* longName, int valueCount, const char* valueDescription,
                      const char* description);
    bool defineOption(const char* longName, const char* description);
    bool defineOptionGroup(const char* heading, int longColumn = 0, int shortColumn = 0);
    bool defineParameter(const char* name, const char* description, ParameterMode mode);
    static int packColumnWidths(int longColumn, int shortColumn);
    void unpackColumnWidths(int packed, int& longColumn, int& shortColumn) const;

    // Parsing and queries.
    ParseResult parse(int argc, char* argv[], int flags, int startPos);
    bool findOption(const char* longName, int position = 0,
                    SearchMode mode = SearchMode::NewSearch);
    void openOptionBlock();
    void closeOptionBlock();
    ValueResult getValue(const char*& value);
    // The text is read as an unsigned decimal number: leading blanks are
    // skipped, the number ends at the first character that is no digit, and a
    // leading minus sign wraps around.  A number beyond 32 bits is Overflow.
    ValueResult getValue(Uint32& value);
    ValueResult getValueInRange(Uint32& value, Uint32 low, Uint32 high);
    ValueResult getParameter(int position, const char*& value);
    int getParameterCount() const;
    int getMinParameterCount() const { return minParameters; }
    int getMaxParameterCount() const { return maxParameters; }
    bool getCurrentArgument(FndString& text) const;
    bool getLastArgument(FndString& text) const;
    bool getCurrentOption(FndString& text) const;
    bool selectParameter(int position);
    const OptionDefinition* findOptionDefinition(const char* name) const;
    void storeParameterArgument(const char* text, int optionsInFront);
    void expandWildcards(const char* argument, int optionsInFront);

    // Texts; each replaces the contents of its argument.
    void getSyntaxText(FndString& text) const;
    void getParameterText(FndString& text) const;
    void getOptionText(FndString& text) const;
    void getParseResultText(ParseResult result, FndString& text) const;
    void getValueResultText(ValueResult result, FndString& text) const;
    bool getMissingParameterName(FndString& name) const;

private:
    FndCommandLine(const FndCommandLine&);
    FndCommandLine& operator=(const FndCommandLine&);

    ArgumentIterator storeArgument(const char* text);
    void clearPositions();
    ParameterPosition* findParameterPosition(int position) const;
    void expandFrom(const FndString& argument, Uint32 from, int& optionsInFront);
    ParseResult checkParameterCount();
    void widenColumns(FndList<OptionDefinition*>::iterator from, int& longWidth,
                      int& shortWidth) const;

    FndList<OptionDefinition*> optionDefinitions;
    FndList<ParameterDefinition*> parameterDefinitions;
    FndList<FndString> arguments;
    ArgumentIterator currentArgument;
    FndList<ParameterPosition*> parameterPositions;
    FndList<ArgumentIterator> optionPositions;
    OptionIterator currentOption;
    OptionIterator optionBlockMark;
    int optionBlockFlag;
    FndString optionChars;
    int longColumnWidth;
    int shortColumnWidth;
    int parameterColumnWidth;
    int minParameters;
    int maxParameters;
};

#endif
