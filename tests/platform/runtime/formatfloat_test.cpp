// Number patterns as grids and reports write them.
#include <gtest/gtest.h>

#include "platform/runtime/formatfloat.h"

namespace {

using ks::FormatFloat;

TEST(FormatFloat, PatternsOfSummariesAndColumns) {
  struct Case {
    const char* pattern;
    double value;
    const char* expected;
  } cases[] = {
      {"# mbrs", 0, " mbrs"},
      {"# mbrs", 300, "300 mbrs"},
      {"0 errors", 0, "0 errors"},
      {"$,0.00", 1234.5, "$1,234.50"},
      {"$,0.00", -5, "-$5.00"},
      {"$,0.00", 1234567.891, "$1,234,567.89"},
      {"$,0.00;($,0.00)", -5, "($5.00)"},
      {"$,0.00;($,0.00)", 5, "$5.00"},
      {"0.0", 7.96, "8.0"},
      {"0.0", -0.04, "0.0"},  // rounds to zero: no minus
      {"0.00", 2.675, "2.68"},  // half away from zero on 15 digits
      {"0.00", 0.125, "0.13"},
      {"#.##", 0.5, ".5"},
      {"#.##", 1.5, "1.5"},
      {"00.0", 3.14159, "03.1"},
      {"#,##0", 999, "999"},
      {"#,##0", 1000, "1,000"},
      {"#,##0", 1234567, "1,234,567"},
      {"Total Points: 0 ", 42, "Total Points: 42 "},
      {" Avg: 0.0 ", 3.25, " Avg: 3.3 "},
      {"'#'0", 7, "#7"},
      {"\"0\" 0", 7, "0 7"},
      {"0;(0);Nil", 0, "Nil"},
      {"0.0;(0.0);Nil", 0.04, "Nil"},
      {"0;;Nil", -3, "-3"},  // empty negative section: the first with a minus
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0.00012345, "1.23E-04"},
      {"0.0E-0", 12345, "1.2E4"},
      {"0.0E-0", 9.96, "1.0E1"},
      {"", 0.1, "0.1"},
      {"$,0.00", 999.995, "$1,000.00"},
  };
  for (const Case& c : cases) {
    // The pattern and value are printed on failure, since all rows share this line.
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << c.pattern << " of " << c.value;
  }
}

TEST(FormatFloat, SeparatorsComeFromTheSettings) {
  ks::TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  // The pattern keeps its comma and point whatever the settings say; they are placeholders, and
  // the settings' characters replace them only in the result.
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, fs), "1.234,50");
}

}  // namespace
