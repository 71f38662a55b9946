/*
 * Parses a command line against options and parameters defined beforehand, answers questions about
 * what was given, and builds the usage and error texts. parse() copies the arguments into one list
 * and records where options and parameters stand in it, as iterators into that list. findOption(),
 * getParameter() and selectParameter() then move a shared current argument, and getValue() steps
 * forward from there, so the order of these calls matters. Definitions must be complete before
 * parse(), which derives the allowed parameter count from them and discards the results of an
 * earlier run.
 */
#include "foundation/FndCommandLine.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "platform/PlatformDirectory.h"
#include "platform/PlatformFileAttributes.h"

namespace {

const Uint32 npos = FndString::npos;

bool isEmpty(const FndString& s)
{
    return s.length() == 0;
}

// Negative widths count as zero.
int atLeastZero(int v)
{
    return v < 0 ? 0 : v;
}

void appendBlanks(std::string& out, int count)
{
    // A negative count would become a huge size_t, so it has to be stopped before the cast.
    if (count > 0)
        out.append(static_cast<std::size_t>(count), ' ');
}

// The text padded with blanks on the right to width (longer texts stay whole).
void appendPadded(std::string& out, const FndString& s, int width)
{
    out.append(s.c_str());
    appendBlanks(out, width - static_cast<int>(s.length()));
}

// A description whose continuation lines start in the given column.
void appendIndented(std::string& out, const FndString& s, int column)
{
    // The caller has already brought the first line to the column, so blanks are added only after
    // a line break.
    for (const char* p = s.c_str(); *p != '\0'; ++p) {
        out += *p;
        if (*p == '\n')
            appendBlanks(out, column);
    }
}

// What "%lu" makes of the text on a system whose unsigned long has 32 bits:
// blanks skipped, an optional sign, then digits up to the first non-digit; a
// minus sign wraps around.  A number that 32 bits cannot hold is reported as
// an overflow instead of being cut.
FndCommandLine::ValueResult convertUnsigned(const char* text, Uint32& value)
{
    // isspace() and isdigit() are undefined for negative values, which a plain char above 127 can
    // have; hence the unsigned view of the text.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != '\0' && std::isspace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // A lone sign, blanks or an empty text end here, and value is left unchanged. Text behind the
    // digits is no error: "12abc" gives 12.
    if (!std::isdigit(*p))
        return FndCommandLine::ValueResult::InvalidValue;
    std::uint64_t magnitude = 0;
    for (; std::isdigit(*p); ++p) {
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
        // Checked after each digit, so the 64-bit magnitude stays far from its own limit however
        // long the text is. 4294967295 passes, 4294967296 is an overflow.
        if (magnitude > 0xFFFFFFFFu)
            return FndCommandLine::ValueResult::Overflow;
    }
    Uint32 v = static_cast<Uint32>(magnitude);
    // "-1" becomes 0 - 1 in 32 bits, that is 4294967295.
    value = negative ? static_cast<Uint32>(0u - v) : v;
    return FndCommandLine::ValueResult::Ok;
}

// Appends an item that the list owns from then on; one that cannot be
// appended is deleted.
template <class T>
bool appendOwned(FndList<T*>& list, T* item)
{
    // A null link in the returned iterator is how a failed insertion shows.
    if (list.insert(list.end(), item).link == nullptr) {
        delete item;
        return false;
    }
    return true;
}

} // namespace

// Nothing is defined yet, and the current positions point nowhere until parse() and the search
// methods set them. Options may begin with '+' or '-'.
FndCommandLine::FndCommandLine()
    : optionDefinitions(),
      parameterDefinitions(),
      arguments(),
      currentArgument(),
      parameterPositions(),
      optionPositions(),
      currentOption(),
      optionBlockMark(),
      optionBlockFlag(0),
      optionChars("+-"),
      longColumnWidth(0),
      shortColumnWidth(0),
      parameterColumnWidth(0),
      minParameters(0),
      maxParameters(0)
{
}

