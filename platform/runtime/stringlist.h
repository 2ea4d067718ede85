// String lists: ordered lists of 8-bit strings, each with an optional object
// pointer (not owned), with change notification.
//
// OnChanging fires before and OnChange after every change; between
// BeginUpdate and EndUpdate neither fires, and the last EndUpdate fires one
// OnChanging/OnChange pair when anything changed meanwhile.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/components.h"

namespace ks {

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStrings : public TPersistent {
 public:
  std::string ClassName() const override { return "TStrings"; }

  virtual int Count() const = 0;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& s) = 0;
  virtual void* GetObject(int index) const = 0;
  virtual void PutObject(int index, void* object) = 0;
  virtual void Insert(int index, const std::string& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  std::string operator[](int index) const { return Get(index); }
  virtual int Add(const std::string& s);
  int AddObject(const std::string& s, void* object);
  void AddStrings(const TStrings& other);
  // Case-insensitive, as the platform's lists compare by default.
  virtual int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  int IndexOfObject(const void* object) const;

  // Lines joined with "\n" after each; setting splits at "\r\n", "\n" or "\r".
  std::string Text() const;
  void SetText(const std::string& text);
  // "a,b c" style: items with blanks, quotes or the delimiter are quoted.
  std::string DelimitedText() const;
  void SetDelimitedText(const std::string& text);
  std::string CommaText() const;
  void SetCommaText(const std::string& text);
  char Delimiter = ',';
  char QuoteChar = '"';
  // Name=Value pairs.
  std::string Names(int index) const;
  std::string Values(const std::string& name) const;
  void SetValue(const std::string& name, const std::string& value);
  std::string ValueFromIndex(int index) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  void Assign(const TPersistent& source) override;
  bool Equals(const TStrings& other) const;

 protected:
  // Called by implementations around each change.
  virtual void Changing() {}
  virtual void Changed() {}
  virtual void SetUpdateState(bool updating) { (void)updating; }

 private:
  int updateCount_ = 0;
};

class TStringList : public TStrings {
 public:
  TStringList() = default;
  TStringList(const TStringList& other);
  TStringList& operator=(const TStringList& other);
  std::string ClassName() const override { return "TStringList"; }

  int Count() const override { return static_cast<int>(items_.size()); }
  std::string Get(int index) const override;
  void Put(int index, const std::string& s) override;
  void* GetObject(int index) const override;
  void PutObject(int index, void* object) override;
  void Insert(int index, const std::string& s) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(const std::string& s) override;
  int IndexOf(const std::string& s) const override;

  // Sorted lists keep their items in order and add at the sorted position.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  void Sort();
  bool Find(const std::string& s, int& index) const;
  TDuplicates Duplicates = dupIgnore;
  bool CaseSensitive = false;

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void Changing() override;
  void Changed() override;
  void SetUpdateState(bool updating) override;

 private:
  struct Item {
    std::string s;
    void* object = nullptr;
  };
  void CheckIndex(int index) const;
  int Compare(const std::string& a, const std::string& b) const;
  std::vector<Item> items_;
  bool sorted_ = false;
  bool changedWhileUpdating_ = false;
};

}  // namespace ks
