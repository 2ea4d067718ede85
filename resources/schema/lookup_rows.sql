-- The lookup rows of the starting DATA folder: the value lists that the
-- drop-down lists offer before anyone has edited them.  Runs after
-- tables.sql over empty tables.

INSERT INTO "Gen_Title" ("Title") VALUES ('Mr');
INSERT INTO "Gen_Title" ("Title") VALUES ('Mrs');
INSERT INTO "Gen_Title" ("Title") VALUES ('Ms');
INSERT INTO "Gen_Title" ("Title") VALUES ('Miss');
INSERT INTO "Gen_Title" ("Title") VALUES ('Dr');
INSERT INTO "Gen_Title" ("Title") VALUES ('Rev');
INSERT INTO "Gen_Title" ("Title") VALUES ('Pastor');

INSERT INTO "Gen_State" ("State") VALUES ('AK');
INSERT INTO "Gen_State" ("State") VALUES ('AL');
INSERT INTO "Gen_State" ("State") VALUES ('AR');
INSERT INTO "Gen_State" ("State") VALUES ('AZ');
INSERT INTO "Gen_State" ("State") VALUES ('CA');
INSERT INTO "Gen_State" ("State") VALUES ('CO');
INSERT INTO "Gen_State" ("State") VALUES ('CT');
INSERT INTO "Gen_State" ("State") VALUES ('DC');
INSERT INTO "Gen_State" ("State") VALUES ('DE');
INSERT INTO "Gen_State" ("State") VALUES ('FL');
INSERT INTO "Gen_State" ("State") VALUES ('GA');
INSERT INTO "Gen_State" ("State") VALUES ('HI');
INSERT INTO "Gen_State" ("State") VALUES ('IA');
INSERT INTO "Gen_State" ("State") VALUES ('ID');
INSERT INTO "Gen_State" ("State") VALUES ('IL');
INSERT INTO "Gen_State" ("State") VALUES ('IN');
INSERT INTO "Gen_State" ("State") VALUES ('KS');
INSERT INTO "Gen_State" ("State") VALUES ('KY');
INSERT INTO "Gen_State" ("State") VALUES ('LA');
INSERT INTO "Gen_State" ("State") VALUES ('MA');
INSERT INTO "Gen_State" ("State") VALUES ('MD');
INSERT INTO "Gen_State" ("State") VALUES ('ME');
INSERT INTO "Gen_State" ("State") VALUES ('MI');
INSERT INTO "Gen_State" ("State") VALUES ('MN');
INSERT INTO "Gen_State" ("State") VALUES ('MO');
INSERT INTO "Gen_State" ("State") VALUES ('MS');
INSERT INTO "Gen_State" ("State") VALUES ('MT');
INSERT INTO "Gen_State" ("State") VALUES ('NC');
INSERT INTO "Gen_State" ("State") VALUES ('ND');
INSERT INTO "Gen_State" ("State") VALUES ('NE');
INSERT INTO "Gen_State" ("State") VALUES ('NH');
INSERT INTO "Gen_State" ("State") VALUES ('NJ');
INSERT INTO "Gen_State" ("State") VALUES ('NM');
INSERT INTO "Gen_State" ("State") VALUES ('NV');
INSERT INTO "Gen_State" ("State") VALUES ('NY');
INSERT INTO "Gen_State" ("State") VALUES ('OH');
INSERT INTO "Gen_State" ("State") VALUES ('OK');
INSERT INTO "Gen_State" ("State") VALUES ('OR');
INSERT INTO "Gen_State" ("State") VALUES ('PA');
INSERT INTO "Gen_State" ("State") VALUES ('RI');
INSERT INTO "Gen_State" ("State") VALUES ('SC');
INSERT INTO "Gen_State" ("State") VALUES ('SD');
INSERT INTO "Gen_State" ("State") VALUES ('TN');
INSERT INTO "Gen_State" ("State") VALUES ('TX');
INSERT INTO "Gen_State" ("State") VALUES ('UT');
INSERT INTO "Gen_State" ("State") VALUES ('VA');
INSERT INTO "Gen_State" ("State") VALUES ('VT');
INSERT INTO "Gen_State" ("State") VALUES ('WA');
INSERT INTO "Gen_State" ("State") VALUES ('WI');
INSERT INTO "Gen_State" ("State") VALUES ('WV');
INSERT INTO "Gen_State" ("State") VALUES ('WY');

