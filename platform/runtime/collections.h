// Collections: ordered lists of items that the collection owns.
//
// A collection creates its items itself (CreateItem, overridden by each
// collection class for its item class), so an item always belongs to exactly
// one collection; deleting an item (Delete, or Clear) destroys it.  Item IDs
// are unique within a collection and never reused.  Between BeginUpdate and
// EndUpdate changes are not reported; the last EndUpdate reports one Update
// of the whole collection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/components.h"

namespace ks {

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

class TCollectionItem : public TPersistent {
 public:
  explicit TCollectionItem(TCollection* collection) : collection_(collection) {}
  ~TCollectionItem() override = default;
  std::string ClassName() const override { return "TCollectionItem"; }

  TCollection* Collection() const { return collection_; }
  int ID() const { return id_; }
  int Index() const;
  // Moves the item within its collection.
  void SetIndex(int index);
  // The name shown for the item; the class name when not overridden.
  virtual std::string DisplayName() const { return ClassName(); }
  virtual void SetDisplayName(const std::string& value);

 protected:
  // Reports a change of this item (or of all items) to the collection.
  void Changed(bool allItems);

 private:
  friend class TCollection;
  TCollection* collection_;
  int id_ = 0;
};

class TCollection : public TPersistent {
 public:
  TCollection() = default;
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;
  std::string ClassName() const override { return "TCollection"; }

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int index);
  void Delete(int index);
  void Clear();
  TCollectionItem* FindItemID(int id) const;
  // The owning object (a component, a field definition), or nullptr.
  virtual TPersistent* GetOwner() const { return nullptr; }

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // Copies the items of another collection of the same item kind: clears this
  // one, then adds one item per source item and assigns it.
  void Assign(const TPersistent& source) override;

 protected:
  virtual std::unique_ptr<TCollectionItem> CreateItem() = 0;
  // `item` changed, or the whole collection when item is nullptr.
  virtual void Update(TCollectionItem* item) { (void)item; }
  virtual void Notify(TCollectionItem* item, TCollectionNotification action) {
    (void)item;
    (void)action;
  }
  void Changed();

 private:
  friend class TCollectionItem;
  std::vector<std::unique_ptr<TCollectionItem>> items_;
  int nextId_ = 0;
  int updateCount_ = 0;
};

// A collection that answers its owner.
class TOwnedCollection : public TCollection {
 public:
  explicit TOwnedCollection(TPersistent* owner) : owner_(owner) {}
  TPersistent* GetOwner() const override { return owner_; }

 private:
  TPersistent* owner_;
};

}  // namespace ks
