// The matching of worklist files against query keys (wildcards, dates and
// times with their ranges, station AE titles with several values, sequence
// items, empty keys) and the response data sets built from kept files.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/ordersrv/WorklistKeys.h"
#include "apps/ordersrv/WorklistMatching.h"
#include "datamodel/DcmNumericElement.h"
#include "WorklistTestSupport.h"

using namespace wltest;

namespace {

// The wildcard rules written out as the recursive search they describe:
// at a '*', every position of the text where the next pattern character
// fits is tried.  The matcher must answer the same for every pair.
bool referenceStar(const char* text, const char* pattern);

// Takes the pattern up to its first star one character at a time, then hands the rest to
// referenceStar, which comes back here from each position where the next character fits. Without a
// star, pattern and text have to end together. Neither pointer may be null.
bool referencePattern(const char* text, const char* pattern)
{
    while (*pattern != '\0' && *pattern != '*') {
        if (*pattern == '?') {
            // A question mark stands for exactly one character, so "SMITH?" fails on "SMITH": the
            // text is already at its end when the mark is reached.
            if (*text == '\0')
                return false;
        } else if (*pattern != *text) {
            // The end of the text fails here too, because the pattern character cannot be NUL
            // inside this loop. That keeps text from being moved past its terminator.
            return false;
        }
        ++pattern;
        ++text;
    }
    // referenceStar expects what follows the star, so the star itself is stepped over.
    if (*pattern == '*')
        return referenceStar(text, pattern + 1);
    // The pattern is used up, so leftover text means no match: "SMITH" does not fit "SMITH^JOHN".
    return *text == '\0';
}

// Answers as if a star stood in front of the pattern: "a" fits "ba" here, while referencePattern
// rejects that pair. The cost climbs steeply with the number of stars, so it is used on short
// words only.
bool referenceStar(const char* text, const char* pattern)
{
    // Several stars in a row mean the same as one. A star left standing would be looked for as an
    // ordinary character by the loop below.
    while (*pattern == '*')
        ++pattern;
    // A closing star takes whatever is left, even nothing. This has to be answered before the
    // loop, which needs at least one character of text to succeed.
    if (*pattern == '\0')
        return true;
    // The character at this position is checked here, so the recursion starts one further on in
    // both strings. For "A" against "A*?" the text is already empty, the loop does not run, and
    // the answer is no.
    for (; *text != '\0'; ++text)
        if ((*text == *pattern || *pattern == '?') && referencePattern(text + 1, pattern + 1))
            return true;
    return false;
}

// Every word of up to maxLength characters from the alphabet.
std::vector<std::string> words(const std::string& alphabet, size_t maxLength)
{
    // The empty word is the seed for the longer ones and also puts the empty text and the empty
    // pattern into the tests.
    std::vector<std::string> all{""};
    // Each round extends the words of the previous length, which lie between begin and end. For
    // "ab" and a maximum of 2 the result is the empty word, a, b, aa, ab, ba, bb: 1 + 2 + 4 = 7
    // words.
    for (size_t begin = 0, length = 1; length <= maxLength; ++length) {
        // Taken before the loop because push_back makes the vector grow. Testing against the
        // current size would extend the new words as well, without end.
        const size_t end = all.size();
        // Goes by index, since push_back may reallocate the vector and leave iterators into it
        // dangling.
        for (size_t i = begin; i < end; ++i)
            for (char c : alphabet)
                all.push_back(all[i] + c);
        begin = end;
    }
    return all;
}

// Turns a missing result into a visible marker, so that one comparison covers both outcomes and
// "no value" stays distinct from an empty string.
std::string opt(const std::optional<std::string>& v)
{
    return v ? *v : "<none>";
}

// The modality of each step item the file still holds, in order.
std::vector<std::string> stepModalities(DcmDataset* file)
{
    std::vector<std::string> out;
    // A file without the step sequence yields a null pointer, which the loop condition turns into
    // an empty list. The cases with files that have no steps rely on that.
    DcmSequenceOfItems* sq = sequenceOf(file, DCM_ScheduledProcedureStepSequence);
    for (Uint32 i = 0; sq != nullptr && i < sq->getItemCount(); ++i)
        out.push_back(text(sq->getItem(i), DCM_Modality));
    return out;
}

// Two step items: MR for the stations MR1 and CT2 on 2000-03-10 at 09:30,
// CT for CT1 on 2000-03-11 at 14:00.
DcmDataset* smithFile()
{
    // The caller owns the returned data set. Station name, location, physician and comments stand
    // in the MR item only, so a query on one of them must drop the CT item. Neither item has a
    // step ID, which a later test uses to see an empty answer.
    return dataset(
        {el(DCM_PatientsName, "SMITH^JOHN"), el(DCM_PatientID, "P1"), el(DCM_AccessionNumber, "A1"),
         sps({item({el(DCM_Modality, "MR"), el(DCM_ScheduledStationAETitle, "MR1\\CT2"),
                    el(DCM_ScheduledStationName, "ROOM1\\ROOM2"), el(DCM_ScheduledProcedureStepStartDate, "20000310"),
                    el(DCM_ScheduledProcedureStepStartTime, "0930"), el(DCM_ScheduledProcedureStepLocation, "L1"),
                    el(DCM_ScheduledPerformingPhysiciansName, "WHO^DR"),
                    el(DCM_CommentsOnTheScheduledProcedureStep, "fasting")}),
              item({el(DCM_Modality, "CT"), el(DCM_ScheduledStationAETitle, "CT1"),
                    el(DCM_ScheduledProcedureStepStartDate, "20000311"),
                    el(DCM_ScheduledProcedureStepStartTime, "1400")})})});
}

// Builds a data set that holds nothing but a step sequence with one item. It serves as a query
// and, in the length test, as a response. The caller owns the result.
DcmDataset* step(std::initializer_list<DcmElement*> elements)
{
    return dataset({sps({item(elements)})});
}

} // namespace

