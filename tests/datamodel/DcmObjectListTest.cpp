#include <gtest/gtest.h>

#include <vector>

#include "datamodel/DcmObjectList.h"
#include "datamodel/DcmObjectStack.h"
#include "DcmTestSupport.h"

namespace {

std::vector<DcmObject*> contents(DcmObjectList& list)
{
    std::vector<DcmObject*> out;
    for (DcmObject* o = list.seek(LP_First); o != nullptr; o = list.seek(LP_Next))
        out.push_back(o);
    return out;
}

struct Objects
{
    Objects()
        : a(DcmTag(0x0008, 0x0001), 0), b(DcmTag(0x0008, 0x0002), 0), c(DcmTag(0x0008, 0x0003), 0),
          d(DcmTag(0x0008, 0x0004), 0) {}
    TestElement a, b, c, d;
};

} // namespace

TEST(DcmObjectList, InsertPositions)
{
    struct Case { DcmListPosition pos; bool withCurrent; std::vector<int> order; };
    // The list holds a, b, c with b current (or no current node); d goes in.
    const Case cases[] = {
        {LP_First, true, {3, 0, 1, 2}},
        {LP_Last, true, {0, 1, 2, 3}},
        {LP_Previous, true, {0, 3, 1, 2}},
        {LP_Next, true, {0, 1, 3, 2}},
        {LP_Current, true, {0, 1, 3, 2}},
        {LP_Previous, false, {0, 1, 2, 3}},
        {LP_Next, false, {0, 1, 2, 3}},
        {LP_First, false, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        Objects o;
        DcmObject* all[] = {&o.a, &o.b, &o.c, &o.d};
        DcmObjectList list;
        list.append(&o.a);
        list.append(&o.b);
        list.append(&o.c);
        if (c.withCurrent)
            list.seekTo(1);
        else
            list.seekTo(3);
        EXPECT_EQ(&o.d, list.insert(&o.d, c.pos));
        EXPECT_EQ(&o.d, list.get(LP_Current));
        std::vector<DcmObject*> expected;
        for (int i : c.order)
            expected.push_back(all[i]);
        EXPECT_EQ(expected, contents(list)) << c.pos << " " << c.withCurrent;
        EXPECT_EQ(4u, list.card());
    }
}

TEST(DcmObjectList, SeekRemoveAndNull)
{
    Objects o;
    DcmObjectList list;
    EXPECT_EQ(nullptr, list.remove());
    EXPECT_EQ(nullptr, list.append(nullptr));
    EXPECT_EQ(nullptr, list.insert(nullptr, LP_First));
    EXPECT_EQ(0u, list.card());
    EXPECT_EQ(&o.a, list.insert(&o.a, LP_Previous));
    list.prepend(&o.b);
    list.append(&o.c);
    EXPECT_EQ((std::vector<DcmObject*>{&o.b, &o.a, &o.c}), contents(list));

    EXPECT_EQ(&o.b, list.seekTo(0));
    EXPECT_EQ(&o.c, list.seekTo(2));
    EXPECT_EQ(nullptr, list.seekTo(3));
    EXPECT_EQ(nullptr, list.get(LP_Current));
    EXPECT_EQ(nullptr, list.seek(LP_Next));
    EXPECT_EQ(&o.c, list.seek(LP_Last));
    EXPECT_EQ(&o.a, list.seek(LP_Previous));
    EXPECT_EQ(&o.b, list.seek(LP_Previous));
    EXPECT_EQ(nullptr, list.seek(LP_Previous));

    list.seek(LP_First);
    EXPECT_EQ(&o.b, list.remove());
    EXPECT_EQ(&o.a, list.get(LP_Current));
    list.seek(LP_Last);
    EXPECT_EQ(&o.c, list.remove());
    EXPECT_EQ(nullptr, list.get(LP_Current));
    EXPECT_EQ(1u, list.card());
    EXPECT_EQ(&o.a, list.seek(LP_First));
    EXPECT_EQ(&o.a, list.remove());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(nullptr, list.seek(LP_First));
}

TEST(DcmObjectStack, PushPopElem)
{
    Objects o;
    DcmObjectStack stack;
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(nullptr, stack.pop());
    EXPECT_EQ(nullptr, stack.top());
    EXPECT_EQ(nullptr, stack.push(nullptr));
    EXPECT_EQ(0u, stack.card());
    stack.push(&o.a);
    stack.push(&o.b);
    EXPECT_EQ(&o.c, stack.push(&o.c));
    EXPECT_EQ(3u, stack.card());
    EXPECT_EQ(&o.c, stack.top());
    EXPECT_EQ(&o.c, stack.elem(0));
    EXPECT_EQ(&o.a, stack.elem(2));
    EXPECT_EQ(nullptr, stack.elem(3));
    EXPECT_EQ(&o.c, stack.pop());
    EXPECT_EQ(&o.b, stack.top());
    stack.clear();
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(nullptr, stack.elem(0));
}
