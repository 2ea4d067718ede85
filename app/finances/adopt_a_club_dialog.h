// TFormAdoptAClubDlg: one adopted club, edited on the data source its
// caller binds (the adopted-club list's table, in insert or edit).  OK
// refuses an empty club name and posts the row; Cancel cancels the
// pending insert or edit.  It frees itself when closed.
#pragma once

#include "app/foundation/dialog_ancestor.h"
#include "platform/data/datasource.h"
// After the kinds it names.
#include "layouts/TFormAdoptAClubDlg.layout.h"

namespace ks {

class TFormAdoptAClubDlg : public TFormAdoptAClubDlgLayout<TFormAdoptAClubDlg, TDialogAncestor> {
  friend TFormAdoptAClubDlgLayout;

 public:
  using TFormAdoptAClubDlgLayout::TFormAdoptAClubDlgLayout;

  void SetDataSource(TDataSource* aSource);

 private:
  void btnOKClick(TPersistent* Sender);
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  TDataSource* FSource = nullptr;
};

}  // namespace ks
