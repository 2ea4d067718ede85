// The data import window over a copy of the starting folder, as the sample
// administrator, with a backup made an hour ago unless a case says otherwise.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/ravir_query.h"
#include "app/foundation/session_state.h"
#include "app/main/club_calendar_routines.h"
#include "app/maintenance/data_import_dialog.h"
#include "app/maintenance/maintenance_registration.h"
#include "platform/grid/griddriver.h"
#include "platform/grid/xlswriter.h"
#include "platform/report/preview.h"
#include "platform/runtime/datetime.h"
#include "platform/runtime/sysutils.h"
#include "tests/app/main/business_fixture.h"

namespace kstest::foundation {
namespace {

using namespace ks;

// The main window's minute timer as the window switches it.
class TTimerRecorder : public TRecordingMainWindow {
 public:
  void SetMinuteTimerEnabled(bool aValue) override { Switches += aValue ? "on;" : "off;"; }
  std::string Switches;
};

const std::string kUsersMessage =
    "<<< This utility is disabled because more than one user is logged in. Click Tools > Invoke Maintenance Mode. >>>";

class DataImportTest : public BusinessTest {
 protected:
  void SetUp() override {
    BusinessTest::SetUp();
    SetIsPrimaryDatabase(true);
    FManager = std::make_unique<TFormManager>();
    SetFormManager(FManager.get());
    RegisterMaintenanceWindows();
    FTimer = std::make_unique<TTimerRecorder>();
    Exec("update DB_User set Is_Logged_In = False");
    Exec("update DB_User set Is_Logged_In = True where User_ID = 100");
    BackupHoursAgo(1);
  }
  void TearDown() override {
    for (TForm* f : std::vector<TForm*>(FManager->Windows())) f->Close();
    ui().Pump();
    FTimer.reset();
    RegisterMainWindowServices(&Main());
    SetFormManager(nullptr);
    FManager.reset();
    BusinessTest::TearDown();
  }

  void BackupHoursAgo(double aHours) {
    ExecAt("update Administration set Last_Backup = :vMoment", UiNow() - aHours / 24.0);
  }

  TFormDataImportDlg* Window() {
    for (TForm* f : FManager->Windows())
      if (auto* w = dynamic_cast<TFormDataImportDlg*>(f)) return w;
    return nullptr;
  }
  TFormDataImportDlg& Open() {
    FManager->OpenForm("TFormDataImportDlg", 0);
    ui().Pump();
    TFormDataImportDlg* w = Window();
    EXPECT_NE(w, nullptr);
    return *w;
  }