// Covers null, blanks and letter case as well as the wildcards. A null, empty or blank pattern
// accepts the value, and a null value is treated like an empty one: "*" takes it, "A" does not.
TEST(WorklistMatching, WildcardsFollowTheGlobRules)
{
    struct Case { const char* value; const char* pattern; bool match; };
    // "abcbc" against "*bc" needs the matcher to go on after the first "bc", which does not end
    // the text. "ABBC" fits "A*B?C" with the star standing for nothing and the question mark for
    // the second B. Leading blanks count, trailing ones do not. A backslash is an ordinary
    // character here, so "CT*" does not find the second value of "MR1\CT2".
    const Case cases[] = {
        {"SMITH^JOHN", "SMITH^*", true},
        {"SMITH^", "SMITH^*", true},
        {"SMITHS", "SMITH?", true},
        {"SMITH", "SMITH?", false},
        {nullptr, "*", true},
        {"", "*", true},
        {"SMITH^JOHN", "smith*", false},
        {"SMITH^JOHN", "SMITH^JOHN", true},
        {"SMITH^JOHN", "SMITH", false},
        {"SMITH", "SMITH^JOHN", false},
        {"ABC", nullptr, true},
        {"ABC", "", true},
        {"ABC", "   ", true},
        {nullptr, "A", false},
        {"ABC  ", "ABC", true},
        {"ABC", "ABC \t", true},
        {" ABC", "ABC", false},
        {"AC", "A*C", true},
        {"ABBC", "A*B?C", true},
        {"A", "A*?", false},
        {"abcbc", "*bc", true},
        {"aXbYc", "a*b*c", true},
        {"ab", "a**b", true},
        {"", "?", false},
        {"MR1\\CT2", "CT*", false},
    };
    for (const Case& c : cases) {
        // Null has to be replaced before it reaches std::string, which cannot be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.value ? c.value : "<null>") + " ~ " + (c.pattern ? c.pattern : "<null>"));
        EXPECT_EQ(c.match, wildcardMatch(c.value, c.pattern));
    }
}

// Compares patternMatch and starMatch with the reference functions on all short words instead of
// chosen examples.
TEST(WorklistMatching, MatcherAgreesWithTheSearchOverEverySplit)
{
    // Gives 63 texts and, below, 1365 patterns, so 85995 pairs. A longer limit multiplies this
    // quickly: one more character makes the patterns about four times as many.
    const std::vector<std::string> texts = words("ab", 5);
    const std::vector<std::string> patterns = words("ab*?", 5);
    for (const std::string& p : patterns) {
        for (const std::string& t : texts) {
            // ASSERT ends the test at the first disagreement. With EXPECT, one wrong rule could
            // print thousands of failures.
            ASSERT_EQ(referencePattern(t.c_str(), p.c_str()), patternMatch(t.c_str(), p.c_str()))
                << "text " << t << " pattern " << p;
            // starMatch is held against referenceStar on its own, because it takes the pattern as
            // what follows a star and so gives other answers than patternMatch: "ba" with "a" is a
            // match here.
            ASSERT_EQ(referenceStar(t.c_str(), p.c_str()), starMatch(t.c_str(), p.c_str()))
                << "text " << t << " pattern " << p;
        }
    }
}

