/*
 * Replaces a combo box's whole list and checks that observers hear of it once, with a splice that
 * covers only the items that differ. The test replays the reported splice on a copy of the old
 * list, as a native list would, and expects the new list to come out.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "forms/form.h"

namespace zephalin::forms {
namespace {

using Items = std::vector<std::string>;

// What a backend does with the change the model reports: the native list it keeps in step.
Items mirrored(const Items& before, const ComboBox& combo) {
    // Going from a, c, d to a, b, c, d, the splice has first 1, removed 0 and inserted 1, so b is
    // copied from index 1 of the new list. The erase comes first, so that the new items aren't
    // removed again.
    const ComboBox::ListSplice& splice = combo.last_list_change();
    Items shown = before;
    shown.erase(shown.begin() + splice.first, shown.begin() + splice.first + splice.removed);
    shown.insert(shown.begin() + splice.first, combo.items().begin() + splice.first,
                 combo.items().begin() + splice.first + splice.inserted);
    return shown;
}

struct Counter final : Observer {
    void changed(Control&, Prop prop) override { lists += prop == Prop::List; }
    int lists = 0;
};

struct Change {
    const char* name;
    Items before;
    Items after;
    int removed;
    int inserted;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class ListChangeTest : public ::testing::TestWithParam<Change> {
  protected:
    // The constructor body runs after all members are built, so the counter can be attached
    // although it is declared last.
    ListChangeTest() { form.attach(&counter, nullptr, 0, 15.0, 15.0, {}); }
    Form form{"Form_Test"};
    ComboBox combo{form, "Combo", &form};
    Counter counter;
};

TEST_P(ListChangeTest, AWholeNewListIsOneChangeOfOnlyTheItemsThatDiffer) {
    const Change& change = GetParam();
    combo.set_List(change.before);
    combo.set_ListIndex(0);
    // Filling the old list counts as a change too, so the count starts afresh here.
    counter.lists = 0;

    combo.set_List(change.after);

    EXPECT_EQ(counter.lists, 1);
    EXPECT_EQ(combo.items(), change.after);
    EXPECT_EQ(mirrored(change.before, combo), change.after);
    EXPECT_EQ(combo.last_list_change().removed, change.removed);
    EXPECT_EQ(combo.last_list_change().inserted, change.inserted);
    // A new list drops the choice and the text, even when the items are the same.
    EXPECT_EQ(combo.ListIndex(), -1);
    EXPECT_EQ(combo.Text.get(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Combo, ListChangeTest,
    ::testing::Values(Change{"SavedNameInTheMiddle", {"a", "c", "d"}, {"a", "b", "c", "d"}, 0, 1},
                      Change{"SavedNameFirst", {"b", "c"}, {"a", "b", "c"}, 0, 1},
                      Change{"SavedNameLast", {"a", "b"}, {"a", "b", "c"}, 0, 1},
                      Change{"DeletedName", {"a", "b", "c"}, {"a", "c"}, 1, 0},
                      Change{"SameList", {"a", "b"}, {"a", "b"}, 0, 0},
                      Change{"FirstFill", {}, {"a", "b", "c"}, 0, 3},
                      Change{"AllGone", {"a", "b"}, {}, 2, 0},
                      Change{"RepeatedNames", {"a", "a"}, {"a", "a", "a"}, 0, 1},
                      Change{"AllDifferent", {"a", "b"}, {"c", "d", "e"}, 2, 3}),
    [](const ::testing::TestParamInfo<Change>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace zephalin::forms
