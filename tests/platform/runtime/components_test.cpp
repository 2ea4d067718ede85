// Components, collections and string lists.
#include <gtest/gtest.h>

#include "platform/runtime/classes.h"

namespace {

using namespace ks;

// Records what it is told.
class Probe : public TComponent {
 public:
  // The base constructor runs first and tells the owner about the new component before SetName is
  // reached, so an insert notice always carries an empty name here, even when a name is passed.
  Probe(TComponent* owner, std::vector<std::string>* log, const std::string& name = "")
      : TComponent(owner), log_(log) {
    if (!name.empty()) SetName(name);
  }
  ~Probe() override {
    // The destructor body runs before the base destructor frees the owned components, so an owner
    // logs its own line ahead of theirs. A null log turns recording off.
    if (log_) log_->push_back("free " + Name());
  }
  TComponent* peer = nullptr;
  bool loadedActive = false;
  bool streamedActive = false;
  void SetActive(bool v) {
    // The value goes to one flag or the other, never both: during loading it is parked in
    // streamedActive, and Loaded applies it later.
    if (IsLoading()) streamedActive = v;
    else loadedActive = v;
  }

 protected:
  void Notification(TComponent* c, TOperation op) override {
    TComponent::Notification(c, op);
    if (log_) log_->push_back(Name() + (op == opInsert ? " insert " : " remove ") + c->Name());
    // Clearing the pointer on removal keeps peer from dangling. The comparison matters because
    // removals of unrelated components arrive here too.
    if (op == opRemove && c == peer) peer = nullptr;
  }
  void Loaded() override {
    TComponent::Loaded();
    if (log_) log_->push_back("loaded " + Name());
    // Only a recorded true is carried over; a false leaves loadedActive as it was.
    if (streamedActive) loadedActive = true;
  }

 private:
  std::vector<std::string>* log_;
};

TEST(Components, OwnerFreesWhatItOwnsLastFirst) {
  std::vector<std::string> log;
  auto* form = new Probe(nullptr, &log, "Form");
  new Probe(form, &log, "A");
  auto* b = new Probe(form, &log, "B");
  new Probe(b, &log, "C");
  EXPECT_EQ(form->ComponentCount(), 2);
  EXPECT_EQ(form->FindComponent("b"), b);
  log.clear();
  delete form;
  // Form goes first, then its list from the back: B, which frees its own C before A's turn comes.
  // Clearing the log beforehand drops the insert lines, so the whole vector can be compared.
  EXPECT_EQ(log, (std::vector<std::string>{"free Form", "free B", "free C", "free A"}));
}

TEST(Components, DestroyingAnOwnedComponentRemovesItFromItsOwner) {
  std::vector<std::string> log;
  Probe form(nullptr, &log, "Form");
  // A gets no log, so the last entry is certain to come from Form.
  auto* a = new Probe(&form, nullptr, "A");
  EXPECT_EQ(log.back(), "Form insert ");  // told before the name is given
  delete a;
  // The name is still readable while the removal is being announced, although A's derived
  // destructor has already finished.
  EXPECT_EQ(log.back(), "Form remove A");
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(Components, NamesAreIdentifiersUniqueWithinTheOwner) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  a->SetName("Table1");
  auto* b = new TComponent(&owner);
  try {
    // Table1 and TABLE1 clash because names are compared without regard to case. The message
    // quotes the spelling that was asked for, not the one in use.
    b->SetName("TABLE1");
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named TABLE1 already exists");
  }
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("Table2");
  // An empty name is accepted after a real one and is exempt from the identifier rule.
  b->SetName("");
  EXPECT_EQ(b->Name(), "");
  a->SetName("table1");  // renaming itself in another case is fine
}

TEST(Components, FreeNotificationReachesBothSides) {
  std::vector<std::string> log;
  auto* source = new Probe(nullptr, &log, "Source");
  auto* user = new Probe(nullptr, &log, "User");
  user->peer = source;
  // Neither component has an owner, so no removal would reach User by way of a common owner; this
  // call sets up the link explicitly.
  user->FreeNotification(source);
  delete source;
  EXPECT_EQ(user->peer, nullptr);
  EXPECT_NE(std::find(log.begin(), log.end(), "User remove Source"), log.end());
  delete user;  // no notification towards the freed source
}

TEST(Components, OwnedComponentsHearOfRemovalsThroughTheirOwner) {
  std::vector<std::string> log;
  Probe form(nullptr, &log, "Form");
  auto* table = new Probe(&form, &log, "Table");
  auto* source = new Probe(&form, &log, "Source");
  table->peer = source;
  // Table never called FreeNotification. Form passes the removal on to its remaining components,
  // which is how Table learns to drop peer.
  delete source;
  EXPECT_EQ(table->peer, nullptr);
}

TEST(Components, LoadedRunsAfterTheWholeTreeIsRead) {
  std::vector<std::string> log;
  Probe form(nullptr, &log, "Form");
  auto* a = new Probe(&form, &log, "A");
  auto* b = new Probe(a, &log, "B");
  form.BeginLoading();
  // B is owned by A, not directly by Form, so this shows that loading spreads down the whole tree.
  EXPECT_TRUE(b->IsLoading());
  a->SetActive(true);  // only recorded while loading
  EXPECT_FALSE(a->loadedActive);
  log.clear();
  form.EndLoading();
  // The order is deepest first: B, then its owner A, then Form. A Loaded override can therefore
  // count on the components it owns being loaded already.
  EXPECT_EQ(log, (std::vector<std::string>{"loaded B", "loaded A", "loaded Form"}));
  EXPECT_TRUE(a->loadedActive);
  EXPECT_FALSE(form.IsLoading());
}

class NamedItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  std::string name;
  std::string DisplayName() const override { return name; }
  // Only the name is copied; the target keeps its own ID. Sources of another type go on to the
  // base class.
  void Assign(const TPersistent& source) override {
    if (auto* n = dynamic_cast<const NamedItem*>(&source)) {
      name = n->name;
      return;
    }
    TCollectionItem::Assign(source);
  }
};

