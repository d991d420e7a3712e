/*
 * These tests pin down the model's base object and the small containers beside it: selection and
 * change flags, rows of linked ids, the two-way tie to a MIDI object, the stream form of a
 * recognition rectangle, the id map and the id row. Objects are linked in two stages: ids are
 * first stored in numbered rows, then ResolveIds looks each one up in an EnfIdMap and passes the
 * found object to the virtual Link, which a probe class records here. The map and the row are
 * checked against a standard hash map and vector given the same operations. Each test builds its
 * own objects and shares no state with the others.
 */
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/ScoreObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

using namespace bv;

namespace {

// Stands in at the point where ResolveIds reports a found object. It keeps ids in call order and
// keeps repeats, so a test can compare the exact sequence of links and not just the set of objects
// reached.
class ScoreObjectLinkProbe : public CScoreObject
{
public:
    using CScoreObject::CScoreObject;
    void Link(CScoreObject* object) override { linked.push_back(object->GetId()); }
    std::vector<std::uint32_t> linked;
};

// Adds nothing to its base; it only provides an object for the MIDI side of the link.
class MidiPartnerProbe : public CMidiSyncObject
{
};

} // namespace

TEST(ScoreObjectFlags, FreshObjectAndSelectionSet)
{
    CScoreObject o(EnfTag("note"), 3);
    EXPECT_FALSE(o.IsSelected());
    EXPECT_FALSE(o.IsMarked());
    EXPECT_FALSE(o.IsChanged());
    EXPECT_EQ(o.GetSubKind(), 0);
    o.Select();
    // UpdateChanged works the flag out afresh from the present state, stores it and returns it.
    // Selected gives true; after Deselect, with nothing else set, the same call gives false, so
    // the flag does not stick.
    EXPECT_TRUE(o.UpdateChanged());
    EXPECT_TRUE(o.IsChanged());
    o.Deselect();
    EXPECT_FALSE(o.UpdateChanged());
    EXPECT_FALSE(o.IsChanged());
    o.Mark();
    EXPECT_TRUE(o.IsMarked());
    o.Unmark();
    EXPECT_FALSE(o.IsMarked());
    // SetChanged writes the flag directly, without any selection behind it.
    o.SetChanged(true);
    EXPECT_TRUE(o.IsChanged());

    EnfObjectList list;
    // A plain object gathers just itself, as the same pointer and not a copy.
    o.Gather(list);
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetAt(0), &o);
    EXPECT_FALSE(o.DiscardIfIncomplete(&list));
}

TEST(ScoreObjectFlags, ResolveIdsSkipsUnknownIdsInRowOrder)
{
    ScoreObjectLinkProbe holder(EnfTag("part"), 1);
    CScoreObject a(EnfTag("staf"), 10), b(EnfTag("syst"), 20);
    // Row 1 is filled before row 0 to show that linking follows row number and not the order of
    // filling. Row 0 gives 10, then row 1 gives 20, passes over the unmapped 99 and gives 10
    // again, hence 10, 20, 10.
    holder.LinkedIdRow(1) = {20, 99, 10};
    holder.LinkedIdRow(0) = {10};
    // Rows that do not exist answer false. Row -1 is not taken as row 0 here, although row 0 does
    // hold 10; LinkedIdRow treats a negative index differently.
    EXPECT_FALSE(holder.HasLinkedId(2, 10));
    EXPECT_FALSE(holder.HasLinkedId(-1, 10));
    // The query looks at the stored ids alone, so 99 is found even though no object carries it.
    EXPECT_TRUE(holder.HasLinkedId(1, 99));
    EnfIdMap map{{10, &a}, {20, &b}};
    holder.ResolveIds(map);
    EXPECT_EQ(holder.linked, (std::vector<std::uint32_t>{10, 20, 10}));
}