// The lists hold plain pointers, so the definitions and parameter positions owned by this object
// are deleted one by one.
FndCommandLine::~FndCommandLine()
{
    for (FndList<OptionDefinition*>::iterator it = optionDefinitions.begin();
         it != optionDefinitions.end(); ++it)
        delete *it;
    for (FndList<ParameterDefinition*>::iterator it = parameterDefinitions.begin();
         it != parameterDefinitions.end(); ++it)
        delete *it;
    clearPositions();
}

// These are minimum widths: longer names widen the columns when the option text is built. They
// also serve option groups that bring no widths of their own.
void FndCommandLine::setOptionColumnWidths(int longColumn, int shortColumn)
{
    longColumnWidth = atLeastZero(longColumn);
    shortColumnWidth = atLeastZero(shortColumn);
}

void FndCommandLine::setParameterColumnWidth(int column)
{
    parameterColumnWidth = atLeastZero(column);
}

// Decides by form alone whether a text is an option; whether it is defined is checked elsewhere.
// emptyResult is the answer for an empty text: defineOption() passes true, since an empty name
// means that the option has no such name, and parse() passes false, since an empty argument is a
// parameter.
bool FndCommandLine::looksLikeOption(const char* text, bool emptyResult) const
{
    if (text == nullptr)
        return false;
    if (text[0] == '\0')
        return emptyResult;
    // A single character, such as a lone "-", is a parameter.
    if (text[1] == '\0')
        return false;
    // strchr() also finds the terminating zero of the set, so the empty text must have been dealt
    // with above.
    if (std::strchr(optionChars.c_str(), text[0]) == nullptr)
        return false;
    // "-5" and "+3" are numbers given as values, not options.
    if ((text[0] == '-' || text[0] == '+') && std::isdigit(static_cast<unsigned char>(text[1])))
        return false;
    return true;
}

// The other overloads end here. A name must be empty or have the form of an option, otherwise
// parse() could never recognise it. Duplicate names are not refused; the option defined first is
// the one found.
bool FndCommandLine::defineOption(const char* longName, const char* shortName, int valueCount,
                                  const char* valueDescription, const char* description)
{
    if (!looksLikeOption(longName, true) || !looksLikeOption(shortName, true))
        return false;
    OptionDefinition* def = new (std::nothrow) OptionDefinition;
    if (def == nullptr)
        return false;
    def->longName = longName;
    def->shortName = shortName;
    def->valueCount = valueCount;
    def->valueDescription = valueDescription;
    def->description = description;
    return appendOwned(optionDefinitions, def);
}

bool FndCommandLine::defineOption(const char* longName, const char* shortName,
                                  const char* description)
{
    return defineOption(longName, shortName, 0, "", description);
}

bool FndCommandLine::defineOption(const char* longName, int valueCount,
                                  const char* valueDescription, const char* description)
{
    return defineOption(longName, "", valueCount, valueDescription, description);
}

bool FndCommandLine::defineOption(const char* longName, const char* description)
{
    return defineOption(longName, "", 0, "", description);
}

// A group heading lives in the same list as the options, so its place in the list decides which
// options it covers. It has no names, and its valueCount holds the packed column widths instead of
// a number of values.
bool FndCommandLine::defineOptionGroup(const char* heading, int longColumn, int shortColumn)
{
    OptionDefinition* def = new (std::nothrow) OptionDefinition;
    if (def == nullptr)
        return false;
    def->valueCount = packColumnWidths(longColumn, shortColumn);
    def->description = heading;
    return appendOwned(optionDefinitions, def);
}

// The order of definition matters: it is the order in the syntax text and the one used to name a
// missing parameter. A parameter with an empty name is accepted, but it is neither counted by
// parse() nor shown in the syntax text.
bool FndCommandLine::defineParameter(const char* name, const char* description,
                                     ParameterMode mode)
{
    if (name == nullptr)
        return false;
    ParameterDefinition* def = new (std::nothrow) ParameterDefinition;
    if (def == nullptr)
        return false;
    def->name = name;
    def->description = description;
    def->mode = mode;
    return appendOwned(parameterDefinitions, def);
}