  std::string File(const std::string& aName, const std::string& aBytes) {
    const std::string path = Dir().File(aName);
    std::ofstream(path, std::ios::binary) << aBytes;
    return path;
  }
  static std::string Bytes(const std::string& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Types the path into the source-file box and presses Enter.
  void Load(TFormDataImportDlg& w, const std::string& aPath) {
    ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 1: Select the Source File"));
    ASSERT_TRUE(ui().Retype(w.cxButtonEditSourceFile, aPath));
    ASSERT_TRUE(ui().Key(w.cxButtonEditSourceFile, VK_RETURN));
  }
  std::vector<std::string> Log(TFormDataImportDlg& w) {
    std::vector<std::string> lines;
    const TStringList l = w.LogLines();
    for (int i = 0; i < l.Count(); ++i) lines.push_back(l[i]);
    return lines;
  }
  void Map(const std::string& aField, const std::string& aColumn) {
    Exec("update Import_Mapping set Source_Field_Name = " +
         (aColumn.empty() ? std::string("NULL") : "'" + aColumn + "'") + " where KSdb_Field_Name = '" + aField + "'");
  }
  int MappingRow(TFormDataImportDlg& w, const std::string& aField) {
    TGridTableView& v = *w.cxGridMappingTV;
    for (int r = 0; r < v.DataController().RecordCount(); ++r)
      if (v.DataController().DisplayText(r, w.cxGridMappingTVKSdb_Field_Name) == aField) return r;
    return -1;
  }
  TGridDriver& Grid() {
    if (!FGrid) FGrid = std::make_unique<TGridDriver>(ui());
    return *FGrid;
  }

  std::unique_ptr<TFormManager> FManager;
  std::unique_ptr<TTimerRecorder> FTimer;
  std::unique_ptr<TGridDriver> FGrid;
};

// An ".xlsx" package of one sheet of inline strings.
std::string XlsxFile(const std::string& aPath, const std::vector<std::vector<std::string>>& aRows) {
  std::string sheet = "<worksheet><sheetData>";
  for (const auto& row : aRows) {
    sheet += "<row>";
    for (const std::string& cell : row) sheet += "<c t=\"inlineStr\"><is><t>" + cell + "</t></is></c>";
    sheet += "</row>";
  }
  sheet += "</sheetData></worksheet>";
  zipFile zf = zipOpen(aPath.c_str(), APPEND_STATUS_CREATE);
  zip_fileinfo info{};
  zipOpenNewFileInZip(zf, "xl/worksheets/sheet1.xml", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                      Z_DEFAULT_COMPRESSION);
  zipWriteInFileInZip(zf, sheet.data(), static_cast<unsigned>(sheet.size()));
  zipCloseFileInZip(zf);
  zipClose(zf, nullptr);
  return aPath;
}

const char* const kMembersCsv = "First,Last,Birth,City\r\nAnna,Smith,3/9/2015,Springfield\r\nBen,\"Ray, Jr\",,Salem\r\n";

// ---- the starting folder ---------------------------------------------------------------------------------------

TEST_F(DataImportTest, TheStartingFolderHoldsOneMappingRowPerFieldOfTheStagingTable) {
  const std::vector<std::string> expectedStart = {"First_Name", "Last_Name", "Birth_Date", "Preferred_Name", "Nickname"};
  std::vector<std::string> fields;
  std::set<std::string> staging;
  {
    ksdb::TKSDBTable imported(nullptr);
    imported.SetDatabaseName("Ravir");
    imported.SetTableName("Imported");
    imported.Open();
    for (int i = 0; i < imported.FieldCount(); ++i) staging.insert(UpperCase(imported.Fields()[i]->FieldName()));
    ksdb::TKSDBTable map(nullptr);
    map.SetDatabaseName("Ravir");
    map.SetTableName("Import_Mapping");
    map.Open();
    for (map.First(); !map.Eof(); map.Next()) {
      const std::string field = map.FieldByName("KSdb_Field_Name")->AsString();
      fields.push_back(field);
      EXPECT_TRUE(staging.count(UpperCase(field))) << field;
      EXPECT_LE(map.FieldByName("Note")->AsString().size(), 240u) << field;
      EXPECT_FALSE(map.FieldByName("Note")->AsString().empty()) << field;
      EXPECT_TRUE(map.FieldByName("Source_Field_Name")->AsString().empty()) << field;
      const std::string type = map.FieldByName("Data_Type")->AsString();
      EXPECT_TRUE(type == "Text" || type == "Date" || type == "Money") << field;
      EXPECT_EQ(map.FieldByName("Field_Size")->AsInteger() == 0, type != "Text") << field;
    }
  }
  ASSERT_EQ(fields.size(), 74u);
  EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 5), expectedStart);
  EXPECT_EQ(fields.back(), "Payment_Note");
  EXPECT_EQ(std::set<std::string>(fields.begin(), fields.end()).size(), fields.size());
  // Every staging column but the run's own four has its row.
  EXPECT_EQ(staging.size(), fields.size() + 4);
  EXPECT_EQ(Value("select Field_Size from Import_Mapping where KSdb_Field_Name = 'Notes_4'"), "500");
}

// ---- opening and the gate --------------------------------------------------------------------------------------

TEST_F(DataImportTest, OpeningShowsTheIntroductionAndStopsTheMinuteTimerUntilClosed) {
  TFormDataImportDlg& w = Open();
  EXPECT_EQ(w.cxPageControl1->ActivePage(), w.cxTabSheetIntroduction);
  EXPECT_EQ(w.cxLabelClubYear->Caption(),
            "Current Club Year: 2026-2027  First Club Date: " +
                DateToStr(TClubCalendarRoutines::GetFirstDateInClubYear("2026-2027")));
  EXPECT_EQ(w.Caption(), "Data Import");
  EXPECT_EQ(FTimer->Switches, "off;");
  FManager->OpenForm("TFormDataImportDlg", 0);
  EXPECT_EQ(Window(), &w);
  EXPECT_EQ(FManager->Windows().size(), 1u);
  EXPECT_EQ(FTimer->Switches, "off;");
  ASSERT_TRUE(ui().Click(w.cxButtonClose));
  ui().Pump();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(FTimer->Switches, "off;on;");
}

TEST_F(DataImportTest, TheGateBlocksForASecondUserOrAnOldBackupOnly) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string caption, message, backupNote;
  };
  const std::string days2 = "the last backup was created 2 days ago.";
  const int zeroDays = static_cast<int>(std::floor(static_cast<double>(UiNow())));
  const std::string daysZero = "the last backup was created " + std::to_string(zeroDays) + " days ago.";
  const std::vector<Case> cases = {
      {"second user", [this] { Exec("insert into DB_User (User_ID, Login_ID, Is_Logged_In) values (150, 'other', True)"); },
       "Data Import:  ** disabled because more than 1 user is logged in **", kUsersMessage,
       "Be sure to run the backup utility before running this procedure!"},
      {"backup 47 hours ago", [this] { BackupHoursAgo(47); }, "Data Import", "", ""},
      {"backup 48 hours ago", [this] { BackupHoursAgo(48); }, "Data Import:  ** disabled because " + days2 + " >>>",
       "<<< This utility is disabled because " + days2 + " >>>", "This utility is disabled because " + days2 + " "},
      {"no backup", [this] { Exec("update Administration set Last_Backup = NULL"); },
       "Data Import:  ** disabled because " + daysZero + " >>>", "<<< This utility is disabled because " + daysZero + " >>>",
       "This utility is disabled because " + daysZero + " "},
      {"member checked out", [this] { Exec("update Person set IsCheckedOut = True"); }, "Data Import", "", ""},
      {"Secondary copy", [] { SetIsPrimaryDatabase(false); }, "Data Import", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    TFormDataImportDlg& w = Open();
    const bool blocked = !c.message.empty();
    EXPECT_EQ(w.Caption(), c.caption);
    EXPECT_EQ(w.cxLabelMessage->Caption(), c.message);
    EXPECT_EQ(w.cxLabelMessage->Color(), blocked ? clYellow : clWhite);
    EXPECT_EQ(w.cxLabelBackupNote->Caption(), c.backupNote);
    EXPECT_EQ(w.cxButtonEditSourceFile->Enabled(), !blocked);
    for (TControl* off : std::initializer_list<TControl*>{w.cxButtonBeginProcessing, w.cxGridSource, w.cxGridMapping,
                                                          w.cxButtonSaveTheLog, w.cxButtonPrintTheLog})
      EXPECT_FALSE(off->Enabled()) << off->Name();
    EXPECT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
    EXPECT_TRUE(w.cxButtonClose->Enabled());
    ASSERT_TRUE(ui().Click(w.cxButtonClose));
    ui().Pump();
    Exec("delete from DB_User where User_ID = 150");
    BackupHoursAgo(1);
    Exec("update Person set IsCheckedOut = False");
    SetIsPrimaryDatabase(true);
  }
}

