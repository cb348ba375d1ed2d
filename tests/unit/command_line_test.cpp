/*
 * Checks that command_line_answer gives the text for the first request among the arguments, and
 * nothing when the window should open. A table covers which arguments count as a request, and a
 * separate test looks at the lines of the help text.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zephalin {
namespace {

// Program name, synopsis of its own options, and the help lines for them. kHelpStart shows where
// the first two land in the answer.
constexpr Usage kUsage{"zephalin", "[-display NAME]", "  -display NAME  the X display\n"};
constexpr Version kVersion{2, 10, 3};

const std::string kVersionText = "Zephalin 2.10.3\n";
const std::string kHelpStart =
    "Usage: zephalin [-display NAME]\n       zephalin --help | --version\n";

struct Case {
    const char* label;
    std::vector<std::string> arguments;
    std::optional<std::string> starts;  // how the answer starts; nothing: the window opens
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

std::string label_of(const ::testing::TestParamInfo<Case>& case_info) {
    return case_info.param.label;
}

TEST_P(CommandLineTest, AnswersTheFirstRequest) {
    const std::optional<std::string> answer =
        command_line_answer(GetParam().arguments, kVersion, kUsage);
    // Stops the case when only one side has a value, so the dereferences below have both.
    ASSERT_EQ(answer.has_value(), GetParam().starts.has_value()) << answer.value_or("nothing");
    if (answer) {
        // Only the beginning is compared, which leaves the option lines of the help to the test
        // below.
        EXPECT_EQ(answer->substr(0, GetParam().starts->size()), *GetParam().starts);
    }
}

// Options and values that are no request are passed over: ":3" does not hide the --version after
// it. A request must match exactly, in case and in its two dashes.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CommandLineTest,
    ::testing::Values(
        Case{"None", {}, std::nullopt}, Case{"Version", {"--version"}, kVersionText},
        Case{"Help", {"--help"}, kHelpStart},
        Case{"AfterAQtOption", {"-display", ":3", "--version"}, kVersionText},
        Case{"FirstOfTwo", {"--help", "--version"}, kHelpStart},
        Case{"OnlyQtOptions", {"-display", ":3", "-style", "fusion"}, std::nullopt},
        Case{"NotExactly", {"--versions", "-version", "--HELP", "help"}, std::nullopt}),
    label_of);

TEST(CommandLineHelp, ListsEveryOption) {
    const std::string help =
        *command_line_answer(std::vector<std::string>{"--help"}, kVersion, kUsage);
    // The leading line end and two spaces make sure that an option starts a line of its own; the
    // usage line alone would not satisfy the search.
    for (const char* option : {"\n  -display NAME  ", "\n  --help  ", "\n  --version  "})
        EXPECT_NE(help.find(option), std::string::npos) << option << " is not in:\n" << help;
    EXPECT_EQ(help.back(), '\n');
}

}  // namespace
}  // namespace zephalin