int FndCommandLine::packColumnWidths(int longColumn, int shortColumn)
{
    // Kept within 15 and 16 bits so that the packed value stays a positive int.
    Uint32 l = static_cast<Uint32>(longColumn < 0 ? 0 : (longColumn > 0x7FFF ? 0x7FFF : longColumn));
    Uint32 s = static_cast<Uint32>(shortColumn < 0 ? 0 : shortColumn) & 0xFFFFu;
    // Widths 20 and 4 give 20 * 65536 + 4 = 1310724.
    return static_cast<int>((l << 16) | s);
}

void FndCommandLine::unpackColumnWidths(int packed, int& longColumn, int& shortColumn) const
{
    // Two zero widths pack to 0, which stands for the general column widths.
    if (packed == 0) {
        longColumn = longColumnWidth;
        shortColumn = shortColumnWidth;
        return;
    }
    Uint32 p = static_cast<Uint32>(packed);
    longColumn = static_cast<int>(p >> 16);
    shortColumn = static_cast<int>(p & 0xFFFFu);
}

// Returns the place of the new entry; its link is null when the list could not take it, and
// callers test that.
FndCommandLine::ArgumentIterator FndCommandLine::storeArgument(const char* text)
{
    return arguments.insert(arguments.end(), FndString(text));
}

// Option positions are iterators held by value, so only the parameter positions need deleting. The
// arguments themselves stay.
void FndCommandLine::clearPositions()
{
    for (FndList<ParameterPosition*>::iterator it = parameterPositions.begin();
         it != parameterPositions.end(); ++it)
        delete *it;
    parameterPositions.clear();
    optionPositions.clear();
}

// Stops at the first error. The arguments stored up to then are kept, because getParseResultText()
// takes the name of the offending option from the last one.
FndCommandLine::ParseResult FndCommandLine::parse(int argc, char* argv[], int flags, int startPos)
{
    // The positions refer to entries of arguments, so they are all reset together with it.
    arguments.clear();
    clearPositions();
    currentArgument = ArgumentIterator();
    currentOption = OptionIterator();
    // The old mark pointed at a position that is gone; the end stays valid.
    optionBlockMark = optionPositions.end();

    // A maximum of -1 means no limit, and once set it stays, which is why the increments test for
    // it. One mandatory parameter followed by a multi-mandatory one gives a minimum of 2 and no
    // maximum.
    minParameters = 0;
    maxParameters = 0;
    for (FndList<ParameterDefinition*>::iterator it = parameterDefinitions.begin();
         it != parameterDefinitions.end(); ++it) {
        const ParameterDefinition& def = **it;
        if (isEmpty(def.name))
            continue;
        switch (def.mode) {
        case ParameterMode::Mandatory:
            ++minParameters;
            if (maxParameters != -1)
                ++maxParameters;
            break;
        case ParameterMode::Optional:
            if (maxParameters != -1)
                ++maxParameters;
            break;
        case ParameterMode::MultiMandatory:
            ++minParameters;
            maxParameters = -1;
            break;
        case ParameterMode::MultiOptional:
            maxParameters = -1;
            break;
        }
    }

    if (argv == nullptr)
        argc = 0;
    // Counts the options since the previous parameter; each parameter takes the count with it and
    // it starts again at zero.
    int optionsInFront = 0;
    // startPos is the first index looked at; 1 skips the program name.
    for (int i = startPos < 0 ? 0 : startPos; i < argc; ++i) {
        const char* arg = argv[i];
        if (looksLikeOption(arg, false)) {
            const OptionDefinition* def = findOptionDefinition(arg);
            if (def == nullptr) {
                storeArgument(arg);
                return ParseResult::UnknownOption;
            }
            // The long name is stored even when the short one was typed, so findOption() needs to
            // compare with long names only.
            ArgumentIterator stored = storeArgument(def->longName.c_str());
            if (stored.link != nullptr)
                optionPositions.push_back(stored);
            ++optionsInFront;
            int values = def->valueCount < 0 ? 0 : def->valueCount;
            // Tested before any value is stored, so that the option is still the last argument for
            // the error text. With argc 4, the option at index 2 and two values needed, only 4 - 1
            // - 2 = 1 argument is left.
            if (argc - 1 - i < values)
                return ParseResult::MissingValue;
            // Values are taken as they stand, even when they look like options.
            for (int k = 1; k <= values; ++k)
                storeArgument(argv[i + k]);
            // Steps over the values; the loop itself then moves on to the next argument.
            i += values;
        } else {
            if ((flags & ExpandWildcards) != 0)
                expandWildcards(arg, optionsInFront);
            else
                storeParameterArgument(arg, optionsInFront);
            optionsInFront = 0;
        }
    }
    return checkParameterCount();
}