// ---- loading ---------------------------------------------------------------------------------------------------

TEST_F(DataImportTest, LoadingACsvFileFillsTheGridAndLogsEachStep) {
  TFormDataImportDlg& w = Open();
  const std::string csv = File("members.csv", kMembersCsv);
  Load(w, csv);
  EXPECT_EQ(Log(w), (std::vector<std::string>{"Loading Source File: \"" + csv + "\"", "Success.", "",
                                              "Loading column names...", "Success.", ""}));
  EXPECT_EQ(w.GridTexts(), (std::vector<std::vector<std::string>>{{"First", "Last", "Birth", "City"},
                                                                   {"Anna", "Smith", "3/9/2015", "Springfield"},
                                                                   {"Ben", "Ray, Jr", "", "Salem"}}));
  EXPECT_EQ(w.SourceColumns(), (std::vector<std::string>{"First", "Last", "Birth", "City"}));
  EXPECT_EQ(w.UnassignedColumns(), (std::vector<std::string>{"Birth", "City", "First", "Last"}));
  EXPECT_TRUE(w.cxGridSource->Enabled());
  EXPECT_TRUE(w.cxGridMapping->Enabled());
}

TEST_F(DataImportTest, ACancelledBrowseLoadsTheChosenFileAgain) {
  TFormDataImportDlg& w = Open();
  const std::string csv = File("members.csv", kMembersCsv);
  Load(w, csv);
  ui().Expect(FileOpen("Select the source file")).Cancel();
  ASSERT_TRUE(ui().ButtonClick(w.cxButtonEditSourceFile));
  EXPECT_EQ(ui().LastFileDialog().filter, "CSV|*.csv|Excel|*.xls|Text|*.txt");
  const std::vector<std::string> log = Log(w);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Loading Source File: \"" + csv + "\""), 2);
  EXPECT_EQ(w.cxButtonEditSourceFile->Text(), csv);
  EXPECT_EQ(w.SourceColumns().size(), 4u);
}

