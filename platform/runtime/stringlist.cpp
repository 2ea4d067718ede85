/*
 * Implements string lists in two layers. TStrings builds searching, text conversion, name and
 * value pairs and assignment on a few virtual methods such as Get, Insert and Delete; TStringList
 * supplies these over a vector and can keep it sorted. Its edits run between Changing and Changed,
 * and bulk operations wrap themselves in BeginUpdate and EndUpdate so that listeners hear of them
 * once.
 */
#include "platform/runtime/stringlist.h"

#include <algorithm>

namespace ks {

int TStrings::Add(const std::string& s) {
  int n = Count();
  Insert(n, s);
  return n;
}

// Add may return the index of an item already there (a sorted list with dupIgnore), and that
// item's object is then replaced.
int TStrings::AddObject(const std::string& s, void* object) {
  int i = Add(s);
  PutObject(i, object);
  return i;
}

void TStrings::AddStrings(const TStrings& other) {
  BeginUpdate();
  for (int i = 0; i < other.Count(); ++i) AddObject(other.Get(i), other.GetObject(i));
  EndUpdate();
}

int TStrings::IndexOf(const std::string& s) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

// A line without "=" has the name "", so an empty name finds the first such line.
int TStrings::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Names(i), name)) return i;
  return -1;
}

int TStrings::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

std::string TStrings::Text() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) out += Get(i) + "\n";
  return out;
}

void TStrings::SetText(const std::string& text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
    Add(text.substr(i, j - i));
    // Taking an optional CR and then an optional LF makes "\r\n" one break, while "\n\n" still
    // gives an empty item between. A final break adds no extra item.
    if (j < text.size() && text[j] == '\r') ++j;
    if (j < text.size() && text[j] == '\n') ++j;
    i = j;
  }
  EndUpdate();
}

// The items a, b c and d"e become a,"b c","d""e": a quote inside a quoted item is doubled so that
// SetDelimitedText can tell it from the closing one. An empty item is quoted only when the list
// has others.
std::string TStrings::DelimitedText() const {
  std::string out;
  for (int i = 0; i < Count(); ++i) {
    std::string s = Get(i);
    bool quote = s.empty() && Count() > 1;
    for (char c : s)
      if (static_cast<unsigned char>(c) <= ' ' || c == QuoteChar || c == Delimiter) quote = true;
    if (i > 0) out += Delimiter;
    if (quote) {
      out += QuoteChar;
      for (char c : s) {
        if (c == QuoteChar) out += QuoteChar;
        out += c;
      }
      out += QuoteChar;
    } else {
      out += s;
    }
  }
  return out;
}