FndCommandLine::ParseResult FndCommandLine::checkParameterCount()
{
    // A lone --help is reported before the count is checked, so that missing parameters do not
    // hide it. With anything else on the line, --help is an ordinary option and the count decides.
    if (arguments.empty() || (arguments.size() == 1 && findOption("--help")))
        return ParseResult::NoArgumentsOrHelp;
    int count = getParameterCount();
    if (count < minParameters)
        return ParseResult::MissingParameter;
    if (maxParameters != -1 && count > maxParameters)
        return ParseResult::TooManyParameters;
    return ParseResult::Ok;
}

// Stores a parameter together with a snapshot of the options before it, which findOption() uses to
// search relative to that parameter. For "+a f1 +b +c f2", with options that take no values, f1
// gets optionCount 1 and optionsInFront 1, f2 gets 3 and 2.
void FndCommandLine::storeParameterArgument(const char* text, int optionsInFront)
{
    ArgumentIterator arg = storeArgument(text);
    if (arg.link == nullptr)
        return;
    ParameterPosition* pos = new (std::nothrow) ParameterPosition;
    if (pos == nullptr) {
        // An argument without a position would be invisible to the parameter count, so it is taken
        // out again; the same holds for a failed insertion below.
        arguments.erase(arg);
        return;
    }
    pos->argument = arg;
    pos->lastOption = optionPositions.end();
    // Only a non-empty list has an entry before its end. With no options lastOption stays at the
    // end, and optionCount 0 keeps findOption() from using it.
    if (!optionPositions.empty())
        --pos->lastOption;
    pos->optionCount = static_cast<int>(optionPositions.size());
    pos->optionsInFront = optionsInFront;
    if (parameterPositions.insert(parameterPositions.end(), pos).link == nullptr) {
        delete pos;
        arguments.erase(arg);
    }
}

// Turns one argument into any number of parameters. optionsInFront is a copy here, which
// expandFrom() may set to zero. A pattern without matches adds no parameter.
void FndCommandLine::expandWildcards(const char* argument, int optionsInFront)
{
    FndString arg(argument);
    const Uint32 len = arg.length();
    const char* text = arg.c_str();
    // Quotes that reach the program keep the argument literal.
    if (len >= 2 && text[0] == '"' && text[len - 1] == '"') {
        // A quoted "*.dcm" of seven characters becomes the five between the quotes.
        storeParameterArgument(arg.substr(1, len - 2).c_str(), optionsInFront);
        return;
    }
    // A file whose own name holds '*' or '?' is meant as it stands.
    if (arg.find_first_of("*?", 0) == npos || platformFileExists(text)) {
        storeParameterArgument(text, optionsInFront);
        return;
    }
    expandFrom(arg, 0, optionsInFront);
}