// Rows hold 0 for "none"; a map that names an object at 0 links it for
// every such entry, in row order, as for any other id.
TEST(ScoreObjectFlags, ResolveIdsTakesZeroLikeAnyId)
{
    CScoreObject zero(EnfTag("staf"), 0), a(EnfTag("syst"), 10);
    struct Case {
        const char* name;
        bool bZeroMapped;
        std::vector<std::vector<std::uint32_t>> rows;
        std::vector<std::uint32_t> linked;
    };
    // In the second case row 0 yields 0, 10, 0 and row 1 yields one more 0, so four links are
    // made. The third case has an empty row in the middle, which contributes nothing and does not
    // end the walk.
    const Case cases[] = {
        {"zeros unmapped", false, {{0, 10, 0}, {0}}, {10}},
        {"zeros mapped", true, {{0, 10, 0}, {0}}, {0, 10, 0, 0}},
        {"zero after ids", true, {{10}, {}, {10, 0}}, {10, 10, 0}},
        {"no zero", true, {{10, 99}}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The probe is made anew for each case because both its rows and its list of links would
        // otherwise carry over.
        ScoreObjectLinkProbe holder(EnfTag("part"), 1);
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            holder.LinkedIdRow(static_cast<int>(i)) = c.rows[i];
        EnfIdMap map{{10, &a}};
        if (c.bZeroMapped)
            map.emplace(0, &zero);
        holder.ResolveIds(map);
        EXPECT_EQ(holder.linked, c.linked);
    }
}

TEST(ScoreObjectFlags, LinkedIdRowGrowsAndTakesRowZeroForNegative)
{
    ScoreObjectLinkProbe holder(EnfTag("part"), 1);
    // Asking for row 2 of an object without rows creates rows 0 to 2, so the size becomes the
    // index plus one and the skipped rows are empty.
    holder.LinkedIdRow(2).push_back(7);
    ASSERT_EQ(holder.GetLinkedIdRows().size(), 3U);
    EXPECT_TRUE(holder.GetLinkedIdRows()[0].empty());
    holder.LinkedIdRow(-3).push_back(5);
    EXPECT_EQ(holder.GetLinkedIdRows().size(), 3U);
    EXPECT_EQ(holder.GetLinkedIdRows()[0], (std::vector<std::uint32_t>{5}));
    // The address comparison shows that LinkedIdRow hands out the stored row itself, so edits
    // through the reference reach the object.
    EXPECT_EQ(&holder.LinkedIdRow(2), &holder.GetLinkedIdRows()[2]);
    EXPECT_EQ(holder.LinkedIdRow(2), (std::vector<std::uint32_t>{7}));
}

TEST(ScoreObjectMidiLink, ClearedFromEitherSide)
{
    // The MIDI side is on the heap so that it can outlive the first score object and then be
    // destroyed while the second is still alive.
    auto midi = std::make_unique<MidiPartnerProbe>();
    {
        CScoreObject o(EnfTag("note"), 1);
        o.SetMidiPartner(midi.get());
        EXPECT_EQ(midi->GetScorePartner(), &o);
        EXPECT_EQ(o.GetMidiPartner(), midi.get());
    }
    EXPECT_EQ(midi->GetScorePartner(), nullptr); // destroyed score side

    CScoreObject o(EnfTag("note"), 2);
    o.SetMidiPartner(midi.get());
    midi.reset();
    EXPECT_EQ(o.GetMidiPartner(), nullptr); // destroyed MIDI side

    MidiPartnerProbe m1, m2;
    CScoreObject other(EnfTag("rest"), 3);
    // A link is one to one and is kept on both sides. Setting a partner that is already taken must
    // therefore clear the pointer of its earlier holder, or that holder would keep a partner that
    // no longer points back.
    o.SetMidiPartner(&m1);
    other.SetMidiPartner(&m1); // takes m1 away from o
    EXPECT_EQ(o.GetMidiPartner(), nullptr);
    EXPECT_EQ(m1.GetScorePartner(), &other);
    // Moving on to m2 has to release m1 too, the same rule seen from the other side.
    other.SetMidiPartner(&m2);
    EXPECT_EQ(m1.GetScorePartner(), nullptr);
    // DetachSync returns the former partner and clears both ends, so the caller still has the
    // pointer after the link is gone.
    EXPECT_EQ(other.DetachSync(), &m2);
    EXPECT_EQ(m2.GetScorePartner(), nullptr);
    EXPECT_EQ(other.GetMidiPartner(), nullptr);
}

TEST(ScoreObjectRecogRect, LayoutAndMerge)
{
    // A rectangle without a page is written as the two bytes of page -1 and nothing more.
    RecogRect none;
    EnfStreamWriter w;
    none.Write(w);
    ASSERT_EQ(w.GetSize(), 2);
    EXPECT_EQ(w.GetData()[0], 0xFF);
    EXPECT_EQ(w.GetData()[1], 0xFF);
    RecogRect kept(CRect(1, 2, 3, 4), 0);
    auto r = EnfStreamReader::FromWriter(w);
    // Reading the short form sets the page to -1 but leaves the old coordinates alone, since the
    // stream holds none. Callers must therefore test the page and not the rectangle.
    kept.Read(*r);
    EXPECT_EQ(kept.page, -1);
    EXPECT_EQ(kept.rect, CRect(1, 2, 3, 4));

    EnfStreamWriter w2;
    // The full form takes 18 bytes: a two-byte page, then four four-byte coordinates, high byte
    // first. The horizontal pair 10, 30 comes before the vertical pair 20, 40, which is not the
    // order of the constructor's arguments 10, 20, 30, 40.
    RecogRect(CRect(10, 20, 30, 40), 2).Write(w2);
    const std::vector<std::uint8_t> bytes(w2.GetData(), w2.GetData() + w2.GetSize());
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0, 2, 0, 0, 0, 10, 0, 0, 0, 30, 0, 0, 0, 20, 0, 0, 0, 40}));
    RecogRect back;
    auto r2 = EnfStreamReader::FromWriter(w2);
    back.Read(*r2);
    EXPECT_EQ(back.rect, CRect(10, 20, 30, 40));
    EXPECT_EQ(back.page, 2);

    RecogRect a(CRect(10, 10, 20, 20), 2);
    // Merging takes the smaller left and top and the larger right and bottom: 10 against 15, 10
    // against 5, 20 against 30, 20 against 12. The page of the receiving rectangle stays, even
    // though the other one is on page 4.
    a.Merge(RecogRect(CRect(15, 5, 30, 12), 4));
    EXPECT_EQ(a.rect, CRect(10, 5, 30, 20));
    EXPECT_EQ(a.page, 2);
    a.Merge(RecogRect());
    EXPECT_EQ(a.rect, CRect(10, 5, 30, 20));
    RecogRect empty;
    // An empty receiver copies the other rectangle and its page outright. A plain union with a
    // rectangle at the origin would have given 0, 0, 2, 2.
    empty.Merge(RecogRect(CRect(1, 1, 2, 2), 3));
    EXPECT_EQ(empty.page, 3);
    EXPECT_EQ(empty.rect, CRect(1, 1, 2, 2));
}

