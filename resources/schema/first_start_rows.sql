-- The rows a first start needs that hold nothing of the church: the one
-- row of Option (every switch set, as the go-live purge sets those it
-- resets), the check-out counter, the order defaults with the outside
-- organisation's catalogue address, and the captions of the customisable
-- attendance marks, and one check-out letter for each initial of a
-- household's filing name.  Runs after lookup_rows.sql.

INSERT INTO "Option" (
  "Derive_Greeting",
  "Greeting_Word",
  "Greeting_Field",
  "Use_Title_In_Mailing_Name",
  "Use_Default_Area_Code",
  "Use_Church_CSZ_As_Default",
  "Use_Church_Name_As_Default",
  "Allow_Save_Without_Address",
  "Show_External_ID",
  "Show_Tip_Of_The_Day",
  "OverwriteCityOnPostalCodeLookup",
  "SkipCityAndStateFields",
  "AutoCheckAttend",
  "SpeedCheck_Church",
  "SpeedCheck_Dues",
  "SpeedCheck_Uniform",
  "SpeedCheck_Bible",
  "SpeedCheck_Book",
  "SpeedCheck_Bonus",
  "SpeedCheck_Visitor",
  "SpeedCheck_CustomChkbox1",
  "SpeedCheck_CustomChkbox2",
  "SetActivityPermissionOnRegister",
  "SetPhotoPermissionOnRegister",
  "SetTravelPermissionOnRegister",
  "SetOtherPermissionOnRegister",
  "SetMedicalReleaseOnRegister",
  "OtherPermissionTypeOnRegister",
  "Inventory_Reduction_Enabled",
  "Inventory_Addition_Enabled",
  "Auto_Order_Creation",
  "OrderReminder_OnStartup",
  "OrderReminder_OnShutdown",
  "UseDefaultExpenseCategoryOnLineItems",
  "UseDefaultExpenseCategoryOnFees",
  "Report_Default_Button",
  "Report_Confidential_Text",
  "AssignHandbookFeeDefault",
  "AssignHandbookInventoryReductionDefault",
  "AssignHandbookFeeDlg_Item_Received",
  "AssignUniformFeeDefault",
  "AssignUniformInventoryReductionDefault",
  "AssignUniformFeeDlg_Item_Received",
  "AssignEntranceBookToVisitor",
  "Award_Received",
  "AwardMsgDlg_ListAllUCAwards",
  "FeeDlg_Item_Received",
  "Bal_Due_Days",
  "DuesAreCollected",
  "ProRateAnnualDues",
  "ProRateAnnualDues_AfterWeek",
  "SkipDuesForPriorWeeksIfAbsent",
  "PayorNameForWaivedFees",
  "HHLedger_ApplyPaymentIndex",
  "BackupReminder_OnShutdown",
  "CheckForUpdates",
  "CheckForUpdatesInterval",
  "GradeReferenceMonth",
  "GradeReferenceDay",
  "LeaderServicePinAttendanceReq",
  "PhoneEdit_BtnInfo_Down",
  "RoleEdit_BtnInfo_Down",
  "Chart1_SeriesType",
  "Chart1_Legend_Position",
  "Chart1_ShowLeaders",
  "Chart1_ShowLegend",
  "Chart1_View3D",
  "Export_Format_Index"
) VALUES (
  'Yes',
  'Dear',
  'Preferred_Name',
  'Yes',
  'Yes',
  'Yes',
  'Yes',
  'Yes',
  'No',
  'Yes',
  FALSE,
  FALSE,
  TRUE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  FALSE,
  'Field Trips',
  TRUE,
  TRUE,
  TRUE,
  FALSE,
  FALSE,
  TRUE,
  TRUE,
  'Preview',
  'Confidential: for club leaders only',
  TRUE,
  TRUE,
  TRUE,
  TRUE,
  TRUE,
  TRUE,
  FALSE,
  'No',
  FALSE,
  'Yes',
  0,
  TRUE,
  FALSE,
  0,
  TRUE,
  'Waived',
  0,
  TRUE,
  TRUE,
  7,
  9,
  1,
  20,
  TRUE,
  TRUE,
  'Bar',
  'Bottom',
  TRUE,
  TRUE,
  FALSE,
  0
);