// Expands the first wildcard component at or after position from.  Every
// candidate searches again only behind the entry name put in, so a name that
// itself holds '*' or '?' is never expanded a second time and the recursion
// is bounded by the number of path components.
void FndCommandLine::expandFrom(const FndString& arg, Uint32 from, int& optionsInFront)
{
    const Uint32 w = arg.find_first_of("*?", from);
    // No wildcard is left, so the path is complete.
    if (w == npos) {
        storeParameterArgument(arg.c_str(), optionsInFront);
        optionsInFront = 0;
        return;
    }
    const char separator[2] = {platformPathSeparator, '\0'};
    const Uint32 lastSeparator = arg.find_last_of(separator, w);
    const Uint32 componentStart = lastSeparator == npos ? 0 : lastSeparator + 1;
    const Uint32 e = arg.find_first_of(separator, w);
    const FndString prefix = arg.substr(0, componentStart);
    const FndString pattern = arg.substr(componentStart, e == npos ? npos : e - componentStart);
    const FndString rest = e == npos ? FndString() : arg.substr(e);

    std::vector<std::string> names;
    platformListMatches(prefix.c_str(), pattern.c_str(), names);
    for (const std::string& name : names) {
        // These entries would lead back to the same or the parent directory.
        if (name == "." || name == "..")
            continue;
        FndString candidate(prefix);
        candidate += name.c_str();
        candidate += rest;
        // With no component behind the pattern, the listed entry is itself the result. Otherwise
        // the candidate is taken at once when it names a file, even if the rest holds wildcard
        // characters.
        if (e == npos || platformFileExists(candidate.c_str())) {
            storeParameterArgument(candidate.c_str(), optionsInFront);
            // The options in front belong to the first match only; the further matches have none
            // directly before them.
            optionsInFront = 0;
        } else {
            // For the entry "s1" the next search starts at 5 + 2 = 7, the separator behind the
            // name.
            expandFrom(candidate, prefix.length() + static_cast<Uint32>(name.size()),
                       optionsInFront);
        }
    }
}

// Parameters are numbered from 1 and found by walking the list.
FndCommandLine::ParameterPosition* FndCommandLine::findParameterPosition(int position) const
{
    if (position < 1)
        return nullptr;
    int n = 1;
    for (FndList<ParameterPosition*>::iterator it = parameterPositions.begin();
         it != parameterPositions.end(); ++it, ++n) {
        if (n == position)
            return *it;
    }
    return nullptr;
}

// Searches backwards, so the option given last is found first. Position 0 looks at all options, a
// positive number at those before that parameter, and its negative at those between that parameter
// and the one before it. In "+a f1 +b +c f2", position 2 covers +c, +b and +a, position -2 only +c
// and +b. A number that no parameter has leaves the search as for position 0.
bool FndCommandLine::findOption(const char* longName, int position, SearchMode mode)
{
    OptionIterator it = optionPositions.end();
    // The loop steps back before it looks, so NextSearch continues with the option before the one
    // found last and never returns the same one.
    if (mode == SearchMode::NextSearch && currentOption.link != nullptr)
        it = currentOption;
    int limit = -1;  // options that may still be examined; -1 for no limit
    if (position != 0) {
        // INT_MIN has no positive counterpart; no parameter has that number.
        const int number = position == std::numeric_limits<int>::min() ? 0
                                                                         : (position < 0 ? -position : position);
        ParameterPosition* param = findParameterPosition(number);
        if (param != nullptr) {
            // Moves the current argument even when no option is found afterwards.
            currentArgument = param->argument;
            if (param->optionCount == 0 || (position < 0 && param->optionsInFront == 0))
                return false;
            // One past the last option, since the loop steps back first. This replaces a start
            // chosen for NextSearch.
            it = param->lastOption;
            ++it;
            if (position < 0)
                limit = param->optionsInFront;
        }
    }
    if (longName == nullptr)
        return false;
    const OptionIterator first = optionPositions.begin();
    while (it != first && limit != 0) {
        --it;
        if (limit > 0)
            --limit;
        // On success the current argument is the option itself, so the next getValue() reads its
        // first value. After a failed search it stays on the option examined last.
        currentArgument = *it;
        // Inside a block, a search ends at the option that an earlier NewSearch found. If the line
        // is "+b +a" and +a is asked for first, the search for +b stops at +a and fails; with "+a
        // +b" both are found, +b second. So when the caller lets later finds override earlier
        // ones, the option given last wins. The test comes before the name comparison, so the same
        // occurrence is not found twice.
        if (optionBlockFlag != 0 && it == optionBlockMark)
            return false;
        if (std::strcmp((**it).c_str(), longName) == 0) {
            currentOption = it;
            if (mode == SearchMode::NewSearch)
                optionBlockMark = it;
            return true;
        }
    }
    return false;
}

