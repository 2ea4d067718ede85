// TFormOrderContactAndShipToDlg: the contact person and the ship-to address
// of one supply order, edited on the order window's data source.  OK
// ("Save and Close") leaves the values in the order's pending edit, which
// the order window posts; Cancel puts back the values the dialog showed
// and leaves every other pending change of the order alone.
#pragma once

#include <array>
#include <string>

#include "app/foundation/dialog_ancestor.h"
#include "platform/data/datasource.h"
// After the kinds it names.
#include "layouts/TFormOrderContactAndShipToDlg.layout.h"

namespace ks {

class TFormOrderContactAndShipToDlg
    : public TFormOrderContactAndShipToDlgLayout<TFormOrderContactAndShipToDlg, TDialogAncestor> {
  friend TFormOrderContactAndShipToDlgLayout;

 public:
  using TFormOrderContactAndShipToDlgLayout::TFormOrderContactAndShipToDlgLayout;

  // The eight columns the dialog edits.
  static const std::array<const char*, 8>& EditedColumns();
  // Binds the editors to the order and remembers the values they show.
  void SetOrderSource(TDataSource* aSource);

 protected:
  void Created() override;

 private:
  void FormCloseQuery(TPersistent* Sender, bool& CanClose);
  void Restore();

  TDataSource* FSource = nullptr;
  std::array<Variant, 8> FShown;
};

}  // namespace ks
