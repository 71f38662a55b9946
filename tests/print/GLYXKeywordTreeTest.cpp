/*
 * Parses configuration texts given as strings and checks the tree GLYXKeywordTree builds from
 * them, how its cursor moves and how it is freed. The syntax test compares a whole tree as text,
 * while the others place the cursor and then read names, values or flags under it. Level 2 stands
 * for top sections, level 1 for sections and level 0 for keys, and a lower level is only reached
 * through a valid one above it. The cursor is state kept in the tree, so what a check in the
 * navigation test sees depends on the moves before it.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "print/GLYXKeywordTree.h"
#include "tests/print/GLYXConfigTestSupport.h"

namespace {

using cfgtest::dump;
using cfgtest::parse;

struct SyntaxCase
{
    const char* what;
    // A std::string rather than a C string, because one case holds a NUL byte, at which a const
    // char* would end and lose the rest.
    std::string input;
    const char* tree;  // as cfgtest::dump writes it
};

TEST(GLYXKeywordTree, SyntaxRules)
{
    const SyntaxCase cases[] = {
        // Headers.
        {"top section in lower case with blanks", "[[ gen eral ]]\n", "GENERAL@1\n"},
        {"top section in upper case", "[[GENERAL]]", "GENERAL@1\n"},
        {"brackets on lines of their own", "\n[\n[\nGENERAL\n]\n]\n", "GENERAL@2\n"},
        {"three brackets make a top section and the third is consumed", "[[[TOP]]]\n[SEC]\nK = 1\n",
         "TOP@1\n SEC@2\n  K@3=1\n"},
        {"names keep A-Z, 0-9, - and _ only, upper-cased", "[[my.top]]\n[sec-1_x]\nkey.Name$ = Value\n",
         "MYTOP@1\n SEC-1_X@2\n  KEYNAME@3=Value\n"},
        {"empty section name", "[[G]]\n[ ]\nK=1\n", "G@1\n @2\n  K@3=1\n"},
        {"a top header missing one closing bracket swallows the next header", "[[G]\n[S]\nK=1\n", "G@1\n"},
        {"header cut off by the end of the file", "[[G]]\n[SEC", "G@1\n SEC@2\n"},
        {"top header cut off by the end of the file", "[[GEN", "GEN@1\n"},
        // Keys and values.
        {"blank inside a key", "[[G]]\n[S]\nmax pdu =   16384\n", "G@1\n S@2\n  MAXPDU@3=16384\n"},
        {"value on the following indented line", "[[G]]\n[S]\nK =\n   v\n", "G@1\n S@2\n  K@3=v\n"},
        {"continuation line joined with one line feed", "[[G]]\n[S]\nK = a\n  b\nL = c\n",
         "G@1\n S@2\n  K@3=a|b\n  L@5=c\n"},
        {"tab starts a continuation line too", "[[G]]\n[S]\nK = a\n\tb\n", "G@1\n S@2\n  K@3=a|b\n"},
        {"bracket after a blank is part of the value", "[[G]]\n[S]\nK = a\n [x]\n[T]\n",
         "G@1\n S@2\n  K@3=a|[x]\n T@5\n"},
        {"empty lines and comments inside a value are skipped", "[[G]]\n[S]\nK = a\n\n# note\n  b\n",
         "G@1\n S@2\n  K@3=a|b\n"},
        {"blanks at the end of a value stay", "[[G]]\n[S]\nK = a  \nL=1", "G@1\n S@2\n  K@3=a  \n  L@4=1\n"},
        {"value keeps its case and its characters", "[[G]]\n[S]\nK = C:\\dir\\x=[y] #z\n",
         "G@1\n S@2\n  K@3=C:\\dir\\x=[y] #z\n"},
        {"key at the end of the file without =", "[[G]]\n[S]\nK", "G@1\n S@2\n  K@3=\n"},
        {"key without = runs on into the next line", "[[G]]\n[S]\nFOO\nBAR = 1\n", "G@1\n S@2\n  FOOBAR@3=1\n"},
        {"empty value before the next key", "[[G]]\n[S]\nK =\nL = 2\n", "G@1\n S@2\n  K@3=\n  L@4=2\n"},
        {"NUL in a value reads as a blank", std::string("[[G]]\n[S]\nK = a") + '\0' + "b\n", "G@1\n S@2\n  K@3=a b\n"},
        // Comments.
        {"# in the first column makes the line a comment",
         "#[[X]]\n[[G]]\n# [S2]\n[S]\n#K=1\nK = v # not a comment\n", "G@2\n S@4\n  K@6=v # not a comment\n"},
        {"# after a blank is an ordinary character", "[[G]]\n[S]\n #X = 1\nK = a\n #b\n",
         "G@1\n S@2\n  X@3=1\n  K@4=a|#b\n"},
        {"comment as the last line without line end", "[[G]]\n[S]\nK = 1\n# end", "G@1\n S@2\n  K@3=1\n"},
        // Line ends.
        {"CR, LF and CR LF are each one line end, CR CR LF two",
         "[[G]]\r[S]\r\nK = 1\nL = 2\r\r\nM = 3", "G@1\n S@2\n  K@3=1\n  L@4=2\n  M@6=3\n"},
        {"CR LF inside a value", "[[G]]\r\n[S]\r\nK = a\r\n  b\r\n", "G@1\n S@2\n  K@3=a|b\n"},
        // Entries that belong nowhere.
        {"entries before a section and sections before a top section are dropped",
         "K = 1\n[S0]\nL = 2\n[[G]]\nM = 3\n[S]\nN = 4\n", "G@4\n S@6\n  N@7=4\n"},
        // Duplicates.
        {"duplicates are all kept", "[[G]]\n[S]\nK=1\nK=2\n[S]\nK=3\n[[G]]\n",
         "G@1\n S@2\n  K@3=1\n  K@4=2\n S@5\n  K@6=3\nG@7\n"},
        // Nothing at all.
        {"empty file", "", ""},
        {"only blanks and comments", "  \n\t\n# x\n", ""},
    };
    for (const SyntaxCase& c : cases) {
        auto tree = parse(c.input);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(dump(*tree), c.tree) << c.what;
    }
}

TEST(GLYXKeywordTree, NullStreamGivesEmptyTree)
{
    // Without a stream the constructor still has to leave a usable tree: no root, and a move that
    // simply ends with an invalid cursor.
    GLYXKeywordTree tree(nullptr);
    EXPECT_EQ(tree.root(), nullptr);
    tree.toFirst(GLYXKeywordTree::levelTopSection);
    EXPECT_FALSE(tree.cursorValid(GLYXKeywordTree::levelTopSection));
}

TEST(GLYXKeywordTree, Navigation)
{
    // K occurs under both S1 and T with different values, so a lookup that strayed into the wrong
    // section would show. S2 has no keys, and [] is a section whose name is the empty string.
    auto tree = parse("[[A]]\n[S1]\nK = 1\nL = 2\n[S2]\n[[B]]\n[T]\nK = 3\n[]\nE = x\n");
    ASSERT_NE(tree, nullptr);

    // Walking the top sections.
    tree->toFirst(2);
    ASSERT_TRUE(tree->cursorValid(2));
    EXPECT_STREQ(tree->keywordAtLevel(2), "A");
    EXPECT_FALSE(tree->cursorValid(1));
    tree->toNext(2);
    EXPECT_STREQ(tree->keywordAtLevel(2), "B");
    tree->toNext(2);
    EXPECT_FALSE(tree->cursorValid(2));

    // Sections and keys.
    tree->enterSections("S1", "A");
    ASSERT_TRUE(tree->cursorValid(1));
    EXPECT_STREQ(tree->entryValue("L"), "2");
    // entryValue leaves the cursor on the key it found, so the value and the name of L can be read
    // without another seek.
    EXPECT_STREQ(tree->currentValue(), "2");
    EXPECT_STREQ(tree->keywordAtLevel(0), "L");
    EXPECT_EQ(tree->entryValue("M"), nullptr);
    EXPECT_TRUE(tree->cursorValid(1)) << "a missing key leaves the section";
    // Back from L to K, the first key of S1. The two steps that follow go to L and then past the
    // end, where there is no value.
    tree->toFirst(0);
    EXPECT_STREQ(tree->currentValue(), "1");
    tree->toNext(0);
    tree->toNext(0);
    EXPECT_EQ(tree->currentValue(), nullptr);

    // A section without keys, and the empty section name.
    tree->enterSections("S2", "A");
    ASSERT_TRUE(tree->cursorValid(1));
    tree->toFirst(0);
    EXPECT_FALSE(tree->cursorValid(0));
    tree->enterSections("", "B");
    ASSERT_TRUE(tree->cursorValid(1));
    EXPECT_STREQ(tree->keywordAtLevel(1), "");
    EXPECT_STREQ(tree->entryValue("E"), "x");

    // Names compare exactly: the stored names are upper case.
    tree->enterSections("s1", "A");
    // A section that is not found leaves level 2 on A, unlike the failed moves further down, which
    // clear every level.
    EXPECT_FALSE(tree->cursorValid(1));
    EXPECT_TRUE(tree->cursorValid(2));
    tree->seekKeyword(2, "a");
    EXPECT_FALSE(tree->cursorValid(2));

    // Failed moves clear the whole cursor.
    tree->enterSections("T", "B");
    ASSERT_TRUE(tree->cursorValid(1));
    tree->toFirst(3);
    EXPECT_FALSE(tree->cursorValid(2));
    // The failed move has cleared the cursor, so it is set again; otherwise the next check would
    // hold without testing toNext.
    tree->enterSections("T", "B");
    tree->toNext(0);  // level 0 is not valid yet
    EXPECT_FALSE(tree->cursorValid(2));
    tree->toFirst(0);  // level 1 no longer valid
    EXPECT_FALSE(tree->cursorValid(2));
    EXPECT_EQ(tree->entryValue("K"), nullptr);
    EXPECT_EQ(tree->keywordAtLevel(3), nullptr);
    EXPECT_EQ(tree->keywordAtLevel(-1), nullptr);
    EXPECT_FALSE(tree->cursorValid(-1));

    // A section name is only looked for below a top section.
    tree->enterSections("T", nullptr);
    EXPECT_FALSE(tree->cursorValid(1));
}

TEST(GLYXKeywordTree, FirstOfDuplicatesIsFound)
{
    auto tree = parse("[[G]]\n[S]\nK=1\nK=2\n[S]\nK=3\n");
    ASSERT_NE(tree, nullptr);
    tree->enterSections("S", "G");
    EXPECT_STREQ(tree->entryValue("K"), "1");
    // Moves from the first S to the second although a key was current. The lookup then starts
    // among the keys of that section and gives 3, not 1 or 2.
    tree->toNext(1);
    EXPECT_STREQ(tree->entryValue("K"), "3");
}

TEST(GLYXKeywordTree, FlagWords)
{
    // Equal answers for both defaults mean the word was recognised; false and true mean the
    // default came through. "01" falls through, so the value is matched as a word and not read as
    // a number, and a YES followed by a second line does not count as YES.
    struct Case
    {
        const char* value;
        bool withDefaultFalse;
        bool withDefaultTrue;
    };
    const Case cases[] = {
        {"yes", true, true},    {"Yes", true, true},     {"ON", true, true},      {"true", true, true},
        {"1", true, true},      {" y-e s ", true, true}, {"On.", true, true},     {"no", false, false},
        {"0", false, false},    {"off", false, false},   {"False", false, false}, {"y", false, true},
        {"01", false, true},    {"maybe", false, true},  {"", false, true},       {"YES\n NO", false, true},
    };
    for (const Case& c : cases) {
        auto tree = parse(std::string("[[G]]\n[S]\nF = ") + c.value + "\n");
        ASSERT_NE(tree, nullptr);
        tree->enterSections("S", "G");
        // currentFlag reads the value under the cursor, so the key has to be sought first.
        tree->seekKeyword(0, "F");
        EXPECT_EQ(tree->currentFlag(false), c.withDefaultFalse) << "'" << c.value << "'";
        EXPECT_EQ(tree->currentFlag(true), c.withDefaultTrue) << "'" << c.value << "'";
    }
    // No value under the cursor gives the default.
    auto tree = parse("[[G]]\n[S]\n");
    tree->enterSections("S", "G");
    tree->seekKeyword(0, "F");
    EXPECT_TRUE(tree->currentFlag(true));
    EXPECT_FALSE(tree->currentFlag(false));
}

// Runs fn on a thread with a small stack, so that freeing a long sibling
// chain by recursion would overflow it.
void runOnSmallStack(void (*fn)(void*), void* arg)
{
    // pthread_create hands over a single pointer, so the function and its argument travel
    // together.
    struct Call
    {
        void (*fn)(void*);
        void* arg;
    } call{fn, arg};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 524288 bytes. Recursion over 100000 brothers would need 1600000 bytes even at 16 bytes a
    // call.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      Call* c = static_cast<Call*>(p);
                      c->fn(c->arg);
                      return nullptr;
                  },
                  &call),
              0);
    // call lives in this stack frame and the thread reads it, so the function must not return
    // before the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(GLYXKeywordTree, LongFileIsReadAndFreedWithoutDeepRecursion)
{
    const int keys = 100000;
    const int sections = 20000;
    std::string text = "[[COMMUNICATION]]\n[BIG]\n";
    // These keys must come before the [S0] header, or they would no longer belong to BIG. Each of
    // the three loops makes one long sibling chain, at levels 0, 1 and 2 in turn.
    for (int i = 0; i < keys; ++i)
        text += "KEY" + std::to_string(i) + " = value " + std::to_string(i) + "\n";
    for (int i = 0; i < sections; ++i)
        text += "[S" + std::to_string(i) + "]\nTYPE = PRINTER\n";
    for (int i = 0; i < sections; ++i)
        text += "[[T" + std::to_string(i) + "]]\n";

    auto tree = parse(text);
    ASSERT_NE(tree, nullptr);
    tree->enterSections("BIG", "COMMUNICATION");
    EXPECT_STREQ(tree->entryValue("KEY99999"), "value 99999");
    tree->enterSections("S19999", "COMMUNICATION");
    EXPECT_STREQ(tree->entryValue("TYPE"), "PRINTER");
    tree->seekKeyword(2, "T19999");
    EXPECT_TRUE(tree->cursorValid(2));

    // Takes the tree away from its owner, so that it is deleted once, on the small stack, and not
    // at the end of the test.
    GLYXKeywordTree* released = tree.release();
    runOnSmallStack([](void* p) { delete static_cast<GLYXKeywordTree*>(p); }, released);

    // A single node chain freed through a node's own destructor.
    GLYXKeywordNode* first = new GLYXKeywordNode("A", 1);
    GLYXKeywordNode* last = first;
    // Each added brother also gets a son, so the destructor has to deal with both links along the
    // chain and not just with a plain list.
    for (int i = 0; i < keys; ++i) {
        last->brother = new GLYXKeywordNode("B", 1);
        last = last->brother;
        last->son = new GLYXKeywordNode("C", 1);
    }
    runOnSmallStack([](void* p) { delete static_cast<GLYXKeywordNode*>(p); }, first);
}

} // namespace