INSERT INTO "Next_ID" (
  "ID"
) VALUES (
  0
);

INSERT INTO "Order_Default" (
  "Customer_Number",
  "Registration_Number",
  "Contact_Name",
  "Contact_Phone",
  "Contact_Email",
  "ShipTo_Name",
  "ShipTo_Address_Line",
  "ShipTo_City",
  "ShipTo_State",
  "ShipTo_Postal_Code",
  "Use_ShipTo_Name",
  "Order_Method",
  "Shipping_Method",
  "Ravir_Address",
  "Ravir_CSZ",
  "Ravir_Email",
  "Ravir_Fax",
  "Ravir_Phone",
  "Ravir_Website"
) VALUES (
  '',
  '',
  '',
  '',
  '',
  '',
  '',
  '',
  '',
  '',
  FALSE,
  'Mail',
  'Ground',
  '100 Catalogue Way',
  'Fairhaven, IL  60100',
  'orders@ravir.example.org',
  '555-0199',
  '555-0198',
  'www.ravir.example.org'
);

INSERT INTO "Custom_Field" (
  "Table_Name",
  "Field_Name",
  "Display_Name",
  "Field_Type",
  "Field_Length",
  "Note"
) VALUES (
  'Person_Session',
  'Custom_Chkbox1',
  'Memory Verse',
  'SmallInt',
  0,
  'Caption of the attendance mark'
);

INSERT INTO "Custom_Field" (
  "Table_Name",
  "Field_Name",
  "Display_Name",
  "Field_Type",
  "Field_Length",
  "Note"
) VALUES (
  'Person_Session',
  'Custom_Chkbox2',
  'Friend Night',
  'SmallInt',
  0,
  'Caption of the attendance mark'
);

INSERT INTO "Custom_Field" (
  "Table_Name",
  "Field_Name",
  "Display_Name",
  "Field_Type",
  "Field_Length",
  "Note"
) VALUES (
  'Person_Session',
  'SS_Attend',
  'Church',
  'SmallInt',
  0,
  'Caption of the attendance mark'
);

