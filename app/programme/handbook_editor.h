// TFormHandbook: the editor of one generic book, opened through the window
// manager as "TFormHandbook" with a Book_ID.  It edits the book, its
// sections, club links, translations and awards; a save carries the book's
// flags, its name and its edited sections into the members' copies in one
// transaction.  Only a full administrator in the Primary edits: for anyone
// else the window is read-only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "app/foundation/form_ancestors.h"
#include "app/foundation/form_manager_windows.h"
#include "engine/access/query.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
// After the kinds it names.
#include "layouts/TFormHandbook.layout.h"

namespace ks {

// The first Section_ID of the range kept for sections made in this program.
inline constexpr int32_t kFirstLocalSectionID = 1000000;
// The next free Section_ID of that range.
int32_t NextLocalSectionID();

class TFormHandbook : public TFormHandbookLayout<TFormHandbook, TFormDataEntryAncestor>, public IHandbookWindow {
  friend TFormHandbookLayout;

 public:
  using TFormHandbookLayout::TFormHandbookLayout;

  // Loads the book; Tag stays -1 when there is none to show.
  void SetupRecord(int aBook_ID);
  // Posts the window's rows and carries the changes into the members'
  // copies; false when the member copies could not be changed.
  bool SaveHandbook();

  // ---- IHandbookWindow
  void RefreshHandbook() override;
  void SaveAllChanges() override { SaveHandbook(); }
  void CancelAllChanges() override;

  bool Editable() const { return FEditable; }
  bool RecordHasChanged() const { return FRecordHasChanged; }
  const std::set<int32_t>& ModifiedSections() const { return FModifiedSectionList; }

 protected:
  void Created() override;
  void DoRefresh() override { RefreshHandbook(); }
  void DoSave() override { SaveHandbook(); }
  void DoSaveAndClose() override;
  void DoFormClose(TCloseAction& Action) override;

 private:
  // ---- handbook_editor.cpp
  void SetStatusBar();
  void SetCaptionText();
  void SetEntranceNote();
  void ApplyRights();
  void OpenClubLinks();
  void OpenClubBooks();
  // The shared lists of the data module: base clubs, section groups, awards.
  void FillSharedLists();
  // The distinct award sets of the book's group and cumulative awards.
  void FillAwardSetLists();
  void OpenInventoryItem(const std::string& aItemNumber);
  void RecordChanged();
  // Undoes the tick of aField, posts the book and tells why.
  void UndoFlag(const char* aField, const std::string& aText, bool aInformation = false);
  bool Flag(const char* aField);
  void chkIsEntranceBookletClick(TPersistent* Sender);
  void chkCountsInAccumAwardClick(TPersistent* Sender);
  void chkIsBibleReadingClick(TPersistent* Sender);
  void ActionDeleteHandbookExecute(TPersistent* Sender);
  void ActionSetPointValuesExecute(TPersistent* Sender);
  void ActionNewSectionExecute(TPersistent* Sender);
  void ActionDeleteSectionExecute(TPersistent* Sender);
  void ActionDeleteClubLinkExecute(TPersistent* Sender);
  void ActionList1Update(TBasicAction* Action, bool& Handled);
  void BookFieldChange(TField* Sender);
  void SectionFieldChange(TField* Sender);
  void TranslationInUseChange(TField* Sender);
  void GroupAwardBeforePost(TDataSet* DataSet);
  void GroupAwardFieldChange(TField* Sender);
  void ActionExpandAllExecute(TPersistent* Sender);
  void ActionCollapseAllExecute(TPersistent* Sender);
  void ActionPrintGridExecute(TPersistent* Sender);
  void ActionOpenInventoryItemExecute(TPersistent* Sender);

  // ---- handbook_editor_save.cpp
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void PostPending();

  int32_t FFormBook_ID = 0;
  std::string FBook_Name;
  bool FNameChanged = false;
  bool FEditable = false;
  bool FInUseChanging = false;
  bool FAwardFilling = false;
  std::set<int32_t> FModifiedSectionList;
};

void RegisterHandbookEditor();

}  // namespace ks