TEST_F(DataImportTest, AFileThatCannotBeLoadedLeavesTheGridAsItWas) {
  TFormDataImportDlg& w = Open();
  Load(w, File("members.csv", kMembersCsv));
  const auto before = w.GridTexts();
  const std::string doc = File("notes.doc", "First\r\nAnna\r\n");
  const size_t lines = Log(w).size();
  const std::string notUsable = " is not a usuable .CSV or .TXT or .XLS (MS Excel 97-2003) file.";
  ui().Expect(Box::Error("\"" + doc + "\"" + notUsable));
  Load(w, doc);
  std::vector<std::string> log = Log(w);
  EXPECT_EQ(std::vector<std::string>(log.begin() + static_cast<long>(lines), log.end()),
            (std::vector<std::string>{"Loading Source File: \"" + doc + "\"", "Error: \"" + doc + "\"" + notUsable}));
  EXPECT_EQ(w.GridTexts(), before);

  const std::string xls = File("damaged.xls", "no workbook here");
  ui().Expect(Box::Error("Unable to load the source file due to:  ").Prefix());
  Load(w, xls);
  log = Log(w);
  EXPECT_EQ(log.back(), "Error: \"" + xls + "\"" + notUsable);
  EXPECT_EQ(w.GridTexts(), before);
  const std::vector<std::string> logged = ErrorLogDescriptions();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
    return l.rfind("UnitFormDataImportDlg.LoadTheSourceFileIntoGrid: ", 0) == 0;
  }));
}

TEST_F(DataImportTest, AMappingOfAColumnTheNewFileLacksIsClearedButNotOneThatDiffersInCase) {
  Map("First_Name", "FIRST");
  Map("City", "Town");
  TFormDataImportDlg& w = Open();
  Load(w, File("members.csv", kMembersCsv));
  EXPECT_EQ(Value("select Source_Field_Name from Import_Mapping where KSdb_Field_Name = 'First_Name'"), "FIRST");
  EXPECT_EQ(Value("select Source_Field_Name from Import_Mapping where KSdb_Field_Name = 'City'"), "");
  const std::vector<std::string> log = Log(w);
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Note: Source column \"Town\" previously mapped to City no longer exists so the mapping was cleared."),
            log.end());
}

