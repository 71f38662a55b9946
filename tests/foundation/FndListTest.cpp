/*
 * Exercises the list and the stack through their public calls, comparing walks in both directions
 * with expected values and counting live objects. The counter is shared by the tests that use it,
 * and they compare it with absolute values, so each must bring it back to zero before it ends.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/FndList.h"
#include "foundation/FndStack.h"
#include "foundation/FndString.h"

namespace {

// The copy constructor counts too, because the containers hold copies and each copy's destructor
// lowers the count. As it is declared, no move constructor is generated, so temporaries are
// counted on the same path.
struct Counted
{
    static int alive;
    Counted() { ++alive; }
    Counted(const Counted&) { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;

std::vector<int> forward(const FndList<int>& l)
{
    std::vector<int> v;
    for (FndList<int>::iterator it = l.begin(); it != l.end(); ++it)
        v.push_back(*it);
    return v;
}

} // namespace

TEST(FndList, EmptyList)
{
    FndList<int> l;
    EXPECT_TRUE(l.begin() == l.end());
    EXPECT_EQ(l.size(), 0u);
    l.clear();
    EXPECT_TRUE(l.empty());
}

TEST(FndList, InsertWalkAndErase)
{
    FndList<int> l;
    l.insert(l.end(), 1);
    l.insert(l.end(), 2);
    l.insert(l.end(), 3);
    EXPECT_EQ(forward(l), (std::vector<int>{1, 2, 3}));
    std::vector<int> back;
    FndList<int>::iterator it = l.end();
    // Steps back before reading, because end() holds no value; the loop stops once the first
    // element has been read.
    while (it != l.begin()) {
        --it;
        back.push_back(*it);
    }
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));
    l.insert(l.begin(), 0);
    EXPECT_EQ(forward(l), (std::vector<int>{0, 1, 2, 3}));

    // With 0, 1, 2, 3 in the list this stands on 1, and the ++ in the next line moves it to 2.
    FndList<int>::iterator second = ++l.begin();
    FndList<int>::iterator next = l.erase(++second);  // erases 2
    EXPECT_EQ(*next, 3);
    EXPECT_TRUE(l.erase(next) == l.end());
    EXPECT_EQ(forward(l), (std::vector<int>{0, 1}));
    EXPECT_EQ(l.size(), 2u);
    EXPECT_EQ(l.insertLink(nullptr, nullptr), nullptr);
    EXPECT_EQ(l.size(), 2u);
}

TEST(FndList, RefusedLinksLeaveTheListWhole)
{
    FndList<FndString> l;
    l.push_back(FndString("a"));
    // A position holding null links nothing and frees the new link again
    // (the leak checker of the sanitizer build would report it otherwise).
    FndList<FndString>::iterator none = l.insert(FndList<FndString>::iterator(nullptr), FndString("b"));
    EXPECT_EQ(none.link, nullptr);
    // Erasing the end or a null position changes nothing.
    EXPECT_TRUE(l.erase(l.end()) == l.end());
    EXPECT_EQ(l.erase(FndList<FndString>::iterator(nullptr)).link, nullptr);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_STREQ((*l.begin()).c_str(), "a");
    l.push_back(FndString("c"));
    EXPECT_STREQ((*++l.begin()).c_str(), "c");
}

TEST(FndList, ValuesAreCopiesAndPointersStayAlive)
{
    FndString s("one");
    FndList<FndString> strings;
    strings.push_back(s);
    s = "changed";
    EXPECT_STREQ((*strings.begin()).c_str(), "one");

    Counted* kept = new Counted;
    {
        FndList<Counted*> pointers;
        pointers.push_back(kept);
        FndList<Counted> values;
        values.push_back(Counted());
        // One is the object behind kept, the other the list's copy; the temporary is gone when its
        // statement ends.
        EXPECT_EQ(Counted::alive, 2);
    }
    EXPECT_EQ(Counted::alive, 1);  // the pointed-at object survives
    delete kept;
    EXPECT_EQ(Counted::alive, 0);
}

TEST(FndStack, PushPopAndDestroyWithLinks)
{
    {
        FndStack<Counted> st;
        EXPECT_TRUE(st.empty());
        st.push(Counted());
        st.push(Counted());
        EXPECT_EQ(st.size(), 2u);
        st.pop();
        EXPECT_EQ(st.size(), 1u);
        // Two elements remain here, so the stack's destructor has links to free.
        st.push(Counted());
    }
    EXPECT_EQ(Counted::alive, 0);
    FndStack<int> ints;
    ints.push(1);
    ints.push(2);
    EXPECT_EQ(ints.top(), 2);
    ints.pop();
    EXPECT_EQ(ints.top(), 1);
}
