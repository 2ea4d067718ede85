-- The tables of the Keystead database: columns, types, keys and the indexes
-- that code selects by name.  The starting DATA folder, the tests and the
-- benchmarks are built from this script; every statement may run again
-- over tables it made and then changes nothing.
--
-- Settled here where the table descriptions leave a point open:
-- - 88 tables, each with the default locale (code 0: byte order with the
--   fixed case table), so no index needs rebuilding when the collation
--   library changes.  A table has a BLOB file exactly when it has a MEMO or
--   GRAPHIC column.
-- - A VARCHAR without a stated size is 60 characters; folders and paths
--   are 250.
-- - Each simple lookup table is keyed, without regard to case, by its value
--   column, so a value cannot be listed twice.  One-row tables and the
--   staging and log tables without a natural key keep the engine's default
--   index.
-- - Every Person_ID, Household_ID and Session_Date that queries filter by
--   is the first field of a key or index.
CREATE TABLE IF NOT EXISTS "Person" (
  "Person_ID" AUTOINC,
  "Household_ID" INTEGER,
  "Title" VARCHAR(10),
  "First_Name" VARCHAR(25) NOT NULL,
  "Middle_Name" VARCHAR(25),
  "Last_Name" VARCHAR(25) NOT NULL,
  "Suffix" VARCHAR(10),
  "Nickname" VARCHAR(25),
  "Preferred_Name" VARCHAR(25),
  "Pronunciation" VARCHAR(40),
  "Filing_Name" VARCHAR(40),
  "Mailing_Name" VARCHAR(40),
  "Greeting" VARCHAR(40),
  "Gender" VARCHAR(6),
  "Member_Type" VARCHAR(10) NOT NULL,
  "Status" VARCHAR(10),
  "Date_Joined" DATE,
  "Birth_Date" DATE,
  "BDate_Hidden" DATE,
  "Grade" VARCHAR(3),
  "School_Name" VARCHAR(40),
  "Christian" VARCHAR(3),
  "ReBirth_Date" DATE,
  "Baptism_Date" DATE,
  "Primary_Language" VARCHAR(20),
  "Second_Language" VARCHAR(20),
  "Special_Needs" VARCHAR(3),
  "Allergies" VARCHAR(40),
  "MedList_Print" VARCHAR(3),
  "Medical_Information" VARCHAR(300),
  "Doctor_Name_Phone" VARCHAR(40),
  "Dentist_Name_Phone" VARCHAR(40),
  "Insurance_Info" VARCHAR(40),
  "Last_Td_Shot" DATE,
  "Notes" VARCHAR(500),
  "Activity_Permission" VARCHAR(3),
  "Photo_Permission" VARCHAR(3),
  "Travel_Permission" VARCHAR(3),
  "Other_Permission" VARCHAR(3),
  "Other_Permission_Type" VARCHAR(20),
  "Medical_Release" VARCHAR(3),
  "Registration_Current" VARCHAR(3),
  "Registration_Date" DATE,
  "Flag" VARCHAR(10),
  "Code" VARCHAR(5),
  "External_ID" VARCHAR(10),
  "Translation" VARCHAR(10),
  "Leader_ID" INTEGER,
  "Leader_Name" VARCHAR(40),
  "LIT" VARCHAR(3),
  "Has_Uniform" VARCHAR(3),
  "Uniform_Description" VARCHAR(50),
  "Hobbies" VARCHAR(50),
  "Training_Completed" VARCHAR(3),
  "Approved" VARCHAR(3),
  "Yrs_of_Service" INTEGER,
  "Service_Pin_Yrs" INTEGER,
  "Primary_Book" VARCHAR(30),
  "Primary_Book_ID" INTEGER,
  "Photos" SMALLINT,
  "Last_Attend" DATE,
  "IsCheckedOut" BOOLEAN,
  "Checkout_Key" INTEGER,
  "LockChanged" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Person_ID")
);
CREATE INDEX IF NOT EXISTS "Filing_Name_ndx" ON "Person" ("Filing_Name");
CREATE INDEX IF NOT EXISTS "Household_ID_ndx" ON "Person" ("Household_ID");

CREATE TABLE IF NOT EXISTS "Household" (
  "Household_ID" AUTOINC,
  "Filing_Name" VARCHAR(50),
  "Mailing_Name" VARCHAR(50),
  "Parent_Name" VARCHAR(50),
  "Address_Line1" VARCHAR(50),
  "City" VARCHAR(30),
  "State" VARCHAR(30),
  "Postal_Code" VARCHAR(30),
  "Country" VARCHAR(30),
  "Church_Name" VARCHAR(40),
  "External_ID" VARCHAR(10),
  "Non_Parent_Pickup" VARCHAR(70),
  "Driving_Directions" VARCHAR(250),
  "Notes" MEMO,
  "Status" VARCHAR(10),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Household_ID")
);
CREATE INDEX IF NOT EXISTS "Filing_Name_ID_ndx" ON "Household" ("Filing_Name", "Household_ID");