// ---- the mapping -----------------------------------------------------------------------------------------------

TEST_F(DataImportTest, ChoosingASourceColumnPostsItAndKeepsTheUnassignedList) {
  TFormDataImportDlg& w = Open();
  Load(w, File("members.csv", "First,Given,Last\r\nAnna,Jo,Smith\r\n"));
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 2: Map the Fields"));
  TGridTableView* v = w.cxGridMappingTV;
  const int first = MappingRow(w, "First_Name");
  ASSERT_GE(first, 0);
  ASSERT_TRUE(Grid().EditCell(v, first, "cxGridMappingTVSource_Field_Name", "First"));
  EXPECT_EQ(Value("select Source_Field_Name from Import_Mapping where KSdb_Field_Name = 'First_Name'"), "First");
  EXPECT_EQ(w.UnassignedColumns(), (std::vector<std::string>{"Given", "Last"}));
  EXPECT_EQ(w.cxLabelFieldName->Caption(), "First_Name");
  EXPECT_EQ(w.cxMemoNote->Text(), Value("select Note from Import_Mapping where KSdb_Field_Name = 'First_Name'"));
  // From one name to another: the new one leaves, the old one returns.
  ASSERT_TRUE(Grid().EditCell(v, first, "cxGridMappingTVSource_Field_Name", "Given"));
  EXPECT_EQ(w.UnassignedColumns(), (std::vector<std::string>{"First", "Last"}));
  // The blank choice clears the mapping.
  ASSERT_TRUE(Grid().EditCell(v, first, "cxGridMappingTVSource_Field_Name", " "));
  EXPECT_EQ(Value("select count(*) from Import_Mapping where Source_Field_Name <> null"), "0");
  EXPECT_EQ(w.UnassignedColumns(), (std::vector<std::string>{"First", "Given", "Last"}));
  // Delete empties the focused cell.
  const int last = MappingRow(w, "Last_Name");
  ASSERT_TRUE(Grid().EditCell(v, last, "cxGridMappingTVSource_Field_Name", "Last"));
  ASSERT_TRUE(Grid().ClickCell(v, last, "cxGridMappingTVSource_Field_Name"));
  ASSERT_TRUE(Grid().Key(v, VK_DELETE));
  EXPECT_EQ(Value("select Source_Field_Name from Import_Mapping where KSdb_Field_Name = 'Last_Name'"), "");
  EXPECT_EQ(w.UnassignedColumns(), (std::vector<std::string>{"First", "Given", "Last"}));
  EXPECT_EQ(w.GetMappedFieldCount(), 0);
}

TEST_F(DataImportTest, ClearingTheMappingsAsksFirst) {
  Map("First_Name", "First");
  Map("Last_Name", "Last");
  TFormDataImportDlg& w = Open();
  Load(w, File("members.csv", kMembersCsv));
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 2: Map the Fields"));
  ui().Expect(Box::Question("Are you sure you want to clear all of the Source Column mappings?")).Answer(mrNo);
  ASSERT_TRUE(ui().Click(w.cxButtonClearMappings));
  EXPECT_EQ(w.GetMappedFieldCount(), 2);
  EXPECT_TRUE(w.IsFieldMapped("first_name"));
  EXPECT_TRUE(w.IsSourceColumnMapped("Last"));
  ui().Expect(Box::Question("Are you sure you want to clear all of the Source Column mappings?")).Answer(mrYes);
  ASSERT_TRUE(ui().Click(w.cxButtonClearMappings));
  EXPECT_EQ(Value("select count(*) from Import_Mapping where not Source_Field_Name is null"), "0");
  EXPECT_EQ(w.UnassignedColumns(), (std::vector<std::string>{"Birth", "City", "First", "Last"}));
}

