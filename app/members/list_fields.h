// What the people lists share in setting up their grids and datasets.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ks {

class TDataSet;
class TGridView;

// The list's one view that shows its dataset: the others are unbound, so
// they do not read every row too.
void ShowListInView(TGridView* aShown, const std::vector<TGridView*>& aOthers);

// Persistent fields for every column of the dataset, then the calculated
// text fields (name, size), when the dataset has no fields yet.
void CreateListFields(TDataSet& aDataSet, const std::vector<std::pair<std::string, int>>& aCalculatedTexts,
                      const std::vector<std::string>& aCalculatedIntegers = {});

}  // namespace ks
