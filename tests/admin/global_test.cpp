// The list procedures of module Global.
#include <gtest/gtest.h>

#include "admin/core/global.h"
#include "common/trace.h"
#include "tests/admin/vector_list_box.h"

namespace nimbrel::testing {
namespace {

using namespace nimbrel::admin;
using Names = std::vector<std::string>;

TEST(Global, FindListItemIsExactAndFirst) {
    VectorListBox list("lstUserList", false);
    for (const char* name : {"ANN", "JOE", "JOE", "joe"}) list.Add(name);
    EXPECT_EQ(FindListItem(list, "JOE"), 1);
    EXPECT_EQ(FindListItem(list, "joe"), 3);
    EXPECT_EQ(FindListItem(list, "JO"), -1);
    EXPECT_EQ(FindListItem(VectorListBox("empty", false), "JOE"), -1);
}

TEST(Global, IsInNameListComparesWithoutTrailingBlanks) {
    const std::string z(1, '\0');
    // The first entry is three letters, a zero and 44 blanks, 48 characters in all; the second is
    // padded with blanks alone. The padding must not count in either form.
    const Names list = {"JOE" + z + std::string(44, ' '), "ANN   "};
    EXPECT_TRUE(IsInNameList(list, 2, "JOE" + z));
    EXPECT_TRUE(IsInNameList(list, 2, "ANN"));
    EXPECT_FALSE(IsInNameList(list, 2, "JO" + z));   // a prefix is not a member
    // ANN is in the vector, but as the second entry: the count decides how far the search goes,
    // not the vector's size. A count of 0 or below finds nothing.
    EXPECT_FALSE(IsInNameList(list, 1, "ANN"));      // beyond the count
    EXPECT_FALSE(IsInNameList(list, 0, "JOE" + z));
    EXPECT_FALSE(IsInNameList(list, -1, "ANN"));
}

TEST(Global, ListTransferMovesTheSelectedInOrder) {
    ResetTraceForTests();
    VectorListBox from("lstTotalGroups", true), to("lstUserGroups", true);
    for (const char* g : {"ADMINS", "SALES", "STAFF", "TEMPS"}) from.Add(g);
    to.Add("BOARD");
    // Selected from the bottom up on purpose: the result has SALES before TEMPS, so the list's
    // order decides and not the order of selection.
    from.Select("TEMPS");
    from.Select("SALES");
    ListTransfer(from, to);
    EXPECT_EQ(from.Items(), (Names{"ADMINS", "STAFF"}));
    EXPECT_EQ(to.Items(), (Names{"BOARD", "SALES", "TEMPS"}));
    // Nothing selected, or an empty source: nothing moves.
    ListTransfer(from, to);
    VectorListBox empty("none", true);
    ListTransfer(empty, to);
    EXPECT_EQ(from.Items(), (Names{"ADMINS", "STAFF"}));
    EXPECT_EQ(to.Items(), (Names{"BOARD", "SALES", "TEMPS"}));
    // The trace was reset at the start, so an entry left behind by one of the three transfers
    // would show here.
    EXPECT_TRUE(TraceStack().empty());
}

}  // namespace
}  // namespace nimbrel::testing
