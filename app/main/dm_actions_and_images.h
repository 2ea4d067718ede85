// The shared actions and images: the actions that create a new record of
// each kind (the main window's File > New menu and tool bar), the 16- and
// 24-pixel image lists every window's buttons and icons use, and the two
// image combo definitions of team colours and flags.  A data module
// without tables, created once by the start-up before the engine data
// module, owned by the application and reached through
// DMActionsAndImages().
//
// The windows the actions open belong to later subsystems: an action whose
// window no unit registered says so and changes nothing.
#pragma once

#include <string>

#include "platform/grid/grid.h"
#include "platform/ui/actions.h"
#include "platform/ui/forms.h"
#include "platform/ui/imglist.h"

namespace ks {

// Indices of the 16-pixel list that windows name.
inline constexpr int ImageTeamColorNone = 1;    // 1 to 13: the team colours
inline constexpr int ImageColorBlack = 14;
inline constexpr int ImageColorWhite = 15;
inline constexpr int ImagePrimaryDatabase = 93;
inline constexpr int ImageSecondaryDatabase = 94;
inline constexpr int ImageStayOnTopOff = 153;
inline constexpr int ImageStayOnTopOn = 200;
inline constexpr int ImageHomepageNotes = 201;  // the home page's Notes tab

// The team colours in their list order, "None" first.
inline constexpr const char* TeamColorNames[] = {"None",   "Red",    "Yellow", "Green", "Blue", "Purple", "Silver",
                                                 "Aqua",   "Orange", "Pink",   "Gold",  "Gray", "Brown"};

// True when a unit registered aClassName as a record window or a dialog;
// otherwise shows aMissingText as information.
bool WindowClassAvailable(const std::string& aClassName, const std::string& aMissingText);

class TDMActionsAndImages : public TDataModule {
 public:
  explicit TDMActionsAndImages(TComponent* Owner);
  ~TDMActionsAndImages() override;
  std::string ClassName() const override { return "TDMActionsAndImages"; }

  TImageList* ImageList16px = nullptr;
  TImageList* ImageList24px = nullptr;
  TActionList* ActionManager1 = nullptr;
  TAction* ActionNewMember = nullptr;
  TAction* ActionNewFee = nullptr;
  TAction* ActionNewAward = nullptr;
  TAction* ActionNewEvent = nullptr;
  TAction* ActionNewContact = nullptr;
  TAction* ActionNewDonation = nullptr;
  TAction* ActionNewService = nullptr;
  TAction* ActionNewTraining = nullptr;
  TAction* ActionNewItem = nullptr;
  TAction* ActionNewOrder = nullptr;
  TAction* ActionManagePhotos = nullptr;
  TGridEditRepository* cxEditRepository = nullptr;
  TGridEditRepositoryItem* teamColorComboBox = nullptr;
  TGridEditRepositoryItem* flagComboBox = nullptr;

  void ActionNewMemberExecute(TPersistent* Sender);
  void ActionNewFeeExecute(TPersistent* Sender);
  void ActionNewAwardExecute(TPersistent* Sender);
  void ActionNewEventExecute(TPersistent* Sender);
  void ActionNewContactExecute(TPersistent* Sender);
  void ActionNewDonationExecute(TPersistent* Sender);
  void ActionNewServiceExecute(TPersistent* Sender);
  void ActionNewTrainingExecute(TPersistent* Sender);
  void ActionNewItemExecute(TPersistent* Sender);
  void ActionNewOrderExecute(TPersistent* Sender);
  void ActionManagePhotosExecute(TPersistent* Sender);

 private:
  TAction* NewAction(const char* Name, const char* Caption, void (TDMActionsAndImages::*Execute)(TPersistent*));
  void FillImageLists();
  void FillEditRepository();
};

// The module, or null before the start-up created it.
TDMActionsAndImages* DMActionsAndImages();

}  // namespace ks
