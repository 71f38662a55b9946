/*
 * Checks the object list and the object stack, which hold plain pointers to objects. The list
 * keeps a current node that inserts, removals and seeks move, so the tests follow that node as
 * closely as the order of the objects. Fixed cases come first, then long pseudo-random runs
 * compared step by step with a vector and an index. Ownership stays with the tests except where
 * deleteAll is called, which deletes the objects themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "datamodel/DcmObjectList.h"
#include "datamodel/DcmObjectStack.h"
#include "DcmTestSupport.h"

namespace {

// Walking the list moves its current node and leaves none at the end, so a test has to check the
// current node before it calls this.
std::vector<DcmObject*> contents(DcmObjectList& list)
{
    std::vector<DcmObject*> out;
    for (DcmObject* o = list.seek(LP_First); o != nullptr; o = list.seek(LP_Next))
        out.push_back(o);
    return out;
}

// Owns the four elements by value. It is declared before the list or stack in each test and so
// outlives it; neither may delete these objects.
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
        // The inserted object becomes the current one wherever it lands.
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
    // In an empty list there is nothing to be before, so the object simply becomes the first.
    EXPECT_EQ(&o.a, list.insert(&o.a, LP_Previous));
    list.prepend(&o.b);
    list.append(&o.c);
    EXPECT_EQ((std::vector<DcmObject*>{&o.b, &o.a, &o.c}), contents(list));

    EXPECT_EQ(&o.b, list.seekTo(0));
    EXPECT_EQ(&o.c, list.seekTo(2));
    // One past the end finds nothing and also drops the current node. A relative seek from there
    // stays at nothing; only an absolute one, such as LP_Last, gets back into the list.
    EXPECT_EQ(nullptr, list.seekTo(3));
    EXPECT_EQ(nullptr, list.get(LP_Current));
    EXPECT_EQ(nullptr, list.seek(LP_Next));
    EXPECT_EQ(&o.c, list.seek(LP_Last));
    EXPECT_EQ(&o.a, list.seek(LP_Previous));
    EXPECT_EQ(&o.b, list.seek(LP_Previous));
    EXPECT_EQ(nullptr, list.seek(LP_Previous));

    list.seek(LP_First);
    // After a removal the successor becomes current, so b gives way to a. Removing the last object
    // leaves no current node, even though a is still in the list.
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
    // Positions count from the top: 0 is the object pushed last and 2 the first of three. A
    // position equal to the count gives null.
    EXPECT_EQ(&o.c, stack.elem(0));
    EXPECT_EQ(&o.a, stack.elem(2));
    EXPECT_EQ(nullptr, stack.elem(3));
    EXPECT_EQ(&o.c, stack.pop());
    EXPECT_EQ(&o.b, stack.top());
    stack.clear();
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(nullptr, stack.elem(0));
}

// The list against a model of it, over long runs of every operation: the
// array moves its objects on inserts, removals at either end and in the
// middle, and on growth, and none of that may lose, double or reorder an
// object or the current node.
TEST(DcmObjectList, LongRunsOfOperationsMatchAModel)
{
    // Objects are drawn from a small pool, so the same pointer can stand in the list several
    // times, and the list must treat each entry separately.
    const int pool = 64;
    std::vector<TestElement*> objects;
    for (int i = 0; i < pool; ++i)
        objects.push_back(new TestElement(DcmTag(0x0009, static_cast<Uint16>(0x1000 + i)), 0));
    for (unsigned seed : {1u, 7u, 42u}) {
        DcmObjectList list;
        std::vector<DcmObject*> model;
        long current = -1; // the model's current index, -1 for none
        unsigned state = seed;
        // A small generator with fixed seeds makes each run repeatable, so the seed and step in a
        // failure message lead back to the same state. It yields 15 bits, 0 to 32767.
        auto next = [&state]() { state = state * 1103515245u + 12345u; return (state >> 16) & 0x7FFF; };
        for (int step = 0; step < 4000; ++step) {
            DcmObject* obj = objects[next() % pool];
            const unsigned op = next() % 9;
            if (op == 0) {
                list.append(obj);
                model.push_back(obj);
                current = static_cast<long>(model.size()) - 1;
            } else if (op == 1) {
                list.prepend(obj);
                model.insert(model.begin(), obj);
                current = 0;
            } else if (op == 2 || op == 3) {
                const DcmListPosition pos = (op == 2) ? LP_Previous : LP_Next;
                list.insert(obj, pos);
                if (model.empty() || current < 0) {
                    model.push_back(obj);
                    current = static_cast<long>(model.size()) - 1;
                } else {
                    // With the current index at 1, LP_Previous inserts at 1 and LP_Next at 2; the
                    // new object is current in both cases.
                    const long at = (pos == LP_Previous) ? current : current + 1;
                    model.insert(model.begin() + at, obj);
                    current = at;
                }
            } else if (op == 4) {
                DcmObject* removed = list.remove();
                if (current < 0) {
                    EXPECT_EQ(nullptr, removed);
                } else {
                    EXPECT_EQ(model[current], removed);
                    model.erase(model.begin() + current);
                    // After the erase the same index names the successor, so it stays as it is
                    // unless the last object went.
                    if (current >= static_cast<long>(model.size()))
                        current = -1;
                }
            } else if (op == 5) {
                // The range reaches two positions past the last object, so that failed seeks occur
                // as well, also in an empty list.
                const Uint32 n = next() % (model.size() + 2);
                DcmObject* found = list.seekTo(n);
                current = n < model.size() ? static_cast<long>(n) : -1;
                EXPECT_EQ(current < 0 ? nullptr : model[current], found);
            } else if (op == 6) {
                DcmObject* found = list.seek(LP_Next);
                if (current >= 0)
                    current = (current + 1 < static_cast<long>(model.size())) ? current + 1 : -1;
                EXPECT_EQ(current < 0 ? nullptr : model[current], found);
            } else if (op == 7) {
                DcmObject* found = list.seek(LP_Previous);
                // From index 0 this gives -1, which is the model's mark for no current node, so
                // the step off the front needs no case of its own.
                if (current >= 0)
                    current = current - 1;
                EXPECT_EQ(current < 0 ? nullptr : model[current], found);
            } else {
                // Removing from the front until a few are left, as the
                // containers empty their lists.
                while (model.size() > 3 && next() % 4 != 0) {
                    list.seek(LP_First);
                    EXPECT_EQ(model.front(), list.remove());
                    model.erase(model.begin());
                }
                current = model.empty() ? -1 : 0;
                list.seek(LP_First);
            }
            // These checks stop the test at the first step that differs, because every later step
            // would build on the wrong state.
            ASSERT_EQ(model.size(), list.card()) << "seed " << seed << " step " << step;
            ASSERT_EQ(current < 0 ? nullptr : model[current], list.get()) << "seed " << seed << " step " << step;
        }
        EXPECT_EQ(model, contents(list));
    }
    for (TestElement* o : objects)
        delete o;
}

// The containers delete their children with the list: first to last, and
// the list empty afterwards.
TEST(DcmObjectList, DeleteAllDeletesEveryObjectInOrder)
{
    // A member function of a local class cannot use automatic variables of the function around it,
    // so the record is static. That is why it is cleared before use: it would keep its numbers if
    // the test ran twice in one process.
    static std::vector<int> order;
    struct Counted : TestElement
    {
        Counted(int n) : TestElement(DcmTag(0x0009, static_cast<Uint16>(0x1000 + n)), 0), number(n) {}
        ~Counted() override { order.push_back(number); }
        int number;
    };
    order.clear();
    DcmObjectList list;
    for (int i = 0; i < 20; ++i)
        list.append(new Counted(i));
    // The current node is set in the middle to show that deleteAll starts at the first object
    // regardless.
    list.seekTo(5);
    list.deleteAll();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(nullptr, list.get());
    EXPECT_EQ(nullptr, list.seek(LP_First));
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    EXPECT_EQ(expected, order);
    // The list must still be usable after deleteAll. The second call deletes the new object, which
    // nothing else would do.
    list.append(new Counted(99));
    EXPECT_EQ(1u, list.card());
    list.deleteAll();
}
