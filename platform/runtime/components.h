// Persistent objects and components: the runtime's object model.
//
// TPersistent promises: Assign(source) copies what this class knows of
// source; when neither side knows the other it raises EConvertError
// "Cannot assign a <source class> to a <destination class>".
//
// TComponent promises:
// - Ownership.  A component created with an owner is destroyed by that
//   owner (owned components are created with new and never also held by a
//   smart pointer or on the stack).  Destroying a component first removes it
//   from its owner.  Owned components are destroyed last first.
// - Names.  Name is empty or an identifier (letter or "_", then letters,
//   digits, "_"), unique among the owner's components without regard to case.
// - Free notification.  A.FreeNotification(B) makes each of A and B call
//   the other's Notification(x, opRemove) when x is destroyed, so that plain
//   pointers between components that do not own each other can be dropped.
//   An owner is told of every component it gains (opInsert) and loses
//   (opRemove); TComponent::Notification passes each notification on to the
//   owned components.
// - Loading.  Between BeginLoading() and EndLoading() a component tree is in
//   csLoading (and csReading) state: property writes that act at once (such
//   as a dataset's Active) only record the value.  EndLoading() then calls
//   Loaded() on each component of the tree, owned components before their
//   owner, in creation order; an override of Loaded calls the base first and
//   then applies what it recorded.
// - Destruction.  By the time ~TComponent runs the derived parts are gone, so
//   notifications during it reach TComponent::Notification only.  A class
//   that keeps pointers into its owned components, or that must run its own
//   virtual clean-up (a dataset that closes), calls Destroying() and does that
//   work in its own destructor; DestroyComponents() may be called there too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/sysutils.h"

namespace ks {

class TPersistent {
 public:
  virtual ~TPersistent() = default;
  virtual std::string ClassName() const { return "TPersistent"; }
  virtual void Assign(const TPersistent& source);

 protected:
  // Called by Assign when this class does not know `source`: lets the source
  // copy itself into `dest`.  The default raises the assign error.
  virtual void AssignTo(TPersistent& dest) const;
  [[noreturn]] void AssignError(const TPersistent* source) const;
};

// The plain event: Sender only.  Events are empty (unassigned) by default.
using TNotifyEvent = std::function<void(TPersistent* sender)>;

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : uint32_t {
  csLoading = 0x0001,
  csReading = 0x0002,
  csWriting = 0x0004,
  csDestroying = 0x0008,
  csDesigning = 0x0010,
  csUpdating = 0x0020,
};

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_.at(static_cast<size_t>(index)); }
  // Index in the owner's list, -1 without owner.
  int ComponentIndex() const;
  TComponent* FindComponent(const std::string& name) const;
  // Moves an existing component to this owner (nullptr: removes it).
  void InsertComponent(TComponent* component);
  void RemoveComponent(TComponent* component);
  void DestroyComponents();

  const std::string& Name() const { return name_; }
  // Raises EComponentError "'%s' is not a valid component name" or
  // "A component named %s already exists".
  virtual void SetName(const std::string& newName);

  uint32_t ComponentState() const { return state_; }
  bool IsLoading() const { return (state_ & csLoading) != 0; }
  bool IsReading() const { return (state_ & csReading) != 0; }
  bool IsDestroying() const { return (state_ & csDestroying) != 0; }
  bool IsDesigning() const { return (state_ & csDesigning) != 0; }
  void SetDesigning(bool value, bool setChildren = true);

  void FreeNotification(TComponent* component);
  void RemoveFreeNotification(TComponent* component);

  // Loading of this component and everything it owns (see above).
  void BeginLoading();
  void EndLoading();

  // A user-defined value, as the platform offers on every component.
  intptr_t Tag = 0;

 protected:
  virtual void Notification(TComponent* component, TOperation operation);
  // Clears csLoading; overrides apply what they recorded while loading.
  virtual void Loaded();
  // Marks the component (and what it owns) as being destroyed.
  void Destroying();
  void SetComponentState(uint32_t flags, bool on);

 private:
  void SetLoadingTree(bool on);
  void CallLoadedTree();
  void RemoveNotification(TComponent* component);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::vector<TComponent*> components_;
  std::vector<TComponent*> freeNotifies_;
  uint32_t state_ = 0;
};

// Objects that can write themselves to a stream and read themselves back
// (pictures, string lists), so that a parameter or BLOB can take them.
class IStreamPersist {
 public:
  virtual ~IStreamPersist() = default;
  virtual void LoadFromStream(class TStream& stream) = 0;
  virtual void SaveToStream(class TStream& stream) = 0;
};

class EComponentError : public Exception {
 public:
  using Exception::Exception;
};

bool IsValidIdent(const std::string& name);

}  // namespace ks