-- The report catalogue: one row per report window, its class and the
-- title and description the Reports tab shows.

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  100,
  'Attendance',
  'TReportAttendanceWorksheet',
  'Attendance and Dues Worksheet',
  'A report that displays a Year-To-Date Attendance and Dues record for each member.  This may be used as a worksheet to collect info or as a report that reflects history.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  105,
  'Handbooks and Awards',
  'TReportPointList',
  'Point List',
  'A list of members and their net points. This report may be useful for Store Night because it can be used by the Store Keeper as a worksheet to track the number of points spent, and then returned to the Club Secretary for data entry. '
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  110,
  'Members',
  'TReportBirthdayList',
  'Birthday List',
  'A list of members who match the selection criteria and have a birthday that falls within the date range specified.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  111,
  'Attendance',
  'TReportAttendance',
  'Attendance Report',
  'A report that includes a Year-to-Date Chart of Total Club Attendance followed by a detailed breakdown of the attendance counts for each individual club for each week.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  112,
  'Handbooks and Awards',
  'TReportCurrentHandbookStatus',
  'Current Handbook Status',
  'The Summary report provides a list of members and their current handbook status including a projected completion date and the corresponding book award(s) to help you plan your next supply order.  The Detail report type may be used as a worksheet for tracking completed sections.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  113,
  'Handbooks and Awards',
  'TReportCompletedHandbooks',
  'Completed Handbooks',
  'A list of members and the handbooks they have completed within the Club Year or Date Range specified. Also includes a list of corresponding Award(s) and the date the awards were received.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  115,
  'Handbooks and Awards',
  'TReportAwardList',
  'Award List',
  'A listing of Members that have earned awards according to the selection criteria entered below.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  116,
  'Handbooks and Awards',
  'TReportAchievement',
  'Achievement Report',
  'A list of members and the number of handbook sections they have completed along with the total points earned within the date range specified.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  120,
  'Handbooks and Awards',
  'TReportCitationAwardProgress',
  'Citation Award Progress',
  'A report that displays all completed books for the selected member(s) along with details applicable to the Citation Award requirements.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  130,
  'Attendance',
  'TReportCheckInProgressRptWksheet',
  'Check-in and Progress Report Worksheet',
  'A worksheet for recording attendance details and completed sections.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  135,
  'Households',
  'TReportHouseholdIDList',
  'Household ID List',
  'A report that displays each Household Name and user-assigned External ID. Also included is a list of associated members and their External IDs. This report is useful if you have a formal check-in/check-out policy and are using this as a sign-out sheet.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  140,
  'Members',
  'TReportClubberList',
  'Clubber List - Contact Information',
  'A list of clubbers and their detailed contact information. This report may also be useful for contacting visitors from a specific club date while their Status is still "Visitor".'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  145,
  'Members',
  'TReportVisitorList',
  'Visitor Report',
  'A list of visitors including their name, date visited and the name of the members who brought them.   (Note: The Clubber List - Contact Information report contains a "Visitor follow-up option" and is well suited for that task.)'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  150,
  'Households',
  'TReportHouseholdList',
  'Household List',
  'A listing of all Households and the members within.  Output includes names and contact information. The external IDs are optional.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  155,
  'Finances',
  'TReportHouseholdAccountStatement',
  'Household Account Statement',
  'A report showing a summary of household Fees and Payments presented in a letter format, suitable for use as an invoice.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  158,
  'Finances',
  'TReportReceipts',
  'Receipts Report',
  'A listing of Payments grouped by Date Received and Type. The Report Summary shows how much was applied to Dues-related Fees versus all other Fees. Totals for Offerings/Donations are also included.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  160,
  'Members',
  'TReportLeaderList',
  'Leader List - Contact Information',
  'This report will print a list of leaders and their contact information.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  161,
  'Members',
  'TReportMedicalList',
  'Medical List',
  'A listing of Members with one or more medical concerns. The report includes name, contact, allergies, medical notes, doctor and dentist information.  '
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  165,
  'Leaders',
  'TReportLeaderServiceHistory',
  'Leader Service History',
  'This report will print a list of leaders and their history of service (based on the Service History records).'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  167,
  'Leaders',
  'TReportLeaderTrainingHistory',
  'Leader Training History',
  'This report will print a list of leaders and their history of training and qualifications.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  170,
  'Labels and Tags',
  'TReportNameTags',
  'Name Tags',
  'Name tags/badge inserts will be printed according to specifications selected. Tip: The Code field is useful when you need a subtle way to identify clubbers with food allergies, special needs or if there are security concerns.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  180,
  'Labels and Tags',
  'TReportMailingLabels',
  'Mailing Labels',
  'Mailing labels for households or members on sheets of 30 labels of 1 x 2 5/8 inches (3 across, 10 down).'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  190,
  'Members',
  'TReportMemberListWithPhotos',
  'Member List with Photos',
  'A list of members including their photo, name, address, primary phone, (and up to three additional phones), club and team name. Age, dob, grade, and parent names are also included for clubbers.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  195,
  'Members',
  'TReportMemberProfile',
  'Member Profile',
  'A report that includes some member details and contact information followed by a list of all assigned books and awards earned.  You may also optionally include attendance data and a detailed handbook status page for each "current" book. One use of this report would be to share information when a clubber transfers to a different church.'
);

INSERT INTO "Report" (
  "ReportID",
  "ReportGroup",
  "UnitName",
  "Title",
  "Description"
) VALUES (
  200,
  'Registration',
  'TReportRegistrationForm',
  'Registration Form',
  'A report to create blank or pre-filled forms for registering Clubbers and/or Leaders for a new club year.'
);

-- The account statement's opening paragraph, edited in the administration
-- window's Fees and Dues page.

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  155,
  'Account_Stmt_Text',
  'Thank you for being part of our club family. Below is a summary of the fees charged to your household, the payments we have received on each, and the balance that remains. Please review it and let us know of anything that does not match your records. Payments may be made at any club meeting or to the club office.'
);