// The end is no option and is never examined, so the mark stops nothing until the first option of
// the block is found.
void FndCommandLine::openOptionBlock()
{
    optionBlockFlag = 1;
    optionBlockMark = optionPositions.end();
}

void FndCommandLine::closeOptionBlock()
{
    optionBlockFlag = 0;
}

// Each call moves one argument on, so an option's values are read by calling it once per value. It
// does not know how many values the option has: the caller must not ask for more than were
// defined, or it gets whatever argument follows. The returned text belongs to the stored argument
// and must not be used after the next parse().
FndCommandLine::ValueResult FndCommandLine::getValue(const char*& value)
{
    if (currentArgument.link == nullptr || currentArgument == arguments.end())
        return ValueResult::NoValue;
    ArgumentIterator next = currentArgument;
    ++next;
    if (next == arguments.end())
        return ValueResult::NoValue;
    // Moved only when there is a next argument; after NoValue the position is unchanged.
    currentArgument = next;
    value = (*next).c_str();
    return isEmpty(*next) ? ValueResult::EmptyValue : ValueResult::Ok;
}

FndCommandLine::ValueResult FndCommandLine::getValue(Uint32& value)
{
    const char* text = nullptr;
    // An empty value is not stopped here; the conversion finds no digit and reports InvalidValue.
    if (getValue(text) == ValueResult::NoValue)
        return ValueResult::NoValue;
    return convertUnsigned(text, value);
}

// Both bounds belong to the range. When the number is read but lies outside, value already holds
// it; when the conversion itself fails, value keeps its former content.
FndCommandLine::ValueResult FndCommandLine::getValueInRange(Uint32& value, Uint32 low, Uint32 high)
{
    ValueResult result = getValue(value);
    if (result != ValueResult::Ok)
        return result;
    if (value < low)
        return ValueResult::Underflow;
    if (value > high)
        return ValueResult::Overflow;
    return ValueResult::Ok;
}

FndCommandLine::ValueResult FndCommandLine::getParameter(int position, const char*& value)
{
    ParameterPosition* param = findParameterPosition(position);
    if (param == nullptr)
        return ValueResult::NoValue;
    // The current argument moves along, so a following getValue() returns the argument behind this
    // parameter.
    currentArgument = param->argument;
    value = (*param->argument).c_str();
    return isEmpty(*param->argument) ? ValueResult::EmptyValue : ValueResult::Ok;
}

int FndCommandLine::getParameterCount() const
{
    return static_cast<int>(parameterPositions.size());
}

// The result is false for an empty argument too, not only when there is no current one.
bool FndCommandLine::getCurrentArgument(FndString& text) const
{
    if (currentArgument.link == nullptr || currentArgument == arguments.end()) {
        text = "";
        return false;
    }
    text = *currentArgument;
    return !isEmpty(text);
}

bool FndCommandLine::getLastArgument(FndString& text) const
{
    if (arguments.empty()) {
        text = "";
        return false;
    }
    ArgumentIterator last = arguments.end();
    // Stepping back from the end is allowed because the list is not empty.
    --last;
    text = *last;
    return !isEmpty(text);
}

bool FndCommandLine::getCurrentOption(FndString& text) const
{
    if (currentOption.link == nullptr) {
        text = "";
        return false;
    }
    // An option position is an iterator to an iterator, hence two steps to the text, which is the
    // long name as stored by parse().
    text = **currentOption;
    return !isEmpty(text);
}