TEST_F(DataImportTest, TheMappingReportPrintsEveryRowByFieldNameWithPageNumbers) {
  Map("Last_Name", "Surname");
  Map("City", "Town");
  TFormDataImportDlg& w = Open();
  // Step 2 before any file is loaded keeps the saved mapping.
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 2: Map the Fields"));
  EXPECT_EQ(Value("select Source_Field_Name from Import_Mapping where KSdb_Field_Name = 'City'"), "Town");
  TPageModel pages;
  ui().ExpectModal<TFormReportPreview>([&](TFormReportPreview& preview, TUiDriver&) {
    pages = preview.Model();
    preview.SetModalResult(mrOk);
  });
  ASSERT_TRUE(ui().Click(w.cxButtonPrintMappings));
  ASSERT_FALSE(pages.Pages.empty());
  std::vector<std::string> texts;
  bool numbered = true;
  for (size_t p = 0; p < pages.Pages.size(); ++p) {
    bool footer = false;
    for (const TPageItem& item : pages.Pages[p].Items) {
      if (item.Kind != TPageItemKind::Text) continue;
      texts.push_back(item.Text);
      footer = footer || item.Text == "Page " + std::to_string(p + 1) + " of " + std::to_string(pages.Pages.size());
    }
    numbered = numbered && footer;
  }
  EXPECT_TRUE(numbered);
  auto at = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) - texts.begin(); };
  EXPECT_LT(at("Keystead Database - Import Field Mappings"), static_cast<long>(texts.size()));
  for (const char* caption : {"Source Column", "KSdb Field Name", "Type", "Size", "Note"})
    EXPECT_LT(at(caption), static_cast<long>(texts.size())) << caption;
  // One band per row in field-name order: Address_Line1 before City before Last_Name.
  EXPECT_LT(at("Address_Line1"), at("City"));
  EXPECT_LT(at("City"), at("Last_Name"));
  EXPECT_EQ(at("Town") + 1, at("City"));
  EXPECT_EQ(at("Surname") + 1, at("Last_Name"));
  EXPECT_LT(at("Payment_Note"), static_cast<long>(texts.size()));
}

// ---- Step 4 ----------------------------------------------------------------------------------------------------

TEST_F(DataImportTest, EnteringStep4ReportsTheFirstMissingRequiredFieldThenTheCautions) {
  TFormDataImportDlg& w = Open();
  Load(w, File("members.csv", kMembersCsv));
  const std::string required =
      "\" and this is a required field. \r\rNote: The First_Name, Last_Name, and Birth_Date fields are required "
      "because they are used to match incoming persons with those already in the database. ";
  ui().Expect(Box::Error("Warning: No source column has been mapped to \"First_Name" + required));
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
  EXPECT_EQ(w.cxPageControl1->ActivePage(), w.cxTabSheetStep2);
  EXPECT_EQ(w.cxGridMappingTV->FocusedRow(), MappingRow(w, "First_Name"));
  EXPECT_FALSE(w.RequiredFieldsMapped());
  Map("First_Name", "First");
  ui().Expect(Box::Error("Warning: No source column has been mapped to \"Last_Name" + required));
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
  Map("Last_Name", "Last");
  Map("Birth_Date", "Birth");
  Map("Address_Line1", "City");
  Map("Postal_Code", "City");
  Map("Gender", "City");
  Map("Grade", "City");
  ui().Expect(Box::Warning("Caution: No source column has been mapped to \"City\", and while not a required field, "
                           "it is an important field that you will likely want to import."));
  ui().Expect(Box::Warning(
      "Caution: No source column has been mapped to any of the KSdb Parent Name fields. Though not required, it is "
      "important to have a parent name otherwise the import procedure will populate the Household Parent Name field "
      "of clubbers with \"Mr and Mrs\" + {Last_Name of clubber}."));
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
  EXPECT_EQ(w.cxPageControl1->ActivePage(), w.cxTabSheetStep4);
  EXPECT_TRUE(w.RequiredFieldsMapped());
  EXPECT_TRUE(w.cxButtonBeginProcessing->Enabled());
  EXPECT_TRUE(w.cxButtonSaveTheLog->Enabled());
  EXPECT_TRUE(w.cxButtonPrintTheLog->Enabled());
  EXPECT_EQ(w.cxLabelBeginNote->Caption(), "");
  // The already-imported flag holds it until the file is loaded again.
  w.SetAlreadyImported(true);
  EXPECT_FALSE(w.cxButtonBeginProcessing->Enabled());
  EXPECT_EQ(w.cxLabelMessage->Caption(), "The selected source file has already been imported.");
  EXPECT_EQ(w.cxLabelMessage->Color(), clYellow);
}