// The id map answers as a hash map would, whichever way each id is stored:
// small ids, ids past the flat index, and such ids that the index later
// reaches as it grows.
TEST(EnfIdMapTest, AnswersLikeAHashMap)
{
    // The pool owns every object, as the maps hold bare pointers. Holding them through unique_ptr
    // keeps their addresses fixed while the vector grows.
    std::vector<std::unique_ptr<CScoreObject>> pool;
    auto object = [&pool](std::uint32_t id) {
        pool.push_back(std::make_unique<CScoreObject>(EnfTag("note"), id));
        return pool.back().get();
    };
    std::vector<std::uint32_t> rising;
    for (std::uint32_t id = 1; id <= 3000; ++id)
        rising.push_back(id);
    // Ids 5000 and 4000 go in ahead of 1 to 3000, so they arrive while the map is still small. The
    // repeated 5000 at the end must then be recognised wherever its entry is by that time.
    std::vector<std::uint32_t> farFirst{5000, 0xFFFFFFFFu, 1u << 31, 4000};
    farFirst.insert(farFirst.end(), rising.begin(), rising.end());
    farFirst.push_back(5000); // already there: kept
    struct Case {
        const char* name;
        std::size_t nReserve;
        std::vector<std::uint32_t> ids;
    };
    const Case cases[] = {
        {"dense, reserved", 3000, rising},
        {"dense, unreserved", 0, rising},
        {"zero and repeats", 0, {0, 7, 0, 7, 1023, 1024, 1025}},
        {"far ids first, then reached by the index", 0, farFirst},
        {"only hostile ids", 0, {0xFFFFFFFFu, 0xFFFFFFFEu, 1u << 20}},
    };
    // The probes mix hits and misses around the edges of the cases. Ids 3001 and 6001 occur in
    // none of them, so they must be missed every time.
    const std::uint32_t probes[] = {0, 1, 2, 1023, 1024, 2999, 3000, 3001, 4000, 5000, 6001, 1u << 20, 1u << 31,
                                    0xFFFFFFFEu, 0xFFFFFFFFu};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnfIdMap map;
        map.reserve(c.nReserve);
        std::unordered_map<std::uint32_t, CScoreObject*> oracle;
        for (const std::uint32_t id : c.ids) {
            // A repeated id gets a new object as well, so the pointer comparison below can tell
            // whether the first entry was kept or overwritten.
            CScoreObject* pObject = object(id);
            const auto [it, bInserted] = map.emplace(id, pObject);
            const auto expected = oracle.emplace(id, pObject);
            ASSERT_EQ(bInserted, expected.second) << id;
            ASSERT_EQ(it->first, id);
            ASSERT_EQ(it->second, expected.first->second) << id;
        }
        ASSERT_EQ(map.size(), oracle.size());
        std::vector<std::uint32_t> every(c.ids);
        every.insert(every.end(), std::begin(probes), std::end(probes));
        for (const std::uint32_t id : every) {
            const auto expected = oracle.find(id);
            const auto it = map.find(id);
            // All four ways of asking must agree on a missing id: the end iterator, a null
            // pointer, a count of zero and an exception.
            if (expected == oracle.end()) {
                EXPECT_EQ(it, map.end()) << id;
                EXPECT_EQ(map.Lookup(id), nullptr) << id;
                EXPECT_EQ(map.count(id), 0U) << id;
                EXPECT_THROW(map.at(id), std::out_of_range) << id;
            } else {
                ASSERT_NE(it, map.end()) << id;
                EXPECT_EQ(it->second, expected->second) << id;
                EXPECT_EQ(map.Lookup(id), expected->second) << id;
                EXPECT_EQ(map.at(id), expected->second) << id;
            }
        }
        // A copy answers the same; indexing adds a missing id as null.
        EnfIdMap copy(map);
        for (const std::uint32_t id : every)
            EXPECT_EQ(copy.Lookup(id), map.Lookup(id)) << id;
        // Size and presence are read first because the indexing below may itself add id 7. Only
        // the last case lacks it; there the size grows by one and the new slot starts as null.
        const std::size_t nBefore = copy.size();
        const bool bHad7 = copy.count(7) != 0;
        CScoreObject*& slot = copy[7];
        EXPECT_EQ(copy.size(), nBefore + (bHad7 ? 0 : 1));
        if (!bHad7)
            EXPECT_EQ(slot, nullptr);
        // The slot is a reference into the copy, so a write through it must be visible to Lookup.
        slot = pool.front().get();
        EXPECT_EQ(copy.Lookup(7), pool.front().get());
        copy.clear();
        EXPECT_TRUE(copy.empty());
        // The list holds small and far ids alike, so clear has to empty both kinds of storage.
        for (const std::uint32_t id : every)
            EXPECT_EQ(copy.find(id), copy.end()) << id;
    }
}