// Trailing blanks of the value and of the pattern are no part of the
// match, whatever the pattern; an empty pattern matches everything.
TEST(WorklistMatching, WildcardsMatchUpToTheTrailingBlanks)
{
    // The alphabets contain no blank, so the blanks appended in the loop are the only ones and the
    // reference can work on the bare words.
    const std::vector<std::string> texts = words("ab", 4);
    const std::vector<std::string> patterns = words("ab*?", 4);
    for (const std::string& p : patterns) {
        for (const std::string& t : texts) {
            // The empty pattern needs its own clause: the reference lets it match the empty text
            // alone, while wildcardMatch accepts any value for a pattern that is blank.
            ASSERT_EQ(p.empty() || referencePattern(t.c_str(), p.c_str()),
                      wildcardMatch((t + " ").c_str(), (p + " \t").c_str()))
                << "text " << t << " pattern " << p;
        }
    }
}

TEST(WorklistMatching, PatternsThatWouldBacktrackWithoutEndStillAnswer)
{
    // A search over every split would take longer than any peer can wait
    // for these; the answer must come all the same.
    const std::string text(200, 'a');
    // Thirty times "*a" against 200 letters a leaves an enormous number of ways to place the
    // stars. No time is measured: a matcher that tried them all would simply not return from this
    // test.
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "*a";
    // The first pattern fails because the text has no b, the second lets its last star take the
    // remaining letters, and the third fails because it must end in a while the text ends in c. A
    // failure is the costly case, as a plain search gives up only after the last split.
    EXPECT_FALSE(wildcardMatch(text.c_str(), (pattern + "*b").c_str()));
    EXPECT_TRUE(wildcardMatch(text.c_str(), (pattern + "*").c_str()));
    EXPECT_FALSE(wildcardMatch((text + "c").c_str(), (pattern + "?a").c_str()));
}

