// The "Award Message" dialog of the club programme, as the award engine
// sees it: made by the dialog registry (TFormManager::CreateDialog) by its
// class name, given what the awards were earned for, shown modally.  On
// show it lists the member's awards whose Award_ID is in the main window's
// aListOfNewAwardIDs for editing; its check boxes set the main window's
// CubbiesDefaultReceived and the two suppress flags; closing it empties the
// list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime/datetime.h"

namespace ks {

inline constexpr const char* AwardMessageDialogClass = "TFormAwardMessageEditDlg";

class IAwardMessageDialog {
 public:
  virtual ~IAwardMessageDialog() = default;
  // The date an award gets when the user marks it received.
  virtual void SetDefaultDateReceived(TDateTime aDate) = 0;
  // The member's or the book's base club.
  virtual void SetBase_Club(const std::string& aBaseClub) = 0;
  virtual void SetFormAward_Set(const std::string& aAwardSet) = 0;
  virtual void SetFormBook_ID(int32_t aBook_ID) = 0;
  virtual void SetFormPerson_ID(int32_t aPerson_ID) = 0;
  // Section awards only; 0 otherwise.
  virtual void SetFormSection_ID(int32_t aSection_ID) = 0;
};

}  // namespace ks
