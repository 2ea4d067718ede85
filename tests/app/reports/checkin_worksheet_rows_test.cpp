// The check-in and progress worksheet's shipped columns and note.
#include <gtest/gtest.h>

#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

class CheckInWorksheetRowsTest : public BusinessTest {};

TEST_F(CheckInWorksheetRowsTest, EveryWorksheetColumnShipsOnceInOrderWithOtherPointsAndOfferingHidden) {
  EXPECT_EQ(Rows("select SortOrder, FieldName, IsVisible from Report_Column where ReportID = 130 order by SortOrder"),
            "1,Grade,True|2,Team_Name,True|3,Team_Color,True|4,Attend,True|5,SS_Attend,True|6,Dues_Pd,True|"
            "7,Offering,False|8,Uniform,True|9,Bible,True|10,Handbook,True|11,Bonus,True|12,Custom_Chkbox1,True|"
            "13,Custom_Chkbox2,True|14,Visitors,True|15,Other_Points,False|16,vPoints,True");
  EXPECT_EQ(Count("Report_Column where ReportID = 130 and (DisplayName is null or DisplayName = '')"), 0);
  EXPECT_EQ(Value("select Text_Value from Report_Text where ReportID = 130 and Text_Name = 'Last_Report_Message'"),
            "Remember to record each visitor's name and the name of the clubber who brought them.");
}

}  // namespace
}  // namespace kstest::foundation
