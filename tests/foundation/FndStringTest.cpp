/*
 * Pins down the string's behaviour at its edges: null and overlong sources, positions past the
 * end, an object used as its own argument, exact capacities and failing memory. The last test
 * relies on a replaced allocation function and a flag that a guard object switches on for one
 * scope. Everything else runs with the flag off and gets real memory.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <sstream>

#include "foundation/FndString.h"

namespace {

// Serves both as the "up to the end" count and as the "not found" result.
const Uint32 npos = FndString::npos;

// The string allocates its buffers with the nothrow array form; this test
// program replaces that form so that a test can make every allocation fail.
bool failArrayAllocations = false;

// The destructor clears the flag even when an ASSERT leaves the test early. Guards must not be
// nested: the inner one would switch failures off for the rest of the outer scope.
struct FailingAllocations
{
    FailingAllocations() { failArrayAllocations = true; }
    ~FailingAllocations() { failArrayAllocations = false; }
};

} // namespace

// Replaces the function for the whole program, not only for strings. Memory comes from the
// ordinary array form, so the ordinary array delete still matches it.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    if (failArrayAllocations)
        return nullptr;
    // An exception leaving a noexcept function would end the program, so it is turned into the
    // null that callers of this form expect.
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

TEST(FndString, NullAndCountedConstruction)
{
    FndString a(nullptr);
    // The count of 5 is ignored for a null source; reading five bytes there would crash.
    FndString b(nullptr, 5);
    EXPECT_EQ(a.length(), 0u);
    EXPECT_EQ(a.capacity(), 1u);
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(b.capacity(), 1u);
    EXPECT_STREQ(FndString("abc", 5).c_str(), "abc");
    // The count is an upper limit: 5 asked for and 3 present gives 3.
    EXPECT_EQ(FndString("abc", 5).length(), 3u);
    EXPECT_STREQ(FndString("abcdef", 2).c_str(), "ab");
    EXPECT_STREQ(FndString("abc", npos).c_str(), "abc");
    EXPECT_STREQ(FndString(3, 'x').c_str(), "xxx");
    EXPECT_STREQ(FndString().c_str(), "");
    EXPECT_EQ(FndString().capacity(), 1u);
}

TEST(FndString, AssignParts)
{
    FndString hello("hello");
    EXPECT_STREQ(FndString().assign(hello, 1, npos).c_str(), "ello");
    EXPECT_STREQ(FndString("x").assign(hello, 5, 3).c_str(), "");
    FndString self("hello");
    // Source and target are the same text, so the part from position 2 has to survive the
    // overwriting of its own start.
    self.assign(self, 2, npos);
    EXPECT_STREQ(self.c_str(), "llo");
    // A position past the end gives an empty part, not a wrapped count.
    EXPECT_STREQ(FndString("x").assign(hello, 9, 2).c_str(), "");
    FndString s("abc");
    s = static_cast<const char*>(nullptr);
    EXPECT_STREQ(s.c_str(), "");
}

TEST(FndString, AppendInsertErase)
{
    FndString ab("ab");
    ab.append(ab);
    EXPECT_STREQ(ab.c_str(), "abab");
    FndString s("abc");
    s.insert(1, FndString("XY"), 0, npos);
    EXPECT_STREQ(s.c_str(), "aXYbc");
    FndString self("abc");
    // The inserted text is the old value: "a", then "abc", then "bc".
    self.insert(1, self, 0, npos);
    EXPECT_STREQ(self.c_str(), "aabcbc");
    FndString past("ab");
    past.insert(9, FndString("X"), 0, npos);  // a position past the end appends
    EXPECT_STREQ(past.c_str(), "abX");

    struct Case { Uint32 pos, n; const char* want; };
    // The count is cut to what is left, so {4, 5} removes just the "o". Positions 5 and 9 have
    // nothing to remove and leave the text alone.
    const Case cases[] = {
        {1, 2, "hlo"}, {2, npos, "he"}, {0, npos, ""}, {4, 5, "hell"},
        {5, 1, "hello"}, {9, 1, "hello"}, {0, 0, "hello"}, {1, npos - 1, "h"},
        {npos - 1, 3, "hello"},
    };
    for (const Case& c : cases) {
        FndString h("hello");
        h.erase(c.pos, c.n);
        EXPECT_STREQ(h.c_str(), c.want) << c.pos << "," << c.n;
    }
    FndString t("x");
    t += 'y';
    t += "z";
    t += FndString("!");
    EXPECT_STREQ(t.c_str(), "xyz!");
    EXPECT_STREQ((t + "?").c_str(), "xyz!?");
}

TEST(FndString, ResizeKeepsCapacityAndGrowsExactly)
{
    FndString ab("ab");
    ab.resize(5, '.');
    EXPECT_STREQ(ab.c_str(), "ab...");
    // Capacity counts characters without the terminating null, and growth adds no spare room.
    EXPECT_EQ(ab.capacity(), 5u);
    FndString abc("abc");
    abc.resize(1, '.');
    EXPECT_STREQ(abc.c_str(), "a");
    // Shortening keeps the buffer, so the capacity stays at 3 for a text of length 1.
    EXPECT_EQ(abc.capacity(), 3u);
    FndString g("ab");
    g.append("cde");
    EXPECT_EQ(g.capacity(), 5u);
    g.reserve(npos);  // counts as 0: no change
    EXPECT_EQ(g.capacity(), 5u);
}

TEST(FndString, FindFamily)
{
    FndString hello("hello");
    // An empty pattern is never found here, whereas std::string would return 0.
    EXPECT_EQ(hello.find(FndString(""), 0), npos);
    EXPECT_EQ(hello.find(FndString("lo"), 0), 3u);
    EXPECT_EQ(hello.find(FndString("lo"), 4), npos);
    EXPECT_EQ(hello.find(FndString("lo"), npos), npos);
    EXPECT_EQ(hello.find('e'), 1u);
    EXPECT_EQ(FndString().find(FndString("a")), npos);
    EXPECT_EQ(hello.find_first_of("l", 3), 3u);
    EXPECT_EQ(hello.find_first_of(static_cast<const char*>(nullptr), 0), npos);
    EXPECT_EQ(hello.find_first_of("z", 0), npos);
    EXPECT_EQ(hello.find_last_of("l", npos), 3u);
    // The position is an exclusive limit: from 3 the search looks at indexes 2, 1 and 0 and finds
    // the first "l". std::string would include index 3. A limit of 0 therefore leaves nothing to
    // search.
    EXPECT_EQ(hello.find_last_of("l", 3), 2u);
    EXPECT_EQ(hello.find_last_of("h", 0), npos);
    EXPECT_EQ(hello.find_last_of("o", 99), 4u);
    // Starts at or near npos must not wrap round to the start of the text.
    const Uint32 farStarts[] = {npos - 1, npos - 2, npos - 5, 6, 5};
    for (Uint32 pos : farStarts) {
        EXPECT_EQ(hello.find(FndString("he"), pos), npos) << pos;
        EXPECT_EQ(hello.find_first_of("h", pos), npos) << pos;
    }
    EXPECT_EQ(hello.find(FndString("hello"), 0), 0u);
    EXPECT_EQ(hello.find(FndString("hello!"), 0), npos);
    // The last start that can match is length minus pattern length, here 5 - 1 = 4, and it must
    // still be tried.
    EXPECT_EQ(hello.find(FndString("o"), 4), 4u);
}

TEST(FndString, CompareSubstrAndStream)
{
    EXPECT_LT(FndString("abc").compare(FndString("abd")), 0);
    EXPECT_LT(FndString("ab").compare(FndString("abc")), 0);
    EXPECT_GT(FndString("\xff").compare(FndString("a")), 0);  // unsigned bytes
    EXPECT_EQ(FndString("abc").compare(FndString("abc")), 0);
    EXPECT_TRUE(FndString("abc") == "abc");
    EXPECT_TRUE(FndString("") == static_cast<const char*>(nullptr));
    EXPECT_TRUE(FndString("abc") != "ab");
    EXPECT_STREQ(FndString("hello").substr(1, 3).c_str(), "ell");
    EXPECT_STREQ(FndString("hello").substr(7).c_str(), "");
    std::ostringstream os;
    // A standard string would be padded to ten characters; this output ignores the width.
    os.width(10);
    os << FndString("hi");
    EXPECT_EQ(os.str(), "hi");
}

TEST(FndString, FailedAllocationNeverOverrunsAndKeepsTheText)
{
    FndString s("abc");
    // Both strings are built before the guard, so they own real buffers when allocation starts to
    // fail.
    FndString other("a much longer text");
    {
        FailingAllocations failing;
        // 3 + 8 characters exceed the capacity of 3, so a new buffer is needed and the call has to
        // give up without touching the old one.
        s.append("defghijk");
        EXPECT_STREQ(s.c_str(), "abc");
        s.append(other);
        EXPECT_STREQ(s.c_str(), "abc");
        s.assign("longer than three");
        EXPECT_STREQ(s.c_str(), "abc");
        s = other;
        EXPECT_STREQ(s.c_str(), "abc");
        s.resize(40, 'x');
        EXPECT_STREQ(s.c_str(), "abc");
        s.insert(1, FndString("zz"), 0, npos);
        EXPECT_STREQ(s.c_str(), "abc");
        // Even a removal leaves the text unchanged when memory fails, so callers cannot count on
        // erase succeeding.
        s.erase(1, 1);
        EXPECT_STREQ(s.c_str(), "abc");
        EXPECT_EQ(s.capacity(), 3u);
        // Shrinking needs no memory.
        s.assign(other, 0, 2);
        EXPECT_STREQ(s.c_str(), "a ");

        // New strings still have a readable, empty text.
        FndString a;
        FndString b("text");
        FndString c("text", 2);
        FndString d(4, 'x');
        FndString e(other);
        for (const FndString* f : {&a, &b, &c, &d, &e}) {
            ASSERT_NE(f->c_str(), nullptr);
            EXPECT_EQ(f->length(), 0u);
        }
        // A string whose construction failed must refuse to grow and not write past what it has.
        b.append("more");
        EXPECT_STREQ(b.c_str(), "");
    }
    // The same object recovers once memory is back: "a " plus "cd" needs 4 characters, more than
    // its capacity of 3.
    s.append("cd");
    EXPECT_STREQ(s.c_str(), "a cd");
}