bool FndCommandLine::selectParameter(int position)
{
    ParameterPosition* param = findParameterPosition(position);
    if (param == nullptr)
        return false;
    currentArgument = param->argument;
    return true;
}

// Compares whole names, long or short, and returns the first definition that fits; abbreviations
// are not recognised.
const FndCommandLine::OptionDefinition* FndCommandLine::findOptionDefinition(const char* name) const
{
    // Group headings have empty names; an empty name finds nothing.
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    for (FndList<OptionDefinition*>::iterator it = optionDefinitions.begin();
         it != optionDefinitions.end(); ++it) {
        if ((*it)->longName == name || (*it)->shortName == name)
            return *it;
    }
    return nullptr;
}

// Produces one line such as " [options] infile [outfile]", with a blank in front so that it can
// follow a program name directly. Square brackets mark what may be left out and "..." what may be
// repeated.
void FndCommandLine::getSyntaxText(FndString& text) const
{
    std::string out;
    if (!optionDefinitions.empty())
        out = " [options]";
    for (FndList<ParameterDefinition*>::iterator it = parameterDefinitions.begin();
         it != parameterDefinitions.end(); ++it) {
        const ParameterDefinition& def = **it;
        if (isEmpty(def.name))
            continue;
        switch (def.mode) {
        case ParameterMode::Mandatory:
            out += " ";
            out += def.name.c_str();
            break;
        case ParameterMode::Optional:
            out += " [";
            out += def.name.c_str();
            out += "]";
            break;
        case ParameterMode::MultiMandatory:
            out += " ";
            out += def.name.c_str();
            out += "...";
            break;
        case ParameterMode::MultiOptional:
            out += " [";
            out += def.name.c_str();
            out += "...]";
            break;
        }
    }
    text = out.c_str();
}

void FndCommandLine::getParameterText(FndString& text) const
{
    int width = parameterColumnWidth;
    for (FndList<ParameterDefinition*>::iterator it = parameterDefinitions.begin();
         it != parameterDefinitions.end() && !isEmpty((*it)->description); ++it) {
        const int len = static_cast<int>((*it)->name.length());
        if (len > width)
            width = len;
    }
    std::string out;
    for (FndList<ParameterDefinition*>::iterator it = parameterDefinitions.begin();
         it != parameterDefinitions.end(); ++it) {
        const ParameterDefinition& def = **it;
        if (isEmpty(def.description))
            continue;
        // The heading is written only once a parameter with a description turns up; without one
        // the text stays empty.
        if (out.empty())
            out = "parameters:\n";
        out += "  ";
        appendPadded(out, def.name, width);
        out += "  ";
        // Two blanks, the name column and two more blanks precede the description, so its further
        // lines start at width + 4.
        appendIndented(out, def.description, width + 4);
        out += "\n";
    }
    text = out.c_str();
}

// Widens both columns for the options from the given one up to the next entry without a long name,
// which ends the group. Widths only grow, so the values passed in act as minimums.
void FndCommandLine::widenColumns(FndList<OptionDefinition*>::iterator from, int& longWidth,
                                  int& shortWidth) const
{
    for (; from != optionDefinitions.end() && !isEmpty((*from)->longName); ++from) {
        const int l = static_cast<int>((*from)->longName.length());
        const int s = static_cast<int>((*from)->shortName.length());
        if (l > longWidth)
            longWidth = l;
        if (s > shortWidth)
            shortWidth = s;
    }
}