// Each text goes through both functions, since a string may be readable as a date, as a time, as
// both or as neither.
TEST(WorklistMatching, NormalisedDatesAndTimes)
{
    struct Case { const char* text; const char* date; const char* time; };
    // A date results when eight digits remain once the dots are taken out, wherever they stood:
    // "083015.25" gives 08301525. Hyphens are not accepted. For times, missing minutes, seconds
    // and fraction are filled with zeros, so "08" and "0800" give the same text, and a fraction is
    // cut after six digits. Hours, minutes and seconds need two digits each, which rules out "083"
    // and "08:3:00".
    const Case cases[] = {
        {"20000310", "20000310", "2000031000000"},
        {"2000.03.10", "20000310", "<none>"},
        {"2000.0310", "20000310", "<none>"},
        {" 20000310 ", "20000310", "2000031000000"},
        {"2000031", "<none>", "2000031000000"},
        {"200003100", "<none>", "2000031000000"},
        {"2000-03-10", "<none>", "<none>"},
        {"08", "<none>", "080000.000000"},
        {"0800", "<none>", "080000.000000"},
        {"08:30", "<none>", "083000.000000"},
        {"08:30:15", "<none>", "083015.000000"},
        {"083015.25", "08301525", "083015.250000"},
        {"083015.1234567", "<none>", "083015.123456"},
        {"083015.", "<none>", "083015.000000"},
        {"8", "<none>", "<none>"},
        {"083", "<none>", "<none>"},
        {"08305", "<none>", "<none>"},
        {"0830.5", "<none>", "<none>"},
        {"08:3:00", "<none>", "<none>"},
        {"08h30", "<none>", "<none>"},
        {"", "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.date, opt(normalizeDate(c.text)));
        EXPECT_EQ(c.time, opt(normalizeTime(c.text)));
    }
    // Null is accepted as input and gives no value, just as the empty string does.
    EXPECT_EQ("<none>", opt(normalizeDate(nullptr)));
    EXPECT_EQ("<none>", opt(normalizeTime(nullptr)));
}

// Runs single values and ranges through dateMatch and timeMatch; the date flag of a case picks the
// function.
TEST(WorklistMatching, DateAndTimeQueriesWithRanges)
{
    struct Case { const char* value; const char* query; bool date; bool match; };
    // Ranges include both ends and may be open on one side. "-0929" rejects "0930", "-0930" takes
    // it. A lone hyphen matches nothing, and one unreadable end spoils the whole range, as in
    // "20000301-2000033". An empty or null query accepts even a missing value, but a query with
    // content never matches a value that is missing or unreadable.
    const Case cases[] = {
        {"20000310", "20000310", true, true},
        {"2000.03.10", "20000310", true, true},
        {"20000310", "2000.03.10", true, true},
        {"20000310", "20000301-20000331", true, true},
        {"20000310", "20000310-20000310", true, true},
        {"20000310", "-20000309", true, false},
        {"20000310", "-20000310", true, true},
        {"20000310", "20000310-", true, true},
        {"20000311", "20000310-", true, true},
        {"20000309", "20000310-", true, false},
        {"20000310", "2000-03-10", true, false},
        {"20000310", "-", true, false},
        {"20000310", "20000301-2000033", true, false},
        {"2000031", "20000310", true, false},
        {"2000031", "20000301-", true, false},
        {"", "20000310", true, false},
        {nullptr, "20000310", true, false},
        {"20000310", "", true, true},
        {nullptr, nullptr, true, true},
        {"20000310  ", "20000310 ", true, true},
        {"0930", "0800-1200", false, true},
        {"09:30:00", "0800-1200", false, true},
        {"1200", "1200-", false, true},
        {"1159", "1200-", false, false},
        {"0930", "8", false, false},
        {"0930", "0800-1", false, false},
        {"0800", "08", false, true},
        {"08:30", "0830", false, true},
        {"083015.25", "083015.25", false, true},
        {"0930", "-0930", false, true},
        {"0930", "-0929", false, false},
        {"083", "0800-1200", false, false},
        {"", "0930", false, false},
        {"0930", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "<null>") + " in " + (c.query ? c.query : "<null>"));
        EXPECT_EQ(c.match, c.date ? dateMatch(c.value, c.query) : timeMatch(c.value, c.query));
    }
    // The range functions are also called directly: a null value is outside a range even where
    // that range is open on one side.
    EXPECT_FALSE(dateRangeMatch(nullptr, "20000101-"));
    EXPECT_FALSE(timeRangeMatch(nullptr, "-2359"));
}