// Blanks separate items as the delimiter does, so "a b,c" gives three items and "a,,b" gives a, an
// empty item and b. A quote counts only at the start of an item; inside an unquoted one it is
// plain text.
void TStrings::SetDelimitedText(const std::string& text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  // The delimiter may itself be a blank, such as a tab, and must then not be skipped.
  auto skipBlanks = [&] {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ' && text[i] != Delimiter) ++i;
  };
  skipBlanks();
  while (i < text.size()) {
    std::string item;
    if (text[i] == QuoteChar) {
      ++i;
      while (i < text.size()) {
        if (text[i] == QuoteChar) {
          // Two quotes in a row stand for one in the item; a single one ends it.
          if (i + 1 < text.size() && text[i + 1] == QuoteChar) {
            item += QuoteChar;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ' && text[i] != Delimiter) item += text[i++];
    }
    Add(item);
    skipBlanks();
    if (i < text.size() && text[i] == Delimiter) {
      ++i;
      skipBlanks();
      // A delimiter at the very end announces one more, empty item: "a," gives a and "".
      if (i >= text.size()) Add(std::string());
    }
  }
  EndUpdate();
}

// Uses DelimitedText with a comma and a double quote swapped in for the call, then puts the list's
// own characters back.
std::string TStrings::CommaText() const {
  auto* self = const_cast<TStrings*>(this);
  char d = Delimiter, q = QuoteChar;
  self->Delimiter = ',';
  self->QuoteChar = '"';
  std::string r = DelimitedText();
  self->Delimiter = d;
  self->QuoteChar = q;
  return r;
}

void TStrings::SetCommaText(const std::string& text) {
  char d = Delimiter, q = QuoteChar;
  Delimiter = ',';
  QuoteChar = '"';
  SetDelimitedText(text);
  Delimiter = d;
  QuoteChar = q;
}

std::string TStrings::Names(int index) const {
  std::string s = Get(index);
  size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::Values(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueFromIndex(i);
}

std::string TStrings::ValueFromIndex(int index) const {
  std::string s = Get(index);
  size_t p = s.find('=');
  return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// An empty value removes the pair, so a name is never stored by this method with nothing after its
// "=".
void TStrings::SetValue(const std::string& name, const std::string& value) {
  int i = IndexOfName(name);
  if (value.empty()) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Add(name + "=" + value);
  } else {
    Put(i, name + "=" + value);
  }
}

// Calls nest: only the outermost pair reaches SetUpdateState, and an EndUpdate without a
// BeginUpdate is ignored.
void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(const TPersistent& source) {
  auto* src = dynamic_cast<const TStrings*>(&source);
  if (!src) {
    TPersistent::Assign(source);
    return;
  }
  // Clear below would empty the source too if both were the same list.
  if (src == this) return;
  BeginUpdate();
  Clear();
  AddStrings(*src);
  EndUpdate();
}

// Compares the strings exactly, case included, in order; objects play no part.
bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

// ---- TStringList ----

TStringList::TStringList(const TStringList& other) : TStrings() {
  // The order setting is copied with the items, so they need no new sort. The event handlers are
  // not copied.
  items_ = other.items_;
  sorted_ = other.sorted_;
  Duplicates = other.Duplicates;
  CaseSensitive = other.CaseSensitive;
}

TStringList& TStringList::operator=(const TStringList& other) {
  // Unlike the copy constructor, this takes over only strings and objects; the target keeps its
  // own sorting and duplicate rules, which the added items then follow.
  if (this != &other) Assign(other);
  return *this;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

std::string TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].s;
}

void TStringList::Put(int index, const std::string& s) {
  // Find relies on the order, which a string placed by index could break. The checks come before
  // Changing, so a refused call notifies nobody.
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].s = s;
  Changed();
}

void* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, void* object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].object = object;
  Changed();
}

void TStringList::Insert(int index, const std::string& s) {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
  if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  Changing();
  items_.insert(items_.begin() + index, Item{s, nullptr});
  Changed();
}

int TStringList::Add(const std::string& s) {
  if (!sorted_) return TStrings::Add(s);
  int index;
  if (Find(s, index)) {
    // The existing item stays and no event fires. With dupAccept the new item goes in before its
    // equals, at the index Find gave.
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) throw EListError("String list does not allow duplicates");
  }
  Changing();
  items_.insert(items_.begin() + index, Item{s, nullptr});
  Changed();
  return index;
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

int TStringList::Compare(const std::string& a, const std::string& b) const {
  return CaseSensitive ? a.compare(b) : CompareText(a, b);
}

int TStringList::IndexOf(const std::string& s) const {
  if (sorted_) {
    int i;
    return Find(s, i) ? i : -1;
  }
  // Uses Compare, so CaseSensitive counts here, unlike in the base class.
  for (int i = 0; i < Count(); ++i)
    if (Compare(items_[static_cast<size_t>(i)].s, s) == 0) return i;
  return -1;
}

// Binary search that needs the items in Compare's order. When nothing matches, index is where s
// belongs. In a, b, b, c a search for b first hits index 1; with dupAccept it goes on to the left,
// finds a smaller, and ends at 1, the first equal item.
bool TStringList::Find(const std::string& s, int& index) const {
  int lo = 0, hi = Count() - 1;
  bool found = false;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = Compare(items_[static_cast<size_t>(mid)].s, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // With hi now at mid - 1, this ends the loop with index on the match.
        if (Duplicates != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TStringList::Sort() {
  Changing();
  // A stable sort keeps items that compare equal, such as "b" and "B" without case, in their
  // earlier order.
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return Compare(a.s, b.s) < 0; });
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sorting comes before the flag is set, as Find and Add trust the order once it is. Switching
  // off leaves the items where they are.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0) {
    if (OnChange) OnChange(this);
  } else {
    changedWhileUpdating_ = true;
  }
}

// The outermost BeginUpdate clears the record and the matching EndUpdate reads it. OnChanging
// therefore runs here after the items have already changed.
void TStringList::SetUpdateState(bool updating) {
  if (updating) {
    changedWhileUpdating_ = false;
  } else if (changedWhileUpdating_) {
    changedWhileUpdating_ = false;
    if (OnChanging) OnChanging(this);
    if (OnChange) OnChange(this);
  }
}

}  // namespace ks