// Every edit of a row leaves the same ids as the same edit of a vector, on
// both sides of the inline size, with sources taken from the row itself.
TEST(EnfIdRowTest, EditsMatchAVector)
{
    using Row = CScoreObject::IdRow;
    // Sizes in the edits are given relative to this constant, so they still cross the inline limit
    // if it is changed.
    constexpr std::size_t kInline = Row::kInline;
    struct Case
    {
        const char* name;
        std::function<void(Row&)> onRow;
        std::function<void(std::vector<std::uint32_t>&)> onVector;
    };
    // Each edit is written once for both containers.
    auto both = [](const char* name, auto edit) {
        // The edit is a generic lambda copied into two wrappers, one for each container type.
        return Case{name, [edit](Row& r) { edit(r); }, [edit](std::vector<std::uint32_t>& v) { edit(v); }};
    };
    // The edits build on each other, so their order matters. Growing after "resize down" must
    // write zeros over ids left from before. With n for the inline size, the front and middle
    // inserts turn 1, 2, 3 into 77, 1, n fives, 2, 3; after the row's own first three ids are
    // inserted and both erases have run, n fives, 2, 3 remain, and removing the fives leaves 2, 3.
    const std::vector<Case> edits = {
        both("push to one past inline", [](auto& c) { for (std::size_t i = 0; i <= kInline; ++i) c.push_back(100 + std::uint32_t(i)); }),
        both("resize up with a value", [](auto& c) { c.resize(kInline + 3, 9); }),
        both("resize down", [](auto& c) { c.resize(1); }),
        both("resize up fills zeros", [](auto& c) { c.resize(kInline - 1); }),
        both("assign a count", [](auto& c) { c.assign(kInline + 2, 4); }),
        // A vector may not take its own range: it takes a copy.
        Case{"assign from its own middle", [](Row& r) { r.assign(r.begin() + 1, r.end() - 1); },
             [](std::vector<std::uint32_t>& v) { v = std::vector<std::uint32_t>(v.begin() + 1, v.end() - 1); }},
        both("assign an initializer list", [](auto& c) { c = {1, 2, 3}; }),
        both("insert in front", [](auto& c) { c.insert(c.begin(), 77); }),
        both("insert many in the middle", [](auto& c) { c.insert(c.begin() + 2, kInline, 5); }),
        Case{"insert its own ids", [](Row& r) { r.insert(r.begin() + 1, r.begin(), r.begin() + 3); },
             [](std::vector<std::uint32_t>& v) {
                 // A vector's insert may not take a range from itself, so the source is copied
                 // first. The row has to give the same result without that help.
                 const std::vector<std::uint32_t> front(v.begin(), v.begin() + 3);
                 v.insert(v.begin() + 1, front.begin(), front.end());
             }},
        both("erase one", [](auto& c) { c.erase(c.begin() + 1); }),
        both("erase a range", [](auto& c) { c.erase(c.begin(), c.begin() + 4); }),
        both("remove and erase", [](auto& c) { c.erase(std::remove(c.begin(), c.end(), 5u), c.end()); }),
        both("clear", [](auto& c) { c.clear(); }),
        both("push after clear", [](auto& c) { c.push_back(8); c.push_back(8); }),
        both("sort", [](auto& c) { c = {9, 3, 7, 1}; std::sort(c.begin(), c.end()); }),
    };
    Row row;
    std::vector<std::uint32_t> vec;
    for (const Case& c : edits) {
        SCOPED_TRACE(c.name);
        c.onRow(row);
        c.onVector(vec);
        // A mismatch stops the test, since later edits start from this state and would only repeat
        // the failure.
        ASSERT_EQ(row, vec);
        ASSERT_EQ(row.size(), vec.size());
        EXPECT_EQ(row.empty(), vec.empty());
        EXPECT_EQ(row.ToVector(), vec);
        EXPECT_GE(row.capacity(), row.size());
    }
}