void FndCommandLine::getOptionText(FndString& text) const
{
    std::string out;
    if (optionDefinitions.empty()) {
        text = "";
        return;
    }
    int longWidth = longColumnWidth;
    int shortWidth = shortColumnWidth;
    int indent = 0;
    // Covers the options before the first heading, which are printed without indentation.
    widenColumns(optionDefinitions.begin(), longWidth, shortWidth);
    for (FndList<OptionDefinition*>::iterator it = optionDefinitions.begin();
         it != optionDefinitions.end(); ++it) {
        const OptionDefinition& def = **it;
        if (isEmpty(def.longName) && isEmpty(def.shortName)) {
            // A group heading: its own widths, widened for the options below it.
            unpackColumnWidths(def.valueCount, longWidth, shortWidth);
            FndList<OptionDefinition*>::iterator next = it;
            ++next;
            widenColumns(next, longWidth, shortWidth);
            // A heading without a description is a lower-level one: its valueDescription is
            // printed two blanks in, and the options below it are indented by four instead of two.
            if (!isEmpty(def.description)) {
                out += def.description.c_str();
                out += "\n";
                indent = 2;
            } else {
                out += "  ";
                out += def.valueDescription.c_str();
                out += "\n";
                indent = 4;
            }
            continue;
        }
        appendBlanks(out, indent);
        // Column where descriptions start: with indent 2, long width 10 and short width 3 it is 2
        // + 10 + 2 = 14, plus 3 + 2 = 19. The short name is printed first and its column is
        // dropped when no name needs it.
        int column = indent + longWidth + 2;
        if (shortWidth != 0) {
            appendPadded(out, def.shortName, shortWidth);
            out += "  ";
            column += shortWidth + 2;
        }
        appendPadded(out, def.longName, longWidth);
        out += "  ";
        // The value description takes the rest of the first line, and the description begins below
        // it in the same column.
        if (!isEmpty(def.valueDescription)) {
            out += def.valueDescription.c_str();
            out += "\n";
            appendBlanks(out, column);
        }
        appendIndented(out, def.description, column);
        out += "\n";
    }
    text = out.c_str();
}

// Must be asked before the next parse(), since the names come from the stored arguments. An
// unknown option appears as typed, one with a missing value under its long name. Results without
// an error text give an empty string.
void FndCommandLine::getParseResultText(ParseResult result, FndString& text) const
{
    FndString arg;
    switch (result) {
    case ParseResult::UnknownOption:
        getLastArgument(arg);
        text = "Unknown option ";
        text += arg;
        break;
    case ParseResult::MissingValue:
        getLastArgument(arg);
        text = "Missing value for option ";
        text += arg;
        break;
    case ParseResult::MissingParameter:
        getMissingParameterName(arg);
        text = "Missing parameter ";
        text += arg;
        break;
    case ParseResult::TooManyParameters:
        text = "Too many parameters";
        break;
    default:
        text = "";
        break;
    }
}

// Uses the current option and the current argument, so it has to be called right after the failed
// getValue(), before another search moves them. An overflow reads like "Invalid value for option
// --port (overflow: 70000)". NoValue and EmptyValue produce no text.
void FndCommandLine::getValueResultText(ValueResult result, FndString& text) const
{
    const char* opening;
    switch (result) {
    case ValueResult::InvalidValue:
        opening = " (";
        break;
    case ValueResult::Underflow:
        opening = " (underflow: ";
        break;
    case ValueResult::Overflow:
        opening = " (overflow: ";
        break;
    default:
        text = "";
        return;
    }
    FndString option;
    getCurrentOption(option);
    text = "Invalid value for option ";
    text += option;
    FndString arg;
    // An empty value is left out together with its brackets.
    if (getCurrentArgument(arg)) {
        text += opening;
        text += arg;
        text += ")";
    }
}

// Parameters are matched to definitions in order, so the number found is also the index of the
// first one missing: with two mandatory parameters and one given, index 1 names the second. On
// false, name is unchanged.
bool FndCommandLine::getMissingParameterName(FndString& name) const
{
    const int found = getParameterCount();
    if (found >= minParameters)
        return false;
    int index = 0;
    for (FndList<ParameterDefinition*>::iterator it = parameterDefinitions.begin();
         it != parameterDefinitions.end(); ++it, ++index) {
        if (index == found) {
            name = (*it)->name;
            return true;
        }
    }
    return false;
}
