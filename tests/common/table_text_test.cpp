/*
 * Checks how rows of cells become tab-separated text and CSV. The parameterised cases send one
 * cell at a time through CsvText to pin down quoting and the apostrophe before formulas; the last
 * test joins whole rows and compares both formats.
 */
#include "common/table_text.h"

#include <gtest/gtest.h>

namespace nimbrel {
namespace {

struct CsvCase {
    const char* name;
    std::string cell;
    std::string csv;
};

class CsvCells : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCells, QuoteOnlyWhatWouldBreakTheColumnsOrBeEvaluated) {
    EXPECT_EQ(CsvText({{GetParam().cell}}), GetParam().csv + "\r\n");
}

// A leading = or @ gets an apostrophe, while -12 and +1.5 are numbers and stay; a lone minus is
// not one. In =SUM(A1,A2) the apostrophe ends up inside the quotes that the comma requires.
INSTANTIATE_TEST_SUITE_P(
    Table, CsvCells,
    ::testing::Values(CsvCase{"Plain", "SUPERVISOR", "SUPERVISOR"}, CsvCase{"Empty", "", ""},
                      CsvCase{"Comma", "CD1:,CD2:", "\"CD1:,CD2:\""},
                      CsvCase{"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      CsvCase{"LineBreak", "two\nlines", "\"two\nlines\""},
                      CsvCase{"Formula", "=HYPERLINK(1)", "'=HYPERLINK(1)"},
                      CsvCase{"FormulaWithComma", "=SUM(A1,A2)", "\"'=SUM(A1,A2)\""},
                      CsvCase{"AtSign", "@cmd", "'@cmd"}, CsvCase{"NegativeNumber", "-12", "-12"},
                      CsvCase{"SignedDecimal", "+1.5", "+1.5"}, CsvCase{"LoneMinus", "-", "'-"},
                      CsvCase{"Japanese", "ボリューム", "ボリューム"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableText, RowsJoinWithTheirSeparatorsAndTabsInsideCellsBecomeBlanks) {
    const TextRows rows{{"Name", "Size"}, {"A\tB", "1"}, {"C\nD", ""}};
    EXPECT_EQ(TabSeparatedText(rows), "Name\tSize\nA B\t1\nC D\t\n");
    // A tab does not split a CSV cell and stays, whereas a line break needs quotes. The empty last
    // cell still leaves its comma.
    EXPECT_EQ(CsvText(rows), "Name,Size\r\nA\tB,1\r\n\"C\nD\",\r\n");
    EXPECT_EQ(CsvText({}), "");
}

}  // namespace
}  // namespace nimbrel