-- Auto_Add "Yes": every new household gets a row of that type.
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('Home Phone', 'Phone', 'Yes');
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('Cell Phone', 'Phone', 'Yes');
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('Work Phone', 'Phone', 'No');
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('Emergency', 'Phone', 'No');
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('Fax', 'Phone', 'No');
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('E-mail', 'E-mail', 'Yes');
INSERT INTO "Gen_Comm_Type" ("Comm_Type", "Category", "Auto_Add") VALUES ('Other', 'Other', 'No');

INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Commander');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Director');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Secretary');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Treasurer');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Game Director');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Council Time Leader');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Leader');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Listener');
INSERT INTO "Gen_Leadership_Role" ("Leadership_Role") VALUES ('Leader-in-Training');

INSERT INTO "Gen_School_Name" ("School_Name") VALUES ('Brookhaven Elementary');
INSERT INTO "Gen_School_Name" ("School_Name") VALUES ('Millbrook Elementary');
INSERT INTO "Gen_School_Name" ("School_Name") VALUES ('Millbrook Middle School');
INSERT INTO "Gen_School_Name" ("School_Name") VALUES ('Millbrook High School');
INSERT INTO "Gen_School_Name" ("School_Name") VALUES ('Home School');

INSERT INTO "Gen_Church_Name" ("Church_Name") VALUES ('Millbrook Community Church');
INSERT INTO "Gen_Church_Name" ("Church_Name") VALUES ('Grace Chapel of Millbrook');
INSERT INTO "Gen_Church_Name" ("Church_Name") VALUES ('Riverside Fellowship');

INSERT INTO "Gen_Language" ("Language_Name") VALUES ('English');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Spanish');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('French');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('German');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Portuguese');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Korean');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Chinese');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Vietnamese');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Tagalog');
INSERT INTO "Gen_Language" ("Language_Name") VALUES ('Arabic');

INSERT INTO "Gen_Contact_Purpose" ("Contact_Purpose") VALUES ('Emergency');
INSERT INTO "Gen_Contact_Purpose" ("Contact_Purpose") VALUES ('Pick-up');
INSERT INTO "Gen_Contact_Purpose" ("Contact_Purpose") VALUES ('Medical');
INSERT INTO "Gen_Contact_Purpose" ("Contact_Purpose") VALUES ('Custody');

INSERT INTO "Gen_Contact_Type" ("Contact_Type") VALUES ('Emergency Contact');
INSERT INTO "Gen_Contact_Type" ("Contact_Type") VALUES ('Authorized Pick-up');
INSERT INTO "Gen_Contact_Type" ("Contact_Type") VALUES ('Not Authorized');
INSERT INTO "Gen_Contact_Type" ("Contact_Type") VALUES ('Doctor');
INSERT INTO "Gen_Contact_Type" ("Contact_Type") VALUES ('Dentist');

INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Mother');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Father');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Stepmother');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Stepfather');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Grandmother');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Grandfather');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Aunt');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Uncle');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Sister');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Brother');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Guardian');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Neighbor');
INSERT INTO "Gen_Contact_Relationship" ("Contact_Relationship") VALUES ('Friend');

-- Cell carriers and the domain of their e-mail-to-text gateway.
INSERT INTO "Gen_Carrier_Domain" ("Carrier", "Domain") VALUES ('Brightline Mobile', 'txt.brightline.example.org');
INSERT INTO "Gen_Carrier_Domain" ("Carrier", "Domain") VALUES ('Northwind Wireless', 'sms.northwind.example.org');
INSERT INTO "Gen_Carrier_Domain" ("Carrier", "Domain") VALUES ('Summit Cellular', 'text.summit.example.org');