class Names : public TCollection {
 public:
  int updates = 0;
  std::vector<std::string> notes;

 protected:
  std::unique_ptr<TCollectionItem> CreateItem() override { return std::make_unique<NamedItem>(this); }
  void Update(TCollectionItem*) override { ++updates; }
  void Notify(TCollectionItem* item, TCollectionNotification action) override {
    // Every action other than cnAdded is noted as a minus, and the ID is used because positions
    // shift.
    notes.push_back((action == cnAdded ? "+" : "-") + std::to_string(item->ID()));
  }
};

TEST(Collections, ItemsIdsUpdatesAndAssign) {
  Names c;
  static_cast<NamedItem*>(c.Add())->name = "a";
  static_cast<NamedItem*>(c.Add())->name = "b";
  static_cast<NamedItem*>(c.Insert(0))->name = "z";
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Items(0)->DisplayName(), "z");
  // IDs follow the order of creation, not position: a is 0, b is 1, and z is 2 although it was
  // inserted at the front.
  EXPECT_EQ(c.Items(0)->ID(), 2);
  EXPECT_EQ(c.Items(2)->Index(), 2);
  c.Items(0)->SetIndex(2);
  EXPECT_EQ(c.Items(2)->DisplayName(), "z");
  // After the move the order is a, b, z, so this deletes a and notes -0. The move itself adds no
  // note.
  c.Delete(0);
  EXPECT_EQ(c.notes, (std::vector<std::string>{"+0", "+1", "+2", "-0"}));
  EXPECT_EQ(c.FindItemID(0), nullptr);
  EXPECT_THROW(c.Items(5), EListError);

  c.updates = 0;
  c.BeginUpdate();
  c.Add();
  c.Add();
  // Both additions are held back until EndUpdate, which then reports them with a single Update
  // call.
  EXPECT_EQ(c.updates, 0);
  c.EndUpdate();
  EXPECT_EQ(c.updates, 1);

  Names copy;
  copy.Assign(c);
  // The four are b, z and the two unnamed items added inside the update block, so z sits at index
  // 1.
  ASSERT_EQ(copy.Count(), 4);
  EXPECT_EQ(copy.Items(1)->DisplayName(), "z");
  TStringList notACollection;
  try {
    copy.Assign(notACollection);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TStringList to a TCollection");
  }
}

TEST(StringLists, ChangeNotificationAndUpdates) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TPersistent*) { ++changing; };
  list.OnChange = [&](TPersistent* sender) {
    EXPECT_EQ(sender, &list);
    ++changed;
  };
  list.Add("one");
  list.Insert(0, "zero");
  list.Delete(1);
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 3);
  list.BeginUpdate();
  list.Add("a");
  list.Add("b");
  list.EndUpdate();
  // Outside a block each edit reports once, giving three. The two additions in the block add just
  // one more.
  EXPECT_EQ(changed, 4);
  list.BeginUpdate();
  list.EndUpdate();  // nothing changed: nothing to report
  EXPECT_EQ(changed, 4);
  list.SetText("x\r\ny\nz");
  EXPECT_EQ(changed, 5);
  EXPECT_EQ(list.Count(), 3);
  // Both CRLF and LF end a line on input, and the last line needs no ending. On output each line
  // gets an LF, the last one included.
  EXPECT_EQ(list.Text(), "x\ny\nz\n");
}

TEST(StringLists, TextFormsAndSearch) {
  TStringList list;
  list.SetCommaText("a,\"b c\",\"d\"\"e\", f");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[1], "b c");
  EXPECT_EQ(list[2], "d\"e");
  EXPECT_EQ(list[3], "f");
  // Quotes come back only where needed: for the space in b c and for the quote in d"e, which is
  // doubled. The blank before f was skipped on reading.
  EXPECT_EQ(list.CommaText(), "a,\"b c\",\"d\"\"e\",f");
  EXPECT_EQ(list.IndexOf("B C"), 1);
  list.Clear();
  list.Add("Name=Ann");
  list.SetValue("Age", "9");
  EXPECT_EQ(list.Values("name"), "Ann");
  EXPECT_EQ(list.Values("Age"), "9");
  // Setting an empty value removes the whole line, so only Age remains.
  list.SetValue("Name", "");
  EXPECT_EQ(list.Count(), 1);

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("pear");
  sorted.Add("Apple");
  sorted.Add("apple");  // a duplicate without regard to case: ignored
  EXPECT_EQ(sorted.Count(), 2);
  EXPECT_EQ(sorted[0], "Apple");
  // A sorted list decides positions itself, so an explicit index is refused.
  EXPECT_THROW(sorted.Insert(0, "x"), EListError);
  // The same kind of duplicate that was silently ignored above now raises, here PEAR against pear.
  sorted.Duplicates = dupError;
  EXPECT_THROW(sorted.Add("PEAR"), EListError);
}

}  // namespace
