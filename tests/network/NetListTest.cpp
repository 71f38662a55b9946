/*
 * Checks the NetList queue with nodes embedded in elements that the fixture itself holds. The
 * tests enqueue, walk, look up and dequeue nodes, and compare the list's head, tail, cursor and
 * count after each step. TearDown drains the list before destroying it, because NetList_destroy
 * refuses a list that still has nodes.
 */
#include <gtest/gtest.h>

#include "network/NetList.h"

namespace {

// The node has to stay the first member: nameOf casts a node pointer straight to its Element,
// which works while both share one address.
struct Element
{
    NetListNode node;
    char name;
};

class NetListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list = NetList_create();
        ASSERT_NE(list, nullptr);
        a.name = 'A';
        b.name = 'B';
        c.name = 'C';
    }
    void TearDown() override
    {
        while (NetList_dequeue(&list) != nullptr) {
        }
        EXPECT_EQ(NetList_destroy(&list), NetList_Normal);
        EXPECT_EQ(list, nullptr);
    }

    // Gives '-' for null, so a missing node shows up as a failed comparison and not as a crash.
    static char nameOf(NetListNode* n) { return n == nullptr ? '-' : reinterpret_cast<Element*>(n)->name; }

    NetList* list = nullptr;
    Element a, b, c;
};

TEST_F(NetListTest, NewListIsEmpty)
{
    EXPECT_EQ(NetList_count(&list), 0u);
    EXPECT_EQ(NetList_head(&list), nullptr);
    EXPECT_EQ(NetList_dequeue(&list), nullptr);
    EXPECT_EQ(NetList_next(&list), nullptr);
    EXPECT_EQ(NetList_position(&list, &a.node), nullptr);
}

TEST_F(NetListTest, WalkFromHeadThroughNext)
{
    NetList_enqueue(&list, &a.node);
    NetList_enqueue(&list, &b.node);
    NetList_enqueue(&list, &c.node);
    EXPECT_EQ(NetList_count(&list), 3u);
    EXPECT_EQ(nameOf(NetList_head(&list)), 'A');
    EXPECT_EQ(nameOf(list->tail), 'C');
    EXPECT_EQ(nameOf(NetList_position(&list, NetList_head(&list))), 'A');
    EXPECT_EQ(nameOf(NetList_next(&list)), 'B');
    EXPECT_EQ(nameOf(NetList_next(&list)), 'C');
    EXPECT_EQ(NetList_next(&list), nullptr);
    // The cursor stays on the last node.
    EXPECT_EQ(nameOf(list->current), 'C');
}

TEST_F(NetListTest, DestroyRefusesNonEmptyList)
{
    NetList_enqueue(&list, &a.node);
    // A refused destroy must leave the handle and the list usable, which the second enqueue and
    // the count of 2 confirm.
    NetList* kept = list;
    EXPECT_EQ(NetList_destroy(&list), NetList_NotEmpty);
    EXPECT_EQ(list, kept);
    NetList_enqueue(&list, &b.node);
    EXPECT_EQ(NetList_count(&list), 2u);
}

TEST_F(NetListTest, DequeueKeepsLinksConsistent)
{
    NetList_enqueue(&list, &a.node);
    NetList_enqueue(&list, &b.node);
    EXPECT_EQ(nameOf(NetList_dequeue(&list)), 'A');
    // A removed node keeps no link into the list, and the new head keeps no link back to it.
    EXPECT_EQ(a.node.next, nullptr);
    EXPECT_EQ(b.node.prev, nullptr);
    EXPECT_EQ(nameOf(NetList_dequeue(&list)), 'B');
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(NetList_count(&list), 0u);
}

TEST_F(NetListTest, PositionRefusesNodeOfNoList)
{
    NetList_enqueue(&list, &a.node);
    NetList_enqueue(&list, &b.node);
    NetList_enqueue(&list, &c.node);
    Element stray;
    stray.name = 'S';
    stray.node.prev = &a.node;  // a's next is b, not stray
    stray.node.next = &c.node;
    // Puts the cursor on a, so that the later check can show a refused lookup leaves it there.
    NetList_position(&list, &a.node);
    EXPECT_EQ(NetList_position(&list, &stray.node), nullptr);
    EXPECT_EQ(nameOf(list->current), 'A');
    EXPECT_EQ(nameOf(NetList_position(&list, &b.node)), 'B');
}

} // namespace