// Copies and moves keep the ids of inline and heap rows and leave the
// source usable; a row keeps its ids when the rows around it move.
TEST(EnfIdRowTest, CopiesAndMovesKeepTheIds)
{
    using Row = CScoreObject::IdRow;
    // The lengths cover an empty row, one id, the last length that fits inline, the first that
    // does not, and one well past it.
    for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(Row::kInline),
                                std::size_t(Row::kInline + 1), std::size_t(40)}) {
        SCOPED_TRACE(n);
        std::vector<std::uint32_t> ids(n);
        for (std::size_t i = 0; i < n; ++i)
            ids[i] = 0xFFFFFFF0u - std::uint32_t(i);
        const Row source(ids.begin(), ids.end());
        ASSERT_EQ(source, ids);
        Row copy(source);
        EXPECT_EQ(copy, ids);
        Row moved(std::move(copy));
        EXPECT_EQ(moved, ids);
        // A moved-from row must be empty and not merely valid, because the next step pushes 3 and
        // expects to find that id alone.
        EXPECT_TRUE(copy.empty());
        copy.push_back(3);
        EXPECT_EQ(copy, std::vector<std::uint32_t>{3});
        Row assigned{1, 2};
        assigned = moved;
        EXPECT_EQ(assigned, ids);
        // The target starts above the inline size, so move assignment has to replace heap storage,
        // even when the incoming row is short.
        Row other(Row::kInline + 2, 6);
        other = std::move(assigned);
        EXPECT_EQ(other, ids);
        // For the longer lengths this swaps a heap row with an inline one, so the ids must cross
        // between two kinds of storage.
        other.swap(copy);
        EXPECT_EQ(copy, ids);
        EXPECT_EQ(other, std::vector<std::uint32_t>{3});
        const std::vector<std::uint32_t> back = copy;
        EXPECT_EQ(back, ids);

        CScoreObject holder(EnfTag("note"), 1);
        holder.LinkedIdRow(0) = source;
        holder.LinkedIdRow(1) = {4};
        // Touching row 40 grows the object from 2 rows to 41. The heap or inline ids of rows 0 and
        // 1 must survive the move this may cause.
        holder.LinkedIdRow(40).push_back(5);
        EXPECT_EQ(holder.GetLinkedIdRows()[0], ids);
        EXPECT_EQ(holder.GetLinkedIdRows()[1], std::vector<std::uint32_t>{4});
        EXPECT_EQ(holder.GetLinkedIdRows()[40], std::vector<std::uint32_t>{5});
    }
}