-- The registration form's texts, edited in the administration window.

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Instructions_Blank_Clubber',
  'Please fill in one form per household. Print clearly and list every child you are registering. Return the form with your registration fee.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Instructions_Prefilled_Clubber',
  'Please check the information we have on file, correct anything that has changed and fill in what is missing. Return the form with your registration fee.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Instructions_Blank_Leader',
  'Thank you for your interest in serving. Please fill in this form and return it to the club director.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Instructions_Prefilled_Leader',
  'Please check the information we have on file, correct anything that has changed and return the form to the club director.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Reg_Medical_Alternate_Text',
  'Please list any allergies, medications or special needs of each child, with the name and phone number of the child''s doctor.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'BackgroundCheck_Text',
  'Leaders who work with children agree to a background check before they serve.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Terms_Conditions_Text',
  '{\rtf1 I give permission for my child to take part in club activities.\par In an emergency I authorise the club leaders to seek medical treatment for my child.\par Photos taken at club may be used in church publications.}'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'OfficeUse_Text',
  '{\rtf1 For office use:\par Fees received ______  Date ______\par Entered by ______}'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'InterestedIn_Text_Ldr',
  'I am interested in serving as: Director, Secretary, Leader, Helper, Games, Music, Snacks.'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'Terms_Conditions_Text_Ldr',
  '{\rtf1 I agree to follow the club''s guidelines for working with children.\par I agree to a background check.}'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  200,
  'OfficeUse_Text_Ldr',
  '{\rtf1 For office use:\par Background check ______  Date ______\par Entered by ______}'
);

-- The check-in and progress worksheet's columns, chosen in its column
-- chooser, and the note printed on each of its sheets.

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  1,
  'Grade',
  TRUE,
  'Grade'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  2,
  'Team_Name',
  TRUE,
  'Team Name'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  3,
  'Team_Color',
  TRUE,
  'Team Color'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  4,
  'Attend',
  TRUE,
  'Attend Club'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  5,
  'SS_Attend',
  TRUE,
  'Attend Church'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  6,
  'Dues_Pd',
  TRUE,
  'Dues Pd in Full'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  7,
  'Offering',
  FALSE,
  'Offering Amt'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  8,
  'Uniform',
  TRUE,
  'In Uniform'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  9,
  'Bible',
  TRUE,
  'Has Bible'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  10,
  'Handbook',
  TRUE,
  'Has Book'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  11,
  'Bonus',
  TRUE,
  'Earned Bonus'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  12,
  'Custom_Chkbox1',
  TRUE,
  'Custom 1'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  13,
  'Custom_Chkbox2',
  TRUE,
  'Custom 2'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  14,
  'Visitors',
  TRUE,
  'Visitors'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  15,
  'Other_Points',
  FALSE,
  'Other Points'
);

INSERT INTO "Report_Column" (
  "ReportID",
  "SortOrder",
  "FieldName",
  "IsVisible",
  "DisplayName"
) VALUES (
  130,
  16,
  'vPoints',
  TRUE,
  'Current Points'
);

INSERT INTO "Report_Text" (
  "ReportID",
  "Text_Name",
  "Text_Value"
) VALUES (
  130,
  'Last_Report_Message',
  'Remember to record each visitor''s name and the name of the clubber who brought them.'
);

INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('A', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('B', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('C', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('D', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('E', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('F', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('G', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('H', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('I', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('J', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('K', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('L', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('M', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('N', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('O', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('P', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('Q', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('R', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('S', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('T', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('U', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('V', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('W', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('X', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('Y', FALSE, NULL, NULL, 0);
INSERT INTO "Household_Checkout" ("Letter", "IsSelected", "Checkout_Key", "Checked_Out", "Hh_Count") VALUES ('Z', FALSE, NULL, NULL, 0);

-- The saved field mapping of the data import: one row per field the
-- import fills, in the order the run walks them, with no source column.

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'First_Name',
  'Text',
  60,
  'The member''s first name. Required: rows without one are not imported; with Last_Name and Birth_Date it matches members already in the database.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Last_Name',
  'Text',
  60,
  'The member''s last name. Required: with First_Name and Birth_Date it matches members already in the database; it also names a new household.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Birth_Date',
  'Date',
  0,
  'The member''s birth date. Required: with First_Name and Last_Name it matches members already in the database. A member without one is created again at each import.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Preferred_Name',
  'Text',
  60,
  'The name the member goes by. When empty, the nickname or else the first name is used.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Nickname',
  'Text',
  60,
  'The member''s nickname. Used as the preferred name when no Preferred_Name is given.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Title',
  'Text',
  60,
  'The member''s title, such as Mr, Mrs or Miss. When empty, Mr is set for a male and Miss for a female.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Suffix',
  'Text',
  60,
  'The suffix of the member''s name, such as Jr or III.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Gender',
  'Text',
  60,
  'The member''s gender: M, Male, F or Female (any case). Anything else leaves the gender empty.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Member_Type',
  'Text',
  60,
  'Leader, or else a clubber: a value other than Leader (an empty one included) imports the member as a clubber.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Status',
  'Text',
  60,
  'The member''s status: Active, Archived, Graduated, Inactive, Prospect or Visitor. An empty or unknown value is set by the scenario options.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Grade',
  'Text',
  60,
  'The member''s grade: a grade of the Grade table. An empty or unknown grade is worked out from the birth date.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Club_Name',
  'Text',
  60,
  'The member''s club: a club of the current club year. An empty or unknown club is taken from the club assignments of grade and gender.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Team_Color',
  'Text',
  60,
  'The member''s team colour in the club of the current club year.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Team_Name',
  'Text',
  60,
  'The member''s team name in the club of the current club year; a new name is added to the club''s team names.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Registration_Date',
  'Date',
  0,
  'The date the member registered. The scenario options decide whether it makes the registration current.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'School_Name',
  'Text',
  60,
  'The name of the member''s school; new names are added to the school list.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Code',
  'Text',
  60,
  'The member''s code.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'External_ID_Person',
  'Text',
  60,
  'The member''s ID in another system, such as an online registration site.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Bible_Translation',
  'Text',
  60,
  'The member''s Bible translation: ESV, KJV, NIV, NKJV or Spanish. Anything else gives the default translation.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Allergies',
  'Text',
  60,
  'The member''s allergies. Words such as Allergies or Allergic to are removed.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Medical_Information',
  'Text',
  300,
  'Medical information about the member. A new text is added to what the member already has, with the date.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Insurance_Company',
  'Text',
  60,
  'The member''s insurance company.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Policy_Number',
  'Text',
  60,
  'The member''s insurance policy number, added after the insurance company.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Last_Td_Shot',
  'Date',
  0,
  'The date of the member''s last tetanus shot.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Doctor_Name',
  'Text',
  60,
  'The name of the member''s doctor.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Doctor_Phone',
  'Text',
  60,
  'The phone number of the member''s doctor, added after the doctor''s name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Baptism_Date',
  'Date',
  0,
  'The date the member was baptised.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'ReBirth_Date',
  'Date',
  0,
  'The date the member was saved.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Notes',
  'Text',
  500,
  'A note on the member. Any source column without a field of its own can be mapped here; its value is then preceded by its column name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Notes_2',
  'Text',
  500,
  'A second note on the member. Any source column without a field of its own can be mapped here; its value is then preceded by its column name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Notes_3',
  'Text',
  500,
  'A third note on the member. Any source column without a field of its own can be mapped here; its value is then preceded by its column name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Notes_4',
  'Text',
  500,
  'A fourth note on the member. Any source column without a field of its own can be mapped here; its value is then preceded by its column name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Address_Line1',
  'Text',
  60,
  'The household''s street address. Keep it the same for every member of a household: members with the same address and postal code are put in one household.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'City',
  'Text',
  60,
  'The household''s city. When empty, it is taken from the postal code.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'State',
  'Text',
  60,
  'The household''s state. When not mapped, the church''s state is used.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Postal_Code',
  'Text',
  60,
  'The household''s postal code. Keep it the same for every member of a household.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Church_Name',
  'Text',
  60,
  'The household''s church; new names are added to the church list.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Non_Parent_Pickup',
  'Text',
  60,
  'Who other than the parents may pick the member up.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'External_ID_Household',
  'Text',
  60,
  'The household''s ID in another system, such as an online registration site.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Names',
  'Text',
  60,
  'The names of the first parent, such as John Smith. When empty, they are made of Parent1_First_Name and Parent1_Last_Name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_First_Name',
  'Text',
  60,
  'The first parent''s first name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Last_Name',
  'Text',
  60,
  'The first parent''s last name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Names',
  'Text',
  60,
  'The names of the second parent, such as Jane Smith. When empty, they are made of Parent2_First_Name and Parent2_Last_Name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_First_Name',
  'Text',
  60,
  'The second parent''s first name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Last_Name',
  'Text',
  60,
  'The second parent''s last name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Home_Phone',
  'Text',
  60,
  'The household''s home phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Cell_Phone',
  'Text',
  60,
  'The member''s cell phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Email_Address',
  'Text',
  60,
  'The member''s e-mail address.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Email_Address',
  'Text',
  60,
  'The first parent''s e-mail address.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Email_Address',
  'Text',
  60,
  'The second parent''s e-mail address.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Cell_Phone',
  'Text',
  60,
  'The first parent''s cell phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Cell_Phone',
  'Text',
  60,
  'The second parent''s cell phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Home_Phone',
  'Text',
  60,
  'The first parent''s home phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Home_Phone',
  'Text',
  60,
  'The second parent''s home phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Work_Phone',
  'Text',
  60,
  'The first parent''s work phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Work_Phone',
  'Text',
  60,
  'The second parent''s work phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent1_Relationship',
  'Text',
  60,
  'How the first parent is related to the member, such as Mother or Father.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Parent2_Relationship',
  'Text',
  60,
  'How the second parent is related to the member, such as Mother or Father.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact1_Name',
  'Text',
  60,
  'The first Emergency Contact: whole name. When empty, it is made of the first and last name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact1_FName',
  'Text',
  60,
  'The first Emergency Contact: first name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact1_LName',
  'Text',
  60,
  'The first Emergency Contact: last name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact1_Phone',
  'Text',
  60,
  'The first Emergency Contact: phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact1_Relationship',
  'Text',
  60,
  'The first Emergency Contact: how the contact is related to the member.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact2_Name',
  'Text',
  60,
  'The second Emergency Contact: whole name. When empty, it is made of the first and last name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact2_FName',
  'Text',
  60,
  'The second Emergency Contact: first name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact2_LName',
  'Text',
  60,
  'The second Emergency Contact: last name.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact2_Phone',
  'Text',
  60,
  'The second Emergency Contact: phone number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'EmergencyContact2_Relationship',
  'Text',
  60,
  'The second Emergency Contact: how the contact is related to the member.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Payment_Amount',
  'Money',
  0,
  'An amount paid. An amount of 0.01 or more creates an unapplied payment of the household, to be applied in the household ledger.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Payment_Date',
  'Date',
  0,
  'The date the payment was received. When empty, the registration date is used.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Payment_Type',
  'Text',
  60,
  'The type of payment: Cash, Check, Credit Card, Debit Card, Money Order, Online or Other. Anything else is stored as <unknown>.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Payment_Reference',
  'Text',
  60,
  'The payment''s reference, such as a check number.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Payment_Payor',
  'Text',
  60,
  'Who paid. When empty, the first parent''s names are used.',
  NULL
);

INSERT INTO "Import_Mapping" (
  "KSdb_Field_Name",
  "Data_Type",
  "Field_Size",
  "Note",
  "Source_Field_Name"
) VALUES (
  'Payment_Note',
  'Text',
  60,
  'A note on the payment.',
  NULL
);
