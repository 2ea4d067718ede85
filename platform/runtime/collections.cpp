/*
 * Keeps items in an owning vector and reports changes through two virtual hooks: Notify for an
 * item just added or about to go, Update for the resulting state. Insert, Delete and a successful
 * SetIndex end in a Changed call, which stays silent while updateCount_ is above zero. Positions
 * follow the vector and may shift, while an ID comes from a counter and stays with its item.
 */
#include "platform/runtime/collections.h"

#include <algorithm>

namespace ks {

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  auto& v = collection_->items_;
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].get() == this) return static_cast<int>(i);
  return -1;
}

void TCollectionItem::SetIndex(int index) {
  int cur = Index();
  if (cur < 0 || index == cur || index < 0 || index >= collection_->Count()) return;
  auto& v = collection_->items_;
  // The item leaves the list before it is inserted again, so it ends up exactly at `index`: moving
  // A to 2 in A B C gives B C, then B C A.
  std::unique_ptr<TCollectionItem> self = std::move(v[static_cast<size_t>(cur)]);
  v.erase(v.begin() + cur);
  v.insert(v.begin() + index, std::move(self));
  Changed(true);
}

void TCollectionItem::SetDisplayName(const std::string& value) {
  (void)value;
  Changed(false);
}

void TCollectionItem::Changed(bool allItems) {
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(allItems ? nullptr : this);
}

TCollection::~TCollection() {
  // Items go without notifications: the derived collection is already gone.
  items_.clear();
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int index) {
  std::unique_ptr<TCollectionItem> item = CreateItem();
  item->collection_ = this;
  item->id_ = nextId_++;
  TCollectionItem* raw = item.get();
  index = std::clamp(index, 0, Count());
  items_.insert(items_.begin() + index, std::move(item));
  Notify(raw, cnAdded);
  Changed();
  return raw;
}

void TCollection::Delete(int index) {
  // Items throws on a bad index before anything changes. Notify must run before the erase, which
  // destroys the item.
  TCollectionItem* item = Items(index);
  Notify(item, cnDeleting);
  items_.erase(items_.begin() + index);
  Changed();
}

void TCollection::Clear() {
  if (items_.empty()) return;
  BeginUpdate();
  try {
    while (!items_.empty()) Delete(Count() - 1);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  for (auto& i : items_)
    if (i->id_ == id) return i.get();
  return nullptr;
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  Changed();
}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::Assign(const TPersistent& source) {
  auto* src = dynamic_cast<const TCollection*>(&source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  if (src == this) return;
  BeginUpdate();
  try {
    // Clear's own update pair nests inside this one, so its EndUpdate reports nothing while the
    // list is half built.
    Clear();
    for (auto& item : src->items_) Add()->Assign(*item);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace ks