// Checks two results for each query: whether the file matches, and which step items are left in
// it, because matchWorklistFile removes the items that fail.
TEST(WorklistMatching, FilesAgainstQueries)
{
    using Make = std::function<DcmDataset*()>;
    // The data sets are kept as functions rather than objects, since matching changes the file and
    // each case needs a fresh one.
    const Make smith = smithFile;
    const Make nameless = [] {
        return dataset({el(DCM_PatientID, "P2"), sps({item({el(DCM_Modality, "MR")})})});
    };
    const Make withoutSteps = [] { return dataset({el(DCM_PatientsName, "DOE^JANE")}); };
    const std::vector<std::string> both{"MR", "CT"};
    const std::vector<std::string> mr{"MR"};
    const std::vector<std::string> ct{"CT"};
    // Holds the same values as "both" but stands for another outcome: the file was refused and its
    // items were left alone, instead of each item having passed.
    const std::vector<std::string> untouched{"MR", "CT"};
    struct Case { const char* name; Make query; Make file; bool match; std::vector<std::string> items; };
    // Keys at the top are checked before the step items: a wrong name leaves the items in place,
    // while a failing step key empties the sequence. An accession number with a value is no
    // matching key, so alone it finds nothing, even though A1 is in the file; next to an empty
    // patient ID its wrong value ZZ does no harm. All keys of the query item must fit the same
    // file item: MR and 20000311 each occur, but in different items. A file without steps is
    // refused for a step key alone, yet accepted when an empty name is asked as well.
    const Case cases[] = {
        {"no keys", [] { return dataset({}); }, smith, false, untouched},
        {"empty name", [] { return dataset({el(DCM_PatientsName)}); }, smith, true, both},
        {"name pattern", [] { return dataset({el(DCM_PatientsName, "SMITH^*")}); }, smith, true, both},
        {"name is case-sensitive", [] { return dataset({el(DCM_PatientsName, "smith*")}); }, smith, false, untouched},
        {"star for a file without name", [] { return dataset({el(DCM_PatientsName, "*")}); }, nameless, true, mr},
        {"patient ID", [] { return dataset({el(DCM_PatientID, "P1")}); }, smith, true, both},
        {"other patient ID", [] { return dataset({el(DCM_PatientID, "P2")}); }, smith, false, untouched},
        {"return key value only", [] { return dataset({el(DCM_AccessionNumber, "A1")}); }, smith, false, untouched},
        {"return key value and empty key", [] { return dataset({el(DCM_AccessionNumber, "ZZ"), el(DCM_PatientID)}); },
         smith, true, both},
        {"modality keeps its item", [] { return step({el(DCM_Modality, "CT")}); }, smith, true, ct},
        {"station title, any of its values", [] { return step({el(DCM_ScheduledStationAETitle, "CT*")}); },
         smith, true, both},
        {"station title, second value", [] { return step({el(DCM_ScheduledStationAETitle, "CT2")}); }, smith, true, mr},
        {"station title, none", [] { return step({el(DCM_ScheduledStationAETitle, "US*")}); }, smith, false, {}},
        {"station name, second value", [] { return step({el(DCM_ScheduledStationName, "ROOM2")}); }, smith, true, mr},
        {"date", [] { return step({el(DCM_ScheduledProcedureStepStartDate, "20000311")}); }, smith, true, ct},
        {"date range", [] { return step({el(DCM_ScheduledProcedureStepStartDate, "20000301-20000310")}); },
         smith, true, mr},
        {"open date range", [] { return step({el(DCM_ScheduledProcedureStepStartDate, "20000310-")}); },
         smith, true, both},
        {"time range", [] { return step({el(DCM_ScheduledProcedureStepStartTime, "0800-1200")}); }, smith, true, mr},
        {"location", [] { return step({el(DCM_ScheduledProcedureStepLocation, "L?")}); }, smith, true, mr},
        {"physician", [] { return step({el(DCM_ScheduledPerformingPhysiciansName, "WHO*")}); }, smith, true, mr},
        {"comments", [] { return step({el(DCM_CommentsOnTheScheduledProcedureStep, "fast*")}); }, smith, true, mr},
        {"no item fits both keys",
         [] { return step({el(DCM_Modality, "MR"), el(DCM_ScheduledProcedureStepStartDate, "20000311")}); },
         smith, false, {}},
        {"step fails whatever the name says",
         [] { return dataset({el(DCM_PatientsName, "SMITH*"), sps({item({el(DCM_Modality, "US")})})}); },
         smith, false, {}},
        {"name and step", [] { return dataset({el(DCM_PatientsName, "SMITH*"), sps({item({el(DCM_Modality, "CT")})})}); },
         smith, true, ct},
        {"name fails first",
         [] { return dataset({el(DCM_PatientsName, "JONES"), sps({item({el(DCM_Modality, "MR")})})}); },
         smith, false, untouched},
        {"step sequence without items", [] { return dataset({sps({})}); }, smith, true, both},
        {"step item without keys", [] { return dataset({sps({item({})})}); }, smith, true, both},
        {"empty modality", [] { return step({el(DCM_Modality)}); }, smith, true, both},
        {"return keys only in the item", [] { return step({el(DCM_ScheduledProcedureStepID)}); }, smith, true, both},
        {"return key with value in the item", [] { return step({el(DCM_ScheduledProcedureStepID, "X")}); },
         smith, true, both},
        {"file without steps", [] { return step({el(DCM_Modality, "MR")}); }, withoutSteps, false, {}},
        {"file without steps, empty name",
         [] { return dataset({el(DCM_PatientsName), sps({item({el(DCM_Modality, "MR")})})}); }, withoutSteps, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both factories return owning raw pointers, which are taken over here so that a failing
        // case leaks nothing.
        std::unique_ptr<DcmDataset> query(c.query());
        std::unique_ptr<DcmDataset> file(c.file());
        EXPECT_EQ(c.match, matchWorklistFile(query.get(), file.get()));
        // The items that failed the query are gone from the file.
        EXPECT_EQ(c.items, stepModalities(file.get()));
    }
}

// Follows one answer from match to response: the query decides which elements appear, the file
// supplies their values.
TEST(WorklistMatching, ResponseHoldsTheQueryKeysWithTheFileValues)
{
    std::unique_ptr<DcmDataset> file(dataset({el(DCM_PatientsName, "SMITH^JOHN"), el(DCM_PatientID, "P1"),
                                              el(DCM_AccessionNumber, "A1"), el(DCM_PatientsWeight, "72.5"),
                                              el(DCM_PregnancyStatus, "4"), el(DCM_PatientsSex, "M"),
                                              el(DCM_StudyInstanceUID, "=VerificationSOPClass")}));
    std::unique_ptr<DcmDataset> query(dataset({el(DCM_PatientsName, "SMITH*"), el(DCM_AccessionNumber),
                                               el(DCM_StudyInstanceUID),
                                               el(DCM_PatientsWeight), el(DCM_PregnancyStatus),
                                               el(DCM_PatientsBirthDate), el(DCM_SOPInstanceUID),
                                               el(DcmTagId(0x0009, 0x1010), "x", EVR_LO)}));
    // The name pattern admits this file. The other keys are empty or not used for matching, such
    // as the private element with the value "x".
    ASSERT_TRUE(matchWorklistFile(query.get(), file.get()));
    std::unique_ptr<DcmDataset> response(buildFindResponse(query.get(), file.get()));
    ASSERT_NE(nullptr, response);
    // The tags must agree as a whole list, so a key that is dropped, added or moved shows up here,
    // before single values are looked at.
    EXPECT_EQ(tagsOf(query.get()), tagsOf(response.get()));
    EXPECT_EQ("SMITH^JOHN", text(response.get(), DCM_PatientsName));
    EXPECT_EQ("A1", text(response.get(), DCM_AccessionNumber));
    EXPECT_EQ("72.5", text(response.get(), DCM_PatientsWeight));
    // The file's value as it stands, though it reads like a UID's name.
    EXPECT_EQ("=VerificationSOPClass", text(response.get(), DCM_StudyInstanceUID));
    // Known to the database but not in the file: present and empty.
    EXPECT_EQ("", text(response.get(), DCM_PatientsBirthDate));
    // Not returned by the database: empty, whatever the file or query hold.
    EXPECT_EQ("", text(response.get(), DCM_SOPInstanceUID));
    DcmElement* privateKey = ownElement(response.get(), DcmTagId(0x0009, 0x1010));
    ASSERT_NE(nullptr, privateKey);
    // The query's own "x" must not come back as if it were an answer from the file.
    EXPECT_EQ(0u, privateKey->getLength());
    // The file holds the sex, but the query did not ask for it, so the element is missing
    // altogether rather than empty.
    EXPECT_EQ("<absent>", text(response.get(), DCM_PatientsSex));
    DcmElement* pregnancy = ownElement(response.get(), DCM_PregnancyStatus);
    ASSERT_NE(nullptr, pregnancy);
    // This element is binary, so its type and its number are checked instead of a text.
    EXPECT_EQ(EVR_US, pregnancy->ident());
    // Starts at a value other than the expected 4, so a call that leaves it unchanged is noticed.
    Uint16 number = 0;
    EXPECT_EQ(DC_Normal, pregnancy->getUint16(number, 0));
    EXPECT_EQ(4, number);
}

TEST(WorklistMatching, ResponseStepItemsFollowTheQueryItemOrTheFile)
{
    // The query item names the keys of each answered item.
    {
        std::unique_ptr<DcmDataset> file(smithFile());
        std::unique_ptr<DcmDataset> query(step({el(DCM_Modality, "CT"), el(DCM_ScheduledProcedureStepID),
                                                el(DCM_ScheduledStationAETitle), el(DcmTagId(0x0040, 0x0020))}));
        // Matching has to come before the response is built: it removes the MR item, which is why
        // the answer holds a single item and the CT step is found at index 0.
        ASSERT_TRUE(matchWorklistFile(query.get(), file.get()));
        std::unique_ptr<DcmDataset> response(buildFindResponse(query.get(), file.get()));
        DcmSequenceOfItems* sq = sequenceOf(response.get(), DCM_ScheduledProcedureStepSequence);
        ASSERT_NE(nullptr, sq);
        // Stops the test before getItem is used on a sequence with the wrong number of items.
        ASSERT_EQ(1u, sq->getItemCount());
        DcmItem* answered = sq->getItem(0);
        EXPECT_EQ(tagsOf(sequenceOf(query.get(), DCM_ScheduledProcedureStepSequence)->getItem(0)), tagsOf(answered));
        EXPECT_EQ("CT", text(answered, DCM_Modality));
        EXPECT_EQ("CT1", text(answered, DCM_ScheduledStationAETitle));
        // The file's CT item has neither of these two elements, so both keys come back present and
        // empty.
        EXPECT_EQ("", text(answered, DCM_ScheduledProcedureStepID));
        EXPECT_EQ("", text(answered, DcmTagId(0x0040, 0x0020)));
    }
    // An empty query sequence asks for every item with all it holds.
    {
        std::unique_ptr<DcmDataset> file(smithFile());
        std::unique_ptr<DcmDataset> query(dataset({sps({})}));
        ASSERT_TRUE(matchWorklistFile(query.get(), file.get()));
        std::unique_ptr<DcmDataset> response(buildFindResponse(query.get(), file.get()));
        DcmSequenceOfItems* sq = sequenceOf(response.get(), DCM_ScheduledProcedureStepSequence);
        ASSERT_NE(nullptr, sq);
        ASSERT_EQ(2u, sq->getItemCount());
        DcmSequenceOfItems* fileSq = sequenceOf(file.get(), DCM_ScheduledProcedureStepSequence);
        // With no query item to name the keys, the tags are compared with the file's own item. The
        // two station titles stay together in one element.
        EXPECT_EQ(tagsOf(fileSq->getItem(0)), tagsOf(sq->getItem(0)));
        EXPECT_EQ("MR1\\CT2", text(sq->getItem(0), DCM_ScheduledStationAETitle));
        EXPECT_EQ("fasting", text(sq->getItem(0), DCM_CommentsOnTheScheduledProcedureStep));
        EXPECT_EQ("1400", text(sq->getItem(1), DCM_ScheduledProcedureStepStartTime));
    }
    // A sequence key the file lacks is answered empty.
    {
        std::unique_ptr<DcmDataset> file(dataset({el(DCM_PatientsName, "X")}));
        std::unique_ptr<DcmDataset> query(dataset({el(DCM_PatientsName), sps({item({el(DCM_Modality)})})}));
        // Built without a match beforehand, so the file's missing sequence is met by
        // buildFindResponse itself.
        std::unique_ptr<DcmDataset> response(buildFindResponse(query.get(), file.get()));
        DcmSequenceOfItems* sq = sequenceOf(response.get(), DCM_ScheduledProcedureStepSequence);
        ASSERT_NE(nullptr, sq);
        // The modality key in the query item must not produce an item of its own: the sequence is
        // there, with nothing in it.
        EXPECT_EQ(0u, sq->getItemCount());
    }
}

// In explicit VR syntaxes, types such as LT and LO have a 16-bit length field, which ends at
// 65535. An element that needs more must be reported before it is written.
TEST(WorklistMatching, ValuesTooLongForAShortLengthFieldAreFound)
{
    // The largest even length that a 16-bit field can hold. The next string has 65535 characters
    // and becomes 65536 with its padding, one too many.
    const std::string fits(65534, 'c');
    // Padded to even length, one more than the field holds.
    const std::string paddedPast(65535, 'c');
    const std::string overlong(70000, 'c');
    struct Case
    {
        const char* what;
        std::function<DcmDataset*()> response;
        DcmTransferSyntaxId syntax;
        // No tag means that the response fits the syntax. For an overlong value inside a step
        // item, the tag is that of the inner element, not of the sequence.
        std::optional<DcmTagId> found;
    };
    // The same 70000 characters pass in implicit VR and in a UT element, where the length field
    // has 32 bits. The lambdas refer to the strings above, which must therefore outlive this
    // table.
    const Case cases[] = {
        {"an LT that fits", [&] { return step({el(DCM_CommentsOnTheScheduledProcedureStep, fits.c_str())}); },
         TS_LittleEndianExplicit, std::nullopt},
        {"an LT whose padding passes the limit",
         [&] { return step({el(DCM_CommentsOnTheScheduledProcedureStep, paddedPast.c_str())}); },
         TS_LittleEndianExplicit, DCM_CommentsOnTheScheduledProcedureStep},
        {"an overlong LT in a step item",
         [&] { return step({el(DCM_Modality, "MR"), el(DCM_CommentsOnTheScheduledProcedureStep, overlong.c_str())}); },
         TS_BigEndianExplicit, DCM_CommentsOnTheScheduledProcedureStep},
        {"an overlong LO at the top", [&] { return dataset({el(DCM_PatientID, "P1"), el(DCM_MedicalAlerts, overlong.c_str())}); },
         TS_LittleEndianExplicit, DCM_MedicalAlerts},
        {"implicit VR holds any length",
         [&] { return step({el(DCM_CommentsOnTheScheduledProcedureStep, overlong.c_str())}); },
         TS_LittleEndianImplicit, std::nullopt},
        {"a VR with a 32-bit length field",
         [&] { return dataset({el(DcmTagId(0x0009, 0x1010), overlong.c_str(), EVR_UT)}); },
         TS_LittleEndianExplicit, std::nullopt},
        {"no syntax known", [&] { return step({el(DCM_CommentsOnTheScheduledProcedureStep, overlong.c_str())}); },
         TS_Unknown, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<DcmDataset> response(c.response());
        const DcmElement* found = firstElementTooLongFor(response.get(), c.syntax);
        // Once both sides agree, a found element implies an expected tag, so c.found can be
        // dereferenced below.
        ASSERT_EQ(c.found.has_value(), found != nullptr);
        if (found != nullptr) {
            EXPECT_EQ(*c.found, found->getTag().getTagId());
        }
    }
    EXPECT_EQ(nullptr, firstElementTooLongFor(nullptr, TS_LittleEndianExplicit));
}

// Gathers the small helpers that the matching builds on: key tables, character sets, file names
// and element access.
TEST(WorklistMatching, KeyTablesAndElementAccess)
{
    // The second argument is the level of the key: 0 for the data set itself, 1 for a step item. A
    // key counts on its own level only, and level 2 is refused even for a known tag.
    EXPECT_TRUE(isSupportedMatchingKey(DCM_PatientsName, 0));
    EXPECT_FALSE(isSupportedMatchingKey(DCM_PatientsName, 1));
    EXPECT_TRUE(isSupportedMatchingKey(DCM_Modality, 1));
    EXPECT_FALSE(isSupportedMatchingKey(DCM_Modality, 0));
    EXPECT_TRUE(isSupportedReturnKey(DCM_Modality, 1));
    EXPECT_TRUE(isSupportedReturnKey(DCM_PregnancyStatus, 0));
    EXPECT_TRUE(isSupportedReturnKey(DCM_RequestedContrastAgent, 1));
    EXPECT_FALSE(isSupportedReturnKey(DCM_RequestedContrastAgent, 0));
    EXPECT_FALSE(isSupportedReturnKey(DCM_PatientsName, 2));

    // A missing or empty text has no character that could be outside the set, and a null set
    // allows every character.
    EXPECT_TRUE(isInCharacterSet(nullptr, "ABC"));
    EXPECT_TRUE(isInCharacterSet("", "ABC"));
    EXPECT_TRUE(isInCharacterSet("CAB", nullptr));
    EXPECT_FALSE(isInCharacterSet("CAD", "ABC"));

    struct Case { const char* name; bool worklist; };
    // The name has to end in ".wl" in lower case. "awl" lacks the dot, "a.wl.bak" has the ending
    // in the wrong place, and ".wl" passes with nothing in front.
    const Case names[] = {{"a.wl", true}, {".wl", true}, {"a.b.wl", true}, {"a.WL", false}, {"a.wl.bak", false},
                          {"a.wlx", false}, {"awl", false}, {"lockfile", false}};
    for (const Case& c : names)
        EXPECT_EQ(c.worklist, hasWorklistExtension(c.name)) << c.name;
    EXPECT_FALSE(hasWorklistExtension(nullptr));

    std::unique_ptr<DcmDataset> data(dataset({el(DCM_PatientsName, "X"), el(DCM_PregnancyStatus, "2"),
                                              sps({item({el(DCM_Modality, "MR")})})}));
    EXPECT_STREQ("X", stringOfTag(data.get(), DCM_PatientsName));
    EXPECT_EQ(nullptr, stringOfTag(data.get(), DCM_Modality)); // not searched in items
    EXPECT_EQ(nullptr, stringOfTag(data.get(), DCM_PregnancyStatus)); // no text
    // The result is a pointer that is null for a missing or differently typed element, so it is
    // checked before it is dereferenced.
    ASSERT_NE(nullptr, ushortOfTag(data.get(), DCM_PregnancyStatus));
    EXPECT_EQ(2, *ushortOfTag(data.get(), DCM_PregnancyStatus));
    EXPECT_EQ(nullptr, ushortOfTag(data.get(), DCM_PatientsName));
    EXPECT_EQ(nullptr, elementString(nullptr));
}