TEST_F(DataImportTest, BeginProcessingNeedsAFileMappingsAProcessableTypeAndTheRequiredFields) {
  for (const char* field : {"First_Name", "Last_Name", "Birth_Date", "City", "Parent1_Names"}) Map(field, "First");
  struct Case {
    const char* name;
    std::string file;
    bool clearMappings;
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"all present", "a.csv", false, true},
      {"no mapping", "a.csv", true, false},
      {"a TAB file", "a.txt", false, true},
      {"an .xlsx workbook", "a.xlsx", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clearMappings) Exec("update Import_Mapping set Source_Field_Name = NULL");
    TFormDataImportDlg& w = Open();
    if (c.file == "a.xlsx") Load(w, XlsxFile(Dir().File(c.file), {{"First", "Last"}, {"Anna", "Smith"}}));
    else Load(w, File(c.file, c.file.back() == 't' ? "First\tLast\r\nAnna\tSmith\r\n" : "First,Last\r\nAnna,Smith\r\n"));
    if (!c.clearMappings) {
      ui().Expect(Box::Warning("Caution: No source column has been mapped to \"Gender\"").Prefix());
    } else {
      ui().Expect(Box::Error("Warning: No source column has been mapped to \"First_Name").Prefix());
    }
    ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 4: Run the Procedure"));
    EXPECT_EQ(w.cxButtonBeginProcessing->Enabled(), c.enabled);
    ASSERT_TRUE(ui().Click(w.cxButtonClose));
    ui().Pump();
    for (const char* field : {"First_Name", "Last_Name", "Birth_Date", "City", "Parent1_Names"}) Map(field, "First");
  }
}

// ---- scenario options ------------------------------------------------------------------------------------------

TEST_F(DataImportTest, ScenarioOptionsFollowTheScenarioTheCheckBoxAndTheRegistrationDateMapping) {
  struct Case {
    bool online, checked, dateMapped;
    bool mappedEnabled, mappedSelected, noticeShown, dateBoxEnabled;
  };
  const Case cases[] = {
      {false, true, true, false, false, false, false},  {true, true, true, true, true, false, false},
      {true, true, false, false, false, true, true},    {true, false, true, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.online) + std::to_string(c.checked) + std::to_string(c.dateMapped));
    Map("Registration_Date", c.dateMapped ? "First" : "");
    TFormDataImportDlg& w = Open();
    Load(w, File("members.csv", kMembersCsv));
    ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 3: Select Options"));
    ASSERT_TRUE(ui().Click(c.online ? w.cxRadioButtonOnlineRegistration : w.cxRadioButtonInitialDataLoad));
    ASSERT_TRUE(ui().Check(c.online ? w.cxCheckBoxOnlineRegistration : w.cxCheckBoxInitialDataLoad, c.checked));
    EXPECT_EQ(w.cxCheckBoxInitialDataLoad->Enabled(), !c.online);
    EXPECT_EQ(w.cxDateEditInitialDataLoad->Enabled(), !c.online && c.checked);
    EXPECT_EQ(w.cxCheckBoxOnlineRegistration->Enabled(), c.online);
    EXPECT_EQ(w.cxRadioButtonMappedDate->Enabled(), c.mappedEnabled);
    EXPECT_EQ(w.cxRadioButtonMappedDate->Checked(), c.mappedSelected);
    EXPECT_EQ(w.cxRadioButtonGivenDate->Checked(), !c.mappedSelected);
    EXPECT_EQ(w.cxLabelNoRegistrationDate->Visible(), c.noticeShown);
    EXPECT_EQ(w.cxDateEditOnlineRegistration->Enabled(), c.dateBoxEnabled);
    if (!c.mappedSelected) EXPECT_EQ(w.cxDateEditOnlineRegistration->Date(), CurrentClubDate());
    ASSERT_TRUE(ui().Click(w.cxButtonClose));
    ui().Pump();
  }
}