-- The age-group programmes, "Ravir" for the ministry as a whole, and the non-weekly kinds.
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Puggles', 1, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Cubbies', 2, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Sparks', 3, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('T&T', 4, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Trek', 5, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Journey', 6, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Ravir', 7, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('VBS', 8, 'Active');
INSERT INTO "Gen_Base_Club" ("Base_Club", "Logical_Order", "Club_Status") VALUES ('Camp', 9, 'Active');

-- The grade of a member of that age on the grade reference day.
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (2, 'N');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (3, 'P0');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (4, 'P1');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (5, 'K');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (6, '1');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (7, '2');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (8, '3');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (9, '4');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (10, '5');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (11, '6');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (12, '7');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (13, '8');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (14, '9');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (15, '10');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (16, '11');
INSERT INTO "Gen_Grade_Assignment" ("Age", "Grade") VALUES (17, '12');

INSERT INTO "Gen_Donation_Fund" ("Fund_ID", "Fund", "IsDefault") VALUES (1, 'General', TRUE);
INSERT INTO "Gen_Donation_Fund" ("Fund_ID", "Fund", "IsDefault") VALUES (2, 'Missions', FALSE);
INSERT INTO "Gen_Donation_Fund" ("Fund_ID", "Fund", "IsDefault") VALUES (3, 'Camp Scholarships', FALSE);
INSERT INTO "Gen_Donation_Fund" ("Fund_ID", "Fund", "IsDefault") VALUES (4, 'Building', FALSE);

INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Handbooks');
INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Awards');
INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Uniforms');
INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Leader Resources');
INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Supplies');
INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Gifts');
INSERT INTO "Gen_Inventory_Category" ("category_name") VALUES ('Donation');

INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Handbooks');
INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Awards');
INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Uniforms');
INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Leader Resources');
INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Supplies');
INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Shipping');
INSERT INTO "Gen_Expense_Category" ("Expense_Category") VALUES ('Other');

INSERT INTO "Gen_Shipping_Method" ("Shipping_Method") VALUES ('Ground');
INSERT INTO "Gen_Shipping_Method" ("Shipping_Method") VALUES ('Two-Day');
INSERT INTO "Gen_Shipping_Method" ("Shipping_Method") VALUES ('Overnight');
INSERT INTO "Gen_Shipping_Method" ("Shipping_Method") VALUES ('Pick-up');

INSERT INTO "Gen_Event" ("Event_Name") VALUES ('Family Night');
INSERT INTO "Gen_Event" ("Event_Name") VALUES ('Game Night');
INSERT INTO "Gen_Event" ("Event_Name") VALUES ('Bible Quiz');
INSERT INTO "Gen_Event" ("Event_Name") VALUES ('Derby Race');
INSERT INTO "Gen_Event" ("Event_Name") VALUES ('Service Project');
INSERT INTO "Gen_Event" ("Event_Name") VALUES ('Awards Night');

INSERT INTO "Gen_Training" ("Description", "Base_Club", "Required", "AutoAdd", "Note") VALUES ('Child Safety', 'Ravir', 'Yes', TRUE, 'Every leader, every year');
INSERT INTO "Gen_Training" ("Description", "Base_Club", "Required", "AutoAdd", "Note") VALUES ('Club Leader Basics', 'Ravir', 'Yes', TRUE, '');
INSERT INTO "Gen_Training" ("Description", "Base_Club", "Required", "AutoAdd", "Note") VALUES ('First Aid', 'Ravir', 'No', FALSE, '');
INSERT INTO "Gen_Training" ("Description", "Base_Club", "Required", "AutoAdd", "Note") VALUES ('Game Time Leading', 'Ravir', 'No', FALSE, '');
