// TFormSectionPointValuesDlg ("Section Point Values"): sets the point value
// of the required and the extra-credit sections of the books ticked in
// Step 1 and copies the values into the members' copies of their sections.
// Its openers make it with themselves as owner and show it modally; it
// frees itself on close, opening the point recalculation first when member
// copies were changed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/foundation/form_ancestors.h"
#include "engine/access/table.h"
#include "platform/grid/grid.h"
// After the kinds it names.
#include "layouts/TFormSectionPointValuesDlg.layout.h"

namespace ks {

class TFormSectionPointValuesDlg : public TFormSectionPointValuesDlgLayout<TFormSectionPointValuesDlg> {
  friend TFormSectionPointValuesDlgLayout;

 public:
  explicit TFormSectionPointValuesDlg(TComponent* Owner);
  ~TFormSectionPointValuesDlg() override;

  // The books ticked in Step 1.
  std::vector<int32_t> SelectedBooks();
  bool Synchronized() const { return FSynchronized; }
  ksdb::TKSDBTable* BooksTable() { return memBooks.get(); }

 protected:
  void Created() override;

 private:
  void FormShow(TPersistent* Sender);
  void FormClose(TPersistent* Sender, TCloseAction& Action);
  void cbRequiredClick(TPersistent* Sender);
  void cbExtraCreditClick(TPersistent* Sender);
  void rbSectionsClick(TPersistent* Sender);
  void btnRunClick(TPersistent* Sender);
  void FillBooks();
  void ClearMarks();

  // Step 1's rows with their marks (database "Memory").
  std::unique_ptr<ksdb::TKSDBTable> memBooks;
  bool FSynchronized = false;
};

}  // namespace ks