TEST_F(DataImportTest, AnEmptyDateBoxOfACheckedOptionIsRefused) {
  TFormDataImportDlg& w = Open();
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 3: Select Options"));
  ASSERT_TRUE(ui().Retype(w.cxDateEditInitialDataLoad, ""));
  ui().Expect(Box::Error("A Date is required in this field when the corresponding checkbox option is selected."));
  ASSERT_TRUE(ui().Focus(w.cxCheckBoxInitialDataLoad));
  ui().Pump();
  EXPECT_EQ(w.cxPageControl1->ActivePage(), w.cxTabSheetStep3);
  EXPECT_EQ(w.ActiveControl(), w.cxDateEditInitialDataLoad);
}

// ---- edits in the grid -----------------------------------------------------------------------------------------

TEST_F(DataImportTest, EditsOfACsvFileAreSavedWithTheQuotingRuleWhenTheUserSaysYes) {
  TFormDataImportDlg& w = Open();
  const std::string csv = File("members.csv", kMembersCsv);
  Load(w, csv);
  ASSERT_TRUE(Grid().EditCell(w.cxGridSourceTV, 1, "colA", "Ann \"A\""));
  EXPECT_TRUE(w.SourceFileWasEdited());
  ui().Expect(Box::Question("The source data was modified in the grid. Do you want those changes to be saved in the "
                            "external source file? (recommended) ")
                  .Prefix())
      .Answer(mrNo);
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 2: Map the Fields"));
  EXPECT_TRUE(w.SourceFileWasEdited());
  EXPECT_EQ(Bytes(csv), kMembersCsv);
  ui().Expect(Box::Question("The source data was modified in the grid.").Prefix()).Answer(mrYes);
  ui().Expect(FileSave("Save the modified source file")).Answer(csv);
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 3: Select Options"));
  EXPECT_FALSE(w.SourceFileWasEdited());
  EXPECT_EQ(Bytes(csv),
            "First,Last,Birth,City\r\n\"Ann \"\"A\"\"\",Smith,3/9/2015,Springfield\r\nBen,\"Ray, Jr\",,Salem\r\n");
}

TEST_F(DataImportTest, EditsOfAWorkbookNeverReplaceIt) {
  TFormDataImportDlg& w = Open();
  const std::string xls = Dir().File("members.xls");
  std::ofstream(xls, std::ios::binary) << BuildXlsWorkbook(
      "Members", {{TXlsCell::OfText("First")}, {TXlsCell::OfText("Anna")}}, true);
  const std::string original = Bytes(xls);
  Load(w, xls);
  ASSERT_TRUE(Grid().EditCell(w.cxGridSourceTV, 1, "colA", "Ann"));
  ui().Expect(Box::Question("The source data was modified in the grid.").Prefix()).Answer(mrYes);
  ui().Expect(FileSave("Save the modified source file")).Answer(xls);
  ui().Expect(Box::Error("The source workbook is not replaced, because its other sheets and formats would be lost. "
                         "Choose another name."));
  ui().Expect(FileSave("Save the modified source file")).Cancel();
  ASSERT_TRUE(ui().Select(w.cxPageControl1, "Step 2: Map the Fields"));
  EXPECT_EQ(ui().LastFileDialog().fileName.substr(ui().LastFileDialog().fileName.rfind('/') + 1),
            "members (edited).xls");
  EXPECT_EQ(Bytes(xls), original);
}

}  // namespace
}  // namespace kstest::foundation