CREATE TABLE IF NOT EXISTS "Communication" (
  "Communication_ID" AUTOINC,
  "Household_ID" INTEGER,
  "Person_ID" INTEGER,
  "Category" VARCHAR(10),
  "Type" VARCHAR(15),
  "Display_As" VARCHAR(50),
  "Contact_Person" VARCHAR(40),
  "Contact_Relationship" VARCHAR(60),
  "Carrier" VARCHAR(20),
  "OkToText" BOOLEAN,
  "IsPrimary" BOOLEAN,
  "IsPrivate" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Communication_ID")
);
CREATE INDEX IF NOT EXISTS "HouseholdID_Type_ndx" ON "Communication" ("Household_ID", "Type");
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Communication" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Role" (
  "Role_ID" AUTOINC,
  "Person_ID" INTEGER,
  "Club_Year" VARCHAR(10),
  "Club_Name" VARCHAR(20),
  "Role_Name" VARCHAR(30),
  "Team_Name" VARCHAR(20),
  "Team_Color" VARCHAR(10),
  "IsPrimary" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Role_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Role" ("Person_ID");
CREATE INDEX IF NOT EXISTS "PersonID_ClubYear_ndx" ON "Role" ("Person_ID", "Club_Year");

CREATE TABLE IF NOT EXISTS "Visitor" (
  "Visitor_ID" AUTOINC,
  "Person_ID" INTEGER NOT NULL,
  "Visitor_Name" VARCHAR(40),
  "Brought_By_ID" INTEGER,
  "Brought_By_Name" VARCHAR(40),
  "Date_Visited" DATE,
  "Club_Visited" VARCHAR(20),
  "Club_Year" VARCHAR(10),
  "Session_ID" INTEGER,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Visitor_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Visitor" ("Person_ID");
CREATE INDEX IF NOT EXISTS "Brought_By_ID_ndx" ON "Visitor" ("Brought_By_ID");

CREATE TABLE IF NOT EXISTS "Photo" (
  "Photo_ID" AUTOINC,
  "Person_ID" INTEGER,
  "Image" GRAPHIC,
  "Photo_Date" DATE,
  "Club_Year" VARCHAR(10),
  "Description" VARCHAR(60),
  "IsPrimary" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Photo_ID")
);
CREATE INDEX IF NOT EXISTS "PersonID_IsPrimaryDESC_PhotoDate_ndx" ON "Photo" ("Person_ID", "IsPrimary" DESC, "Photo_Date");
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Photo" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Default_CSZ" (
  "Postal_Code" VARCHAR(60),
  "City" VARCHAR(60),
  "State" VARCHAR(60),
  -- One row per postal code: a lookup by code finds one city and state.
  NOCASE PRIMARY KEY ("Postal_Code")
);

CREATE TABLE IF NOT EXISTS "Award" (
  "Award_ID" AUTOINC,
  "Person_ID" INTEGER NOT NULL,
  "Item_Number" VARCHAR(10),
  "Award_Name" VARCHAR(45) NOT NULL,
  "Award_Source" VARCHAR(20),
  "Award_Info" VARCHAR(25),
  "Book_ID" INTEGER,
  "Section_ID" INTEGER,
  "Event_ID" INTEGER,
  "Service_ID" INTEGER,
  "Donation_ID" INTEGER,
  "Club_Year" VARCHAR(10),
  "Date_Earned" DATE,
  "Award_Received" VARCHAR(3),
  "Date_Received" DATE,
  "AdjustInventory" BOOLEAN,
  "Note" VARCHAR(55),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Award_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Award" ("Person_ID");
CREATE INDEX IF NOT EXISTS "PersonID_ItemNumber_ndx" ON "Award" ("Person_ID", "Item_Number");
CREATE INDEX IF NOT EXISTS "Donation_ID_ndx" ON "Award" ("Donation_ID");

CREATE TABLE IF NOT EXISTS "Contact" (
  "Contact_ID" AUTOINC,
  "Person_ID" INTEGER,
  "Contact_By_ID" INTEGER,
  "Contact_Date" DATE,
  "Contact_Type" VARCHAR(60),
  "Contact_Purpose" VARCHAR(60),
  "Code" VARCHAR(60),
  "Club_Year" VARCHAR(10),
  "Note" VARCHAR(100),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Contact_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Contact" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Event" (
  "Event_ID" AUTOINC,
  "Person_ID" INTEGER NOT NULL,
  "Event_Name" VARCHAR(40) NOT NULL,
  "Event_Date" DATE,
  "Location" VARCHAR(40),
  "Club_Year" VARCHAR(10),
  "Note" VARCHAR(50),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Event_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Event" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Leader_Service" (
  "Leader_Service_ID" AUTOINC,
  "Person_ID" INTEGER,
  "Club_Year" VARCHAR(10),
  "Club_Name" VARCHAR(30),
  "Church_Name" VARCHAR(60),
  "Leadership_Role" VARCHAR(30),
  "From_Date" DATE,
  "To_Date" DATE,
  "Yr_Count" INTEGER,
  "Service_Pin" SMALLINT,
  "Note" VARCHAR(60),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Leader_Service_ID")
);
CREATE INDEX IF NOT EXISTS "PersonID_ClubYear_ndx" ON "Leader_Service" ("Person_ID", "Club_Year");

CREATE TABLE IF NOT EXISTS "Leader_Training" (
  "Leader_Training_ID" AUTOINC,
  "Person_ID" INTEGER,
  "Description" VARCHAR(60),
  "Required" VARCHAR(3),
  "Completed" VARCHAR(3),
  "Date_Completed" DATE,
  "Club_Year" VARCHAR(10),
  "Note" VARCHAR(60),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Leader_Training_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Leader_Training" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Gen_Club_Year" (
  "Club_Year" VARCHAR(10),
  "Logical_Order" INTEGER,
  "Meeting_Interval" INTEGER,
  PRIMARY KEY ("Club_Year")
);
CREATE INDEX IF NOT EXISTS "Logical_Order_ndx" ON "Gen_Club_Year" ("Logical_Order");

CREATE TABLE IF NOT EXISTS "Gen_Base_Club" (
  "Base_Club" VARCHAR(60),
  "Logical_Order" INTEGER,
  "Club_Status" VARCHAR(60),
  "Logo" GRAPHIC,
  PRIMARY KEY ("Base_Club")
);

CREATE TABLE IF NOT EXISTS "Gen_Club_Name" (
  "Club_Year" VARCHAR(10),
  "Club_Name" VARCHAR(20),
  "Base_Club" VARCHAR(60),
  "Logical_Order" INTEGER,
  "Club_Status" VARCHAR(60),
  "Starting_Date" DATE,
  "Ending_Date" DATE,
  "Meeting_Day" VARCHAR(60),
  "Session_Count" INTEGER,
  "Location" VARCHAR(60),
  "Logo" GRAPHIC,
  "Dues_Amt" MONEY,
  "Dues_Amt_Annual" MONEY,
  "Attendance_Pts" INTEGER,
  "SS_Attend_Pts" INTEGER,
  "Uniform_Pts" INTEGER,
  "Bible_Pts" INTEGER,
  "Handbook_Pts" INTEGER,
  "Dues_Pd_Pts" INTEGER,
  "Visitor_Pts" INTEGER,
  "Bonus_Pts" INTEGER,
  "Custom_Chkbox1_Pts" INTEGER,
  "Custom_Chkbox2_Pts" INTEGER,
  "Offering_Pts" INTEGER,
  "Game_1st" INTEGER,
  "Game_2nd" INTEGER,
  "Game_3rd" INTEGER,
  "Game_4th" INTEGER,
  "Checkout_Key" INTEGER,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Club_Name", "Club_Year")
);
CREATE INDEX IF NOT EXISTS "Logical_Order_ndx" ON "Gen_Club_Name" ("Logical_Order");

CREATE TABLE IF NOT EXISTS "Gen_Club_Team_Name" (
  "Club_Year" VARCHAR(10),
  "Club_Name" VARCHAR(20),
  "Team_Name" VARCHAR(20),
  "Location" VARCHAR(60),
  PRIMARY KEY ("Club_Name", "Club_Year", "Team_Name")
);

CREATE TABLE IF NOT EXISTS "Gen_Club_Assignment" (
  "Club_Year" VARCHAR(10),
  "Grade_Sequence" INTEGER,
  "Grade" VARCHAR(3),
  "Gender" VARCHAR(6),
  "Club_Name" VARCHAR(20),
  "Meeting_Day" VARCHAR(60),
  "Entrance_Book_ID" INTEGER,
  PRIMARY KEY ("Club_Year", "Grade", "Gender", "Club_Name")
);
CREATE INDEX IF NOT EXISTS "ClubYear_GradeSeq_Grade" ON "Gen_Club_Assignment" ("Club_Year", "Grade_Sequence", "Grade");

CREATE TABLE IF NOT EXISTS "Gen_Grade_Assignment" (
  "Age" INTEGER,
  "Grade" VARCHAR(3),
  PRIMARY KEY ("Age")
);

CREATE TABLE IF NOT EXISTS "Club_Date_Exclude" (
  "Excluded_Date" DATE,
  -- A date is excluded once; a second row for it is a key violation.
  PRIMARY KEY ("Excluded_Date")
);

CREATE TABLE IF NOT EXISTS "Club_Session" (
  "Session_ID" AUTOINC,
  "Club_Year" VARCHAR(10),
  "Club_Name" VARCHAR(20),
  "Session_Date" DATE,
  "Week_Number" SMALLINT,
  "Quarter" VARCHAR(60),
  "Meeting_Day" VARCHAR(60),
  "IsClubDate" BOOLEAN,
  "Theme" VARCHAR(60),
  "Offering_Fund" VARCHAR(60),
  "Note" VARCHAR(60),
  "Responsibilities" VARCHAR(60),
  "Clubbers" SMALLINT,
  "Leaders" SMALLINT,
  "Visitors" SMALLINT,
  "Sections" SMALLINT,
  "Clubber_Ratio" VARCHAR(60),
  "NeedsToBeUpdated" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Session_ID")
);
CREATE INDEX IF NOT EXISTS "Session_Date_ndx" ON "Club_Session" ("Session_Date");

CREATE TABLE IF NOT EXISTS "Person_Session" (
  "Person_ID" INTEGER NOT NULL,
  "Session_ID" INTEGER NOT NULL,
  "Club_Year" VARCHAR(10),
  "Session_Date" DATE,
  "Week_Number" SMALLINT,
  "Club_Name" VARCHAR(20),
  "Team_Name" VARCHAR(20),
  "Team_Color" VARCHAR(10),
  "Member_Type" VARCHAR(10),
  "Person_Status" VARCHAR(10) NOT NULL,
  "Attend" SMALLINT,
  "Attend_Excused" SMALLINT,
  "SS_Attend" SMALLINT,
  "SS_Attend_Excused" SMALLINT,
  "Uniform" SMALLINT,
  "Bible" SMALLINT,
  "Handbook" SMALLINT,
  "Dues_Pd" SMALLINT,
  "Visitors" SMALLINT,
  "Visitors_Num" SMALLINT,
  "Bonus" SMALLINT,
  "Custom_Chkbox1" SMALLINT,
  "Custom_Chkbox2" SMALLINT,
  "Other_Points" SMALLINT,
  "Game_Points" SMALLINT,
  "Req_Section_Num" SMALLINT,
  "Req_Section_Points" SMALLINT,
  "Extra_Section_Num" SMALLINT,
  "Extra_Section_Points" SMALLINT,
  "Sections" INTEGER,
  "Points" SMALLINT,
  "Points_Spent" SMALLINT,
  "Dues_Pd_Amt" MONEY,
  "Payment_ID" INTEGER,
  "Offering" MONEY,
  "Fund_ID" SMALLINT,
  "Note" VARCHAR(50),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Person_ID", "Session_Date")
);
CREATE INDEX IF NOT EXISTS "SessionDate_ClubName_ndx" ON "Person_Session" ("Session_Date", "Club_Name");
CREATE INDEX IF NOT EXISTS "Payment_ID_ndx" ON "Person_Session" ("Payment_ID");

CREATE TABLE IF NOT EXISTS "Custom_Field" (
  "Table_Name" VARCHAR(60),
  "Field_Name" VARCHAR(60),
  "Display_Name" VARCHAR(60),
  "Field_Type" VARCHAR(60),
  "Field_Length" INTEGER,
  "Note" VARCHAR(60)
);

CREATE TABLE IF NOT EXISTS "Kiosk" (
  "User_ID" INTEGER,
  "Reset_Interval" SMALLINT,
  "AllowPrinting" BOOLEAN,
  "Default_Label_Count" SMALLINT,
  "Instructions" MEMO,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("User_ID")
);

CREATE TABLE IF NOT EXISTS "Gen_Book" (
  "Book_ID" INTEGER,
  "Book_Name" VARCHAR(30) NOT NULL,
  "Base_Club" VARCHAR(20),
  "Book_Order" SMALLINT,
  "ClubOrder_BookOrder" INTEGER NOT NULL,
  "Used_By_Grades" VARCHAR(10),
  "Required" VARCHAR(3),
  "Req_Section_Count" SMALLINT,
  "Verse_Count" INTEGER,
  "IsEntranceBooklet" BOOLEAN,
  "IsBibleReading" BOOLEAN,
  "CountsInAccumAward" BOOLEAN,
  "Default_Award_Set" VARCHAR(15),
  "Note" VARCHAR(50),
  "IsSelected" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Book_ID")
);
CREATE INDEX IF NOT EXISTS "ClubOrder_BookOrder" ON "Gen_Book" ("ClubOrder_BookOrder");

CREATE TABLE IF NOT EXISTS "Gen_Book_Club" (
  "Base_Club" VARCHAR(60),
  "Book_ID" INTEGER,
  PRIMARY KEY ("Base_Club", "Book_ID")
);

CREATE TABLE IF NOT EXISTS "Gen_Book_Translation" (
  "Book_ID" INTEGER,
  "Translation" VARCHAR(60),
  "Item_Number" VARCHAR(10),
  "In_Use" BOOLEAN,
  "Note" VARCHAR(60),
  PRIMARY KEY ("Book_ID", "Translation")
);

CREATE TABLE IF NOT EXISTS "Gen_Section" (
  "Section_ID" INTEGER,
  "Book_ID" INTEGER,
  "Unit_Order" INTEGER,
  "Unit_Name" VARCHAR(60),
  "Section_Order" INTEGER,
  "Section_Num" VARCHAR(60),
  "Section_Name" VARCHAR(35),
  "Group_Name" VARCHAR(35),
  "Required" VARCHAR(3),
  "Section_Points" INTEGER,
  "Counts_In_Accum_Award" BOOLEAN,
  "Award_1" VARCHAR(60),
  "Award_1_Item_Number" VARCHAR(10),
  "Award_2" VARCHAR(60),
  "Award_2_Item_Number" VARCHAR(10),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Section_ID")
);
CREATE INDEX IF NOT EXISTS "BookIDUnitOrderSectionOrder" ON "Gen_Section" ("Book_ID", "Unit_Order", "Section_Order");

CREATE TABLE IF NOT EXISTS "Gen_Section_Group" (
  "Group_Name" VARCHAR(35),
  PRIMARY KEY ("Group_Name")
);

CREATE TABLE IF NOT EXISTS "Book" (
  "Person_ID" INTEGER NOT NULL,
  "Book_ID" INTEGER NOT NULL,
  "Book_Name" VARCHAR(35) NOT NULL,
  "Book_Order" SMALLINT,
  "ClubOrder_BookOrder" INTEGER,
  "Item_Number" VARCHAR(10),
  "Required" VARCHAR(3),
  "IsEntranceBooklet" BOOLEAN,
  "Award_Set" VARCHAR(15),
  "IsPrimary" BOOLEAN,
  "IsCurrent" BOOLEAN,
  "Completed" VARCHAR(3),
  "Completed_Date" DATE,
  "Percent_Complete" SMALLINT,
  "AdjustInventory" BOOLEAN,
  "Person_Status" VARCHAR(10) NOT NULL,
  "Notes" MEMO,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Person_ID", "Book_ID")
);
CREATE INDEX IF NOT EXISTS "PersonID_ClubOrderBookOrder" ON "Book" ("Person_ID", "ClubOrder_BookOrder");

CREATE TABLE IF NOT EXISTS "Section" (
  "Person_ID" INTEGER NOT NULL,
  "Book_ID" INTEGER NOT NULL,
  "Section_ID" AUTOINC,
  "Unit_Order" SMALLINT,
  "Section_Order" SMALLINT,
  "Section_Name" VARCHAR(35),
  "Group_Name" VARCHAR(35),
  "Required" VARCHAR(3),
  "Section_Points" SMALLINT,
  "Completed" VARCHAR(3),
  "Completed_Date" DATE,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Person_ID", "Book_ID", "Section_ID")
);

CREATE TABLE IF NOT EXISTS "Gen_Section_Group_Award" (
  "Section_Group_Award_ID" AUTOINC,
  "Book_ID" INTEGER NOT NULL,
  "Award_Set" VARCHAR(15),
  "Group_Name" VARCHAR(35) NOT NULL,
  "Item_Number" VARCHAR(10),
  "Award_Name" VARCHAR(50),
  PRIMARY KEY ("Book_ID", "Award_Set", "Group_Name", "Item_Number")
);
CREATE INDEX IF NOT EXISTS "BookID_AwardSet_GroupName_ndx" ON "Gen_Section_Group_Award" ("Book_ID", "Award_Set", "Group_Name");

CREATE TABLE IF NOT EXISTS "Fee" (
  "Fee_ID" AUTOINC,
  "Household_ID" INTEGER,
  "Person_ID" INTEGER NOT NULL,
  "Club_Year" VARCHAR(10),
  "Fee_Description" VARCHAR(55) NOT NULL,
  "Fee_Category" VARCHAR(15),
  "Expense_Category" VARCHAR(20),
  "Item_Number" VARCHAR(10),
  "Amount" MONEY,
  "Balance_Due" MONEY,
  "Due_Date" DATE,
  "Item_Received" VARCHAR(3),
  "Date_Received" DATE,
  "For_Dues" BOOLEAN,
  "Waived" BOOLEAN,
  "AdjustInventory" BOOLEAN,
  "IsSelected" BOOLEAN,
  "Note" VARCHAR(50),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Fee_ID")
);
CREATE INDEX IF NOT EXISTS "Household_ID_ndx" ON "Fee" ("Household_ID");
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Fee" ("Person_ID");
CREATE INDEX IF NOT EXISTS "PersonID_ForDues_ClubYear_ndx" ON "Fee" ("Person_ID", "For_Dues", "Club_Year");

CREATE TABLE IF NOT EXISTS "Payment" (
  "Payment_ID" AUTOINC,
  "Household_ID" INTEGER,
  "Person_ID" INTEGER,
  "Session_ID" INTEGER,
  "Club_Year" VARCHAR(10),
  "Date_Received" DATE,
  "Type" VARCHAR(12),
  "Reference" VARCHAR(10),
  "Amount" MONEY,
  "Unapplied_Amt" MONEY,
  "Payor" VARCHAR(50),
  "Note" VARCHAR(50),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Payment_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Payment" ("Person_ID");
CREATE INDEX IF NOT EXISTS "Household_ID_ndx" ON "Payment" ("Household_ID");

CREATE TABLE IF NOT EXISTS "Fee_Payment" (
  "Fee_ID" INTEGER,
  "Payment_ID" INTEGER,
  "Amount" MONEY,
  "Person_ID" INTEGER,
  "Session_ID" INTEGER,
  "Item_Number" VARCHAR(10),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Fee_ID", "Payment_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Fee_Payment" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Donation" (
  "Donation_ID" AUTOINC,
  "Person_ID" INTEGER,
  "Date_Received" DATE,
  "Amount" MONEY,
  "Fund_ID" SMALLINT,
  "Fund" VARCHAR(40),
  "Club_Year" VARCHAR(10),
  "AdoptAClub_ID" INTEGER,
  "AutoCreated" BOOLEAN,
  "Note" VARCHAR(50),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Donation_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Donation" ("Person_ID");

CREATE TABLE IF NOT EXISTS "Gen_Donation_Fund" (
  "Fund_ID" SMALLINT,
  "Fund" VARCHAR(40),
  "IsDefault" BOOLEAN,
  PRIMARY KEY ("Fund_ID")
);

CREATE TABLE IF NOT EXISTS "AdoptAClub" (
  "AdoptAClub_ID" AUTOINC,
  "Club_Name" VARCHAR(40) NOT NULL,
  "Location" VARCHAR(40),
  "Date_Adopted" DATE,
  "Status" VARCHAR(10),
  "Notes" VARCHAR(500),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("AdoptAClub_ID")
);

CREATE TABLE IF NOT EXISTS "Inventory" (
  "Inventory_ID" AUTOINC,
  "Item_Number" VARCHAR(10),
  "group_id" INTEGER,
  "group_item_order" INTEGER,
  "Description" VARCHAR(55),
  "Detailed_Description" MEMO,
  "Category" VARCHAR(60),
  "Sell_Price" MONEY,
  "Cost" MONEY,
  "Unit" VARCHAR(60),
  "Pkg_Qty" INTEGER,
  "qty_in_stock" INTEGER,
  "Order_Level" INTEGER,
  "Order_Qty" INTEGER,
  "Multipack_Available" BOOLEAN,
  "Multipack_Item_Number" VARCHAR(10),
  "Multipack_Description" VARCHAR(60),
  "Multipack_Qty" INTEGER,
  "Multipack_Cost" MONEY,
  "Multipack_Ordering" BOOLEAN,
  "Last_Ordered" DATE,
  "Last_Order_ID" INTEGER,
  "is_on_order" BOOLEAN,
  "Is_Fee" BOOLEAN,
  "Is_Award" BOOLEAN,
  "Is_Book" BOOLEAN,
  "Is_Book_Award" BOOLEAN,
  "Is_Donation_Award" BOOLEAN,
  "Is_Uniform" BOOLEAN,
  "In_Use" BOOLEAN,
  "For_Dues" BOOLEAN,
  "Dues_Club_Year" VARCHAR(10),
  "Obsolete" BOOLEAN,
  "is_missionary_only" BOOLEAN,
  "Is_Reviewed" BOOLEAN,
  "Base_Club" VARCHAR(60),
  "Expense_Category" VARCHAR(20),
  "Fee_Category" VARCHAR(15),
  "Vendor_ID" INTEGER,
  "photo_id" INTEGER,
  "Notes" MEMO,
  "Status" VARCHAR(12),
  "Internal_Use" VARCHAR(100),
  "Update_Required" BOOLEAN,
  "Superseded" VARCHAR(10),
  "Superseded_By" VARCHAR(10),
  "Superseded_Date" DATE,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Inventory_ID")
);
CREATE UNIQUE INDEX IF NOT EXISTS "Item_Number_ndx" ON "Inventory" ("Item_Number");
CREATE INDEX IF NOT EXISTS "Description_ndx" ON "Inventory" ("Description");

CREATE TABLE IF NOT EXISTS "Inventory_Photo" (
  "Item_Number" VARCHAR(10),
  "Image_JPG" GRAPHIC,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER
);
CREATE INDEX IF NOT EXISTS "Item_Number_ndx" ON "Inventory_Photo" ("Item_Number");

CREATE TABLE IF NOT EXISTS "Inventory_Adjustment" (
  "Item_Number" VARCHAR(10),
  "Quantity" INTEGER,
  "Created" TIMESTAMP,
  "Created_By" INTEGER
);

CREATE TABLE IF NOT EXISTS "Vendor" (
  "vendor_id" INTEGER,
  "vendor_name" VARCHAR(60),
  "Contact_Name" VARCHAR(60),
  "Address_Line" VARCHAR(60),
  "City" VARCHAR(60),
  "State" VARCHAR(60),
  "Postal_Code" VARCHAR(60),
  "Phone" VARCHAR(60),
  "Fax" VARCHAR(60),
  "Email" VARCHAR(60),
  "Website" VARCHAR(60),
  "Customer_Number" VARCHAR(60),
  "Address_Line2" VARCHAR(60),
  "Phone2" VARCHAR(60),
  "Note" MEMO,
  PRIMARY KEY ("vendor_id")
);

CREATE TABLE IF NOT EXISTS "Order" (
  "Order_ID" AUTOINC,
  "Order_Date" DATE,
  "Order_Status" VARCHAR(60),
  "Order_Number" VARCHAR(60),
  "Purchase_Order" VARCHAR(60),
  "Order_Method" VARCHAR(60),
  "Shipping_Method" VARCHAR(60),
  "Club_Year" VARCHAR(10),
  "Date_Submitted" DATE,
  "Customer_Number" VARCHAR(60),
  "Church_Name" VARCHAR(60),
  "Church_Address_Line" VARCHAR(60),
  "Church_City" VARCHAR(60),
  "Church_State" VARCHAR(60),
  "Church_Postal_Code" VARCHAR(60),
  "ShipTo_Name" VARCHAR(60),
  "ShipTo_Address_Line" VARCHAR(60),
  "ShipTo_City" VARCHAR(60),
  "ShipTo_State" VARCHAR(60),
  "ShipTo_Postal_Code" VARCHAR(60),
  "Use_ShipTo_Name" BOOLEAN,
  "Contact_Name" VARCHAR(60),
  "Contact_Phone" VARCHAR(60),
  "Contact_Email" VARCHAR(60),
  "Ravir_Address" VARCHAR(60),
  "Ravir_CSZ" VARCHAR(60),
  "Ravir_Email" VARCHAR(60),
  "Ravir_Fax" VARCHAR(60),
  "Ravir_Phone" VARCHAR(60),
  "Line_Items" INTEGER,
  "SubTotal" MONEY,
  "Shipping_Cost" MONEY,
  "Tax" MONEY,
  "Total" MONEY,
  "Paid" BOOLEAN,
  "Pymt_Ref" VARCHAR(60),
  "Invoice" VARCHAR(60),
  "Comments" VARCHAR(60),
  "Note" VARCHAR(60),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Order_ID")
);

CREATE TABLE IF NOT EXISTS "Item" (
  "Item_ID" AUTOINC,
  "Order_ID" INTEGER,
  "Line_Number" INTEGER,
  "Item_Number" VARCHAR(10),
  "Description" VARCHAR(60),
  "Expense_Category" VARCHAR(20),
  "Pkg_Qty" INTEGER,
  "Cost" MONEY,
  "Qty_Ordered" INTEGER,
  "Extension" MONEY,
  "Qty_Received" INTEGER,
  "Qty_Backordered" INTEGER,
  "Qty_Received_Posted" INTEGER,
  "Received" BOOLEAN,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Item_ID")
);
CREATE INDEX IF NOT EXISTS "Order_ID_ndx" ON "Item" ("Order_ID");

CREATE TABLE IF NOT EXISTS "Order_Default" (
  "Customer_Number" VARCHAR(60),
  "Registration_Number" VARCHAR(60),
  "Contact_Name" VARCHAR(60),
  "Contact_Phone" VARCHAR(60),
  "Contact_Email" VARCHAR(60),
  "ShipTo_Name" VARCHAR(60),
  "ShipTo_Address_Line" VARCHAR(60),
  "ShipTo_City" VARCHAR(60),
  "ShipTo_State" VARCHAR(60),
  "ShipTo_Postal_Code" VARCHAR(60),
  "Use_ShipTo_Name" BOOLEAN,
  "Order_Method" VARCHAR(60),
  "Shipping_Method" VARCHAR(60),
  "Ravir_Address" VARCHAR(60),
  "Ravir_CSZ" VARCHAR(60),
  "Ravir_Email" VARCHAR(60),
  "Ravir_Fax" VARCHAR(60),
  "Ravir_Phone" VARCHAR(60),
  "Ravir_Website" VARCHAR(60)
);

CREATE TABLE IF NOT EXISTS "Administration" (
  "Church_Name" VARCHAR(60),
  "Club_Name" VARCHAR(60),
  "Address_Line1" VARCHAR(60),
  "Address_Line2" VARCHAR(60),
  "City" VARCHAR(60),
  "State" VARCHAR(60),
  "Postal_Code" VARCHAR(60),
  "Country" VARCHAR(60),
  "City_State_Postal_Code" VARCHAR(60),
  "Area_Code" VARCHAR(60),
  "Phone" VARCHAR(60),
  "Email_Address" VARCHAR(60),
  "Web_Address" VARCHAR(60),
  "Pastor_Name" VARCHAR(60),
  "Commander_Name" VARCHAR(60),
  "Club_Charter_Number" VARCHAR(60),
  "Missionary_Name" VARCHAR(60),
  "Missionary_Address_Line1" VARCHAR(60),
  "Missionary_City" VARCHAR(60),
  "Missionary_State" VARCHAR(60),
  "Missionary_Postal_Code" VARCHAR(60),
  "Missionary_Office_Phone" VARCHAR(60),
  "Missionary_Home_Phone" VARCHAR(60),
  "Missionary_Cell_Phone" VARCHAR(60),
  "Missionary_Fax" VARCHAR(60),
  "Missionary_Email" VARCHAR(60),
  "Notes" MEMO,
  "Homepage_Notes" MEMO,
  "Default_Translation" VARCHAR(60),
  "OneClubSessionPerWeek" BOOLEAN,
  "Current_Club_Year" VARCHAR(10),
  "Version" VARCHAR(60),
  "IsPrimary" BOOLEAN,
  "InMaintenanceMode" BOOLEAN,
  "FirstTimeLogin" BOOLEAN,
  "DataPurged" BOOLEAN,
  "Data_Path" VARCHAR(250),
  "Backup_Path" VARCHAR(250),
  "Temp_Path" VARCHAR(250),
  "Help_Path" VARCHAR(250),
  "Report_Path" VARCHAR(250),
  "Filter_Path" VARCHAR(250),
  "Import_Path" VARCHAR(250),
  "Checkout_Path" VARCHAR(250),
  -- The picture the login window shows.
  "Login_Graphic" GRAPHIC,
  "Last_Backup" TIMESTAMP,
  "Last_Optimize" TIMESTAMP,
  "Last_CheckForUpdates" TIMESTAMP,
  "Last_Checkout" TIMESTAMP,
  "Last_Checkin" TIMESTAMP,
  "Checkout_Basis" VARCHAR(60),
  "Highest_PersonID_At_Checkout" INTEGER,
  "Highest_HHID_At_Checkout" INTEGER,
  "Highest_FeeID_At_Checkout" INTEGER,
  "Highest_PaymentID_At_Checkout" INTEGER,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  -- Added by a content update; last, where the update adds it.
  "Serial_Number" VARCHAR(50)
);

CREATE TABLE IF NOT EXISTS "Option" (
  "Derive_Greeting" VARCHAR(3),
  "Greeting_Word" VARCHAR(60),
  "Greeting_Field" VARCHAR(60),
  "Use_Title_In_Mailing_Name" VARCHAR(3),
  "Use_Default_Area_Code" VARCHAR(3),
  "Use_Church_CSZ_As_Default" VARCHAR(3),
  "Use_Church_Name_As_Default" VARCHAR(3),
  "Allow_Save_Without_Address" VARCHAR(3),
  "Show_External_ID" VARCHAR(3),
  "Show_Tip_Of_The_Day" VARCHAR(3),
  "OverwriteCityOnPostalCodeLookup" BOOLEAN,
  "SkipCityAndStateFields" BOOLEAN,
  "AutoCheckAttend" BOOLEAN,
  "SpeedCheck_Church" BOOLEAN,
  "SpeedCheck_Dues" BOOLEAN,
  "SpeedCheck_Uniform" BOOLEAN,
  "SpeedCheck_Bible" BOOLEAN,
  "SpeedCheck_Book" BOOLEAN,
  "SpeedCheck_Bonus" BOOLEAN,
  "SpeedCheck_Visitor" BOOLEAN,
  "SpeedCheck_CustomChkbox1" BOOLEAN,
  "SpeedCheck_CustomChkbox2" BOOLEAN,
  "SetActivityPermissionOnRegister" BOOLEAN,
  "SetPhotoPermissionOnRegister" BOOLEAN,
  "SetTravelPermissionOnRegister" BOOLEAN,
  "SetOtherPermissionOnRegister" BOOLEAN,
  "SetMedicalReleaseOnRegister" BOOLEAN,
  "OtherPermissionTypeOnRegister" VARCHAR(60),
  "Inventory_Reduction_Enabled" BOOLEAN,
  "Inventory_Addition_Enabled" BOOLEAN,
  "Auto_Order_Creation" BOOLEAN,
  "OrderReminder_OnStartup" BOOLEAN,
  "OrderReminder_OnShutdown" BOOLEAN,
  "UseDefaultExpenseCategoryOnLineItems" BOOLEAN,
  "UseDefaultExpenseCategoryOnFees" BOOLEAN,
  "Report_Default_Button" VARCHAR(60),
  "Report_Confidential_Text" VARCHAR(60),
  "AssignHandbookFeeDefault" BOOLEAN,
  "AssignHandbookInventoryReductionDefault" BOOLEAN,
  "AssignHandbookFeeDlg_Item_Received" BOOLEAN,
  "AssignUniformFeeDefault" BOOLEAN,
  "AssignUniformInventoryReductionDefault" BOOLEAN,
  "AssignUniformFeeDlg_Item_Received" BOOLEAN,
  "AssignEntranceBookToVisitor" BOOLEAN,
  "Award_Received" VARCHAR(3),
  "AwardMsgDlg_ListAllUCAwards" BOOLEAN,
  "FeeDlg_Item_Received" VARCHAR(3),
  "Bal_Due_Days" INTEGER,
  "DuesAreCollected" BOOLEAN,
  "ProRateAnnualDues" BOOLEAN,
  "ProRateAnnualDues_AfterWeek" INTEGER,
  "SkipDuesForPriorWeeksIfAbsent" BOOLEAN,
  "PayorNameForWaivedFees" VARCHAR(60),
  "HHLedger_ApplyPaymentIndex" INTEGER,
  "BackupReminder_OnShutdown" BOOLEAN,
  "CheckForUpdates" BOOLEAN,
  "CheckForUpdatesInterval" INTEGER,
  "GradeReferenceMonth" INTEGER,
  "GradeReferenceDay" INTEGER,
  "LeaderServicePinAttendanceReq" INTEGER,
  "PhoneEdit_BtnInfo_Down" BOOLEAN,
  "RoleEdit_BtnInfo_Down" BOOLEAN,
  "Chart1_SeriesType" VARCHAR(60),
  "Chart1_Legend_Position" VARCHAR(60),
  "Chart1_ShowLeaders" BOOLEAN,
  "Chart1_ShowLegend" BOOLEAN,
  "Chart1_View3D" BOOLEAN,
  "Export_Format_Index" INTEGER
);

CREATE TABLE IF NOT EXISTS "DB_User" (
  "User_ID" AUTOINC,
  "Login_ID" VARCHAR(60),
  -- Room for the hash form of a password.
  "Password" VARCHAR(128),
  "Screen_Name" VARCHAR(60),
  "User_Full_Name" VARCHAR(60),
  "Account_Type" VARCHAR(60),
  "Admin_Access" INTEGER,
  "Active_Ind" VARCHAR(3),
  "Deleted" VARCHAR(3),
  "Inactive_Date" TIMESTAMP,
  "Keep_Activity_Log" VARCHAR(3),
  "Email_Separator" VARCHAR(60),
  "Note" VARCHAR(60),
  "Is_Logged_In" BOOLEAN,
  "Last_Login" TIMESTAMP,
  "Last_Logout" TIMESTAMP,
  "Reset_By" VARCHAR(60),
  "Computer_Name" VARCHAR(60),
  "Style" VARCHAR(60),
  "Main_Tab_Position" VARCHAR(60),
  "FormMain_Top" INTEGER,
  "FormMain_Left" INTEGER,
  "FormMain_Width" INTEGER,
  "FormMain_Height" INTEGER,
  "PanelHomepageLeft_Width" INTEGER,
  "GroupBoxBirthdays_Height" INTEGER,
  "GroupBoxCalendar_Height" INTEGER,
  "Chart1_Height" INTEGER,
  "PgCtrlCalendarAndNotesPageIndex" INTEGER,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("User_ID")
  -- Numbers below 100 are system accounts: the first account a user makes
  -- is 100 or above.
  LAST AUTOINC 99
);

CREATE TABLE IF NOT EXISTS "User_Club_Access" (
  "User_ID" INTEGER,
  "Club_Name" VARCHAR(60),
  "Allow_Access" BOOLEAN
);

CREATE TABLE IF NOT EXISTS "Login_Photo" (
  "Image" GRAPHIC
);

CREATE TABLE IF NOT EXISTS "MRU_Path" (
  "Path" VARCHAR(100),
  "Type" VARCHAR(60)
);

CREATE TABLE IF NOT EXISTS "Next_ID" (
  "ID" INTEGER
);

CREATE TABLE IF NOT EXISTS "Error_Log" (
  "Error_Log_ID" AUTOINC,
  "Error_Timestamp" TIMESTAMP,
  "User_ID" INTEGER,
  "User_Screen_Name" VARCHAR(60),
  -- Long engine messages are kept whole.
  "Error_Description" MEMO,
  "Version" VARCHAR(60),
  PRIMARY KEY ("Error_Log_ID")
);

CREATE TABLE IF NOT EXISTS "Deletion_Log" (
  "Deletion_Log_ID" AUTOINC,
  "TableName" VARCHAR(60),
  "Primary_Key_Fields" VARCHAR(60),
  -- Three values of the widest key columns (60 characters) and their two
  -- separators.
  "Primary_Key_Values" VARCHAR(182),
  "Description" VARCHAR(60),
  "Person_ID" INTEGER,
  "Household_ID" INTEGER,
  "Checkout_Key" INTEGER,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  PRIMARY KEY ("Deletion_Log_ID")
);
CREATE INDEX IF NOT EXISTS "Person_ID_ndx" ON "Deletion_Log" ("Person_ID");
CREATE INDEX IF NOT EXISTS "Household_ID_ndx" ON "Deletion_Log" ("Household_ID");

CREATE TABLE IF NOT EXISTS "Club_Checkout" (
  "SecondaryDb_Name" VARCHAR(40) NOT NULL,
  "Club_Names" VARCHAR(200),
  "Team_Colors" VARCHAR(100),
  "Team_Names" VARCHAR(200),
  "ExcludeArchived" BOOLEAN,
  "ExcludeClubberLIT" BOOLEAN,
  "IsSelected" BOOLEAN NOT NULL,
  "IsCheckedOut" BOOLEAN NOT NULL,
  "Checkout_Key" INTEGER,
  "Checked_Out" TIMESTAMP,
  "Member_Count" INTEGER,
  "SQL_Statement" MEMO,
  "Created" TIMESTAMP,
  "Created_By" SMALLINT,
  "Modified" TIMESTAMP,
  "Modified_By" SMALLINT
);

CREATE TABLE IF NOT EXISTS "Household_Checkout" (
  "Letter" VARCHAR(1) NOT NULL,
  "Hh_Count" INTEGER,
  "IsSelected" BOOLEAN,
  "Checkout_Key" INTEGER,
  "Checked_Out" TIMESTAMP,
  "Modified" TIMESTAMP,
  "Modified_By" SMALLINT,
  PRIMARY KEY ("Letter")
);

CREATE TABLE IF NOT EXISTS "Import_Mapping" (
  "KSdb_Field_Name" VARCHAR(40),
  "Data_Type" VARCHAR(10),
  "Field_Size" INTEGER,
  "Note" VARCHAR(240),
  "Source_Field_Name" VARCHAR(40)
);

CREATE TABLE IF NOT EXISTS "Imported" (
  "Title" VARCHAR(60),
  "First_Name" VARCHAR(60),
  "NickName" VARCHAR(60),
  "Preferred_Name" VARCHAR(60),
  "Last_Name" VARCHAR(60),
  "Suffix" VARCHAR(60),
  "Gender" VARCHAR(60),
  "Birth_Date" DATE,
  "Grade" VARCHAR(60),
  "School_Name" VARCHAR(60),
  "Member_Type" VARCHAR(60),
  "Status" VARCHAR(60),
  "Club_Name" VARCHAR(60),
  "Team_Name" VARCHAR(60),
  "Team_Color" VARCHAR(60),
  "Code" VARCHAR(60),
  "External_ID_Person" VARCHAR(60),
  "Registration_Date" DATE,
  "ReBirth_Date" DATE,
  "Baptism_Date" DATE,
  "Bible_Translation" VARCHAR(60),
  "Allergies" VARCHAR(60),
  "Medical_Information" VARCHAR(300),
  "Doctor_Name" VARCHAR(60),
  "Doctor_Phone" VARCHAR(60),
  "Insurance_Company" VARCHAR(60),
  "Policy_Number" VARCHAR(60),
  "Last_Td_Shot" DATE,
  "Notes" VARCHAR(500),
  "Notes_2" VARCHAR(500),
  "Notes_3" VARCHAR(500),
  "Notes_4" VARCHAR(500),
  "EmergencyContact1_Name" VARCHAR(60),
  "EmergencyContact1_Phone" VARCHAR(60),
  "EmergencyContact1_Relationship" VARCHAR(60),
  "EmergencyContact2_Name" VARCHAR(60),
  "EmergencyContact2_Phone" VARCHAR(60),
  "EmergencyContact2_Relationship" VARCHAR(60),
  "Parent1_Names" VARCHAR(60),
  "Parent2_Names" VARCHAR(60),
  "Address_Line1" VARCHAR(60),
  "City" VARCHAR(60),
  "State" VARCHAR(60),
  "Postal_Code" VARCHAR(60),
  "Church_Name" VARCHAR(60),
  "Non_Parent_Pickup" VARCHAR(60),
  "External_ID_Household" VARCHAR(60),
  "Parent1_First_Name" VARCHAR(60),
  "Parent1_Last_Name" VARCHAR(60),
  "Parent2_First_Name" VARCHAR(60),
  "Parent2_Last_Name" VARCHAR(60),
  "Home_Phone" VARCHAR(60),
  "Cell_Phone" VARCHAR(60),
  "Email_Address" VARCHAR(60),
  "Parent1_Email_Address" VARCHAR(60),
  "Parent2_Email_Address" VARCHAR(60),
  "Parent1_Cell_Phone" VARCHAR(60),
  "Parent2_Cell_Phone" VARCHAR(60),
  "Parent1_Home_Phone" VARCHAR(60),
  "Parent2_Home_Phone" VARCHAR(60),
  "Parent1_Work_Phone" VARCHAR(60),
  "Parent2_Work_Phone" VARCHAR(60),
  "Parent1_Relationship" VARCHAR(60),
  "Parent2_Relationship" VARCHAR(60),
  "EmergencyContact1_FName" VARCHAR(60),
  "EmergencyContact1_LName" VARCHAR(60),
  "EmergencyContact2_FName" VARCHAR(60),
  "EmergencyContact2_LName" VARCHAR(60),
  "Payment_Amount" MONEY,
  "Payment_Date" DATE,
  "Payment_Type" VARCHAR(60),
  "Payment_Reference" VARCHAR(60),
  "Payment_Payor" VARCHAR(60),
  "Payment_Note" VARCHAR(60),
  "HH_Mailing_Name" VARCHAR(60),
  "Filing_Name" VARCHAR(60),
  "Person_ID" INTEGER,
  "Household_ID" INTEGER
);
CREATE INDEX IF NOT EXISTS "Filing_Name_ndx" ON "Imported" ("Filing_Name");
CREATE INDEX IF NOT EXISTS "Household_ID_ndx" ON "Imported" ("Household_ID");

CREATE TABLE IF NOT EXISTS "MetaDataSupport" (
  "SupportFieldName" VARCHAR(60),
  "EntityTableName" VARCHAR(60),
  "EntityFieldName" VARCHAR(60),
  "ModifyCurrentYearOnly" BOOLEAN
);

CREATE TABLE IF NOT EXISTS "SystemTable" (
  "PhysicalTableName" VARCHAR(60),
  "DisplayName" VARCHAR(60),
  "IncludeInPurge" BOOLEAN
);

CREATE TABLE IF NOT EXISTS "Update_History" (
  "Update_ID" INTEGER,
  "Update_Applied" BOOLEAN,
  "Update_Success" BOOLEAN,
  "Update_Applied_To_Version" VARCHAR(60),
  "Update_Applied_Timestamp" TIMESTAMP,
  "Update_Error" MEMO,
  "Update_Description" MEMO,
  PRIMARY KEY ("Update_ID")
);

-- Shipped with the folder and never opened.
CREATE TABLE IF NOT EXISTS "System" (
  "System_Value" INTEGER
);

CREATE TABLE IF NOT EXISTS "Gen_Book_Award" (
  "Book_ID" INTEGER,
  "Item_Number" VARCHAR(10),
  "Award_Name" VARCHAR(60),
  "Effective" DATE,
  "Expiration" DATE,
  PRIMARY KEY ("Book_ID", "Item_Number")
);

CREATE TABLE IF NOT EXISTS "Gen_Accum_Book_Award" (
  "Books_Completed" INTEGER,
  "Base_Club" VARCHAR(60),
  "Item_Number" VARCHAR(10),
  "Award_Name" VARCHAR(60),
  "Effective" DATE,
  "Expiration" DATE,
  PRIMARY KEY ("Books_Completed", "Base_Club", "Item_Number")
);

CREATE TABLE IF NOT EXISTS "Gen_Accum_Section_Award" (
  "Book_ID" INTEGER,
  "Section_Count" SMALLINT,
  "Award_Set" VARCHAR(15),
  "Item_Number" VARCHAR(10),
  PRIMARY KEY ("Book_ID", "Section_Count", "Award_Set")
);

CREATE TABLE IF NOT EXISTS "Gen_Attendance_Award" (
  "Base_Club" VARCHAR(60),
  "Category" VARCHAR(60),
  "Include" BOOLEAN,
  "Award_Term" VARCHAR(60),
  "Max_Unexcused" INTEGER,
  "Award_Name" VARCHAR(60),
  "Award_Item_Number" VARCHAR(10),
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Base_Club", "Category")
);

CREATE TABLE IF NOT EXISTS "Gen_Event" (
  "Event_Name" VARCHAR(60),
  NOCASE PRIMARY KEY ("Event_Name")
);

CREATE TABLE IF NOT EXISTS "Gen_Event_Award" (
  "Event_Name" VARCHAR(60),
  "Award_Name" VARCHAR(60),
  "Item_Number" VARCHAR(10),
  "Sort_Order" INTEGER,
  "Default_AsChecked" BOOLEAN,
  UNIQUE NOCASE PRIMARY KEY ("Event_Name", "Award_Name")
);

CREATE TABLE IF NOT EXISTS "Gen_Journey_Pin_Award" (
  "Journey_Award_Pin_ID" INTEGER,
  "Year_Num" INTEGER,
  "Award_1_Name" VARCHAR(60),
  "Award_1_Item_Number" VARCHAR(60),
  "Award_2_Name" VARCHAR(60),
  "Award_2_Item_Number" VARCHAR(60),
  "Effective" DATE,
  "Expiration" DATE,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("Journey_Award_Pin_ID")
);

CREATE TABLE IF NOT EXISTS "Gen_Training" (
  "Description" VARCHAR(60),
  "Base_Club" VARCHAR(60),
  "Required" VARCHAR(60),
  "AutoAdd" BOOLEAN,
  "Note" VARCHAR(60),
  PRIMARY KEY ("Description")
);

CREATE TABLE IF NOT EXISTS "Report" (
  "ReportID" INTEGER,
  "ReportGroup" VARCHAR(60),
  "UnitName" VARCHAR(60),
  "Title" VARCHAR(60),
  "Description" MEMO,
  PRIMARY KEY ("ReportID")
);

CREATE TABLE IF NOT EXISTS "Report_Column" (
  "ReportID" INTEGER,
  "SortOrder" INTEGER,
  "FieldName" VARCHAR(60),
  "IsVisible" BOOLEAN,
  "DisplayName" VARCHAR(60)
);
CREATE INDEX IF NOT EXISTS "ReportID_SortOrder_ndx" ON "Report_Column" ("ReportID", "SortOrder");

CREATE TABLE IF NOT EXISTS "Report_Mod" (
  "ReportID" INTEGER,
  "Component_Name" VARCHAR(60),
  "Component_Property" VARCHAR(60),
  "Component_Value" VARCHAR(60),
  PRIMARY KEY ("ReportID", "Component_Name", "Component_Property")
);

CREATE TABLE IF NOT EXISTS "Report_Text" (
  "ReportID" INTEGER,
  "Text_Name" VARCHAR(60),
  "Text_Value" MEMO,
  "Created" TIMESTAMP,
  "Created_By" INTEGER,
  "Modified" TIMESTAMP,
  "Modified_By" INTEGER,
  PRIMARY KEY ("ReportID", "Text_Name")
);

CREATE TABLE IF NOT EXISTS "Photo_Home" (
  "Image1" GRAPHIC
);

CREATE TABLE IF NOT EXISTS "Gen_Inventory_Category" (
  "category_name" VARCHAR(60),
  NOCASE PRIMARY KEY ("category_name")
);

CREATE TABLE IF NOT EXISTS "Gen_Expense_Category" (
  "Expense_Category" VARCHAR(60),
  NOCASE PRIMARY KEY ("Expense_Category")
);

CREATE TABLE IF NOT EXISTS "Gen_Shipping_Method" (
  "Shipping_Method" VARCHAR(60),
  NOCASE PRIMARY KEY ("Shipping_Method")
);

CREATE TABLE IF NOT EXISTS "Gen_Church_Name" (
  "Church_Name" VARCHAR(60),
  NOCASE PRIMARY KEY ("Church_Name")
);

CREATE TABLE IF NOT EXISTS "Gen_Contact_Purpose" (
  "Contact_Purpose" VARCHAR(60),
  NOCASE PRIMARY KEY ("Contact_Purpose")
);

CREATE TABLE IF NOT EXISTS "Gen_Contact_Relationship" (
  "Contact_Relationship" VARCHAR(60),
  NOCASE PRIMARY KEY ("Contact_Relationship")
);

CREATE TABLE IF NOT EXISTS "Gen_Contact_Type" (
  "Contact_Type" VARCHAR(60),
  NOCASE PRIMARY KEY ("Contact_Type")
);

CREATE TABLE IF NOT EXISTS "Gen_Language" (
  "Language_Name" VARCHAR(60),
  NOCASE PRIMARY KEY ("Language_Name")
);

CREATE TABLE IF NOT EXISTS "Gen_Leadership_Role" (
  "Leadership_Role" VARCHAR(60),
  NOCASE PRIMARY KEY ("Leadership_Role")
);
CREATE INDEX IF NOT EXISTS "Leadership_Role_ndx" ON "Gen_Leadership_Role" ("Leadership_Role");

CREATE TABLE IF NOT EXISTS "Gen_School_Name" (
  "School_Name" VARCHAR(60),
  NOCASE PRIMARY KEY ("School_Name")
);

CREATE TABLE IF NOT EXISTS "Gen_State" (
  "State" VARCHAR(60),
  NOCASE PRIMARY KEY ("State")
);

CREATE TABLE IF NOT EXISTS "Gen_Title" (
  "Title" VARCHAR(60),
  NOCASE PRIMARY KEY ("Title")
);

CREATE TABLE IF NOT EXISTS "Gen_Carrier_Domain" (
  "Carrier" VARCHAR(60),
  "Domain" VARCHAR(60),
  NOCASE PRIMARY KEY ("Carrier")
);

CREATE TABLE IF NOT EXISTS "Gen_Comm_Type" (
  "Comm_Type" VARCHAR(60),
  "Category" VARCHAR(10),
  "Auto_Add" VARCHAR(3),
  NOCASE PRIMARY KEY ("Comm_Type")
);
