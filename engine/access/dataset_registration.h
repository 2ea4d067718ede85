// The layout properties every database-bound dataset kind shares: its
// database and session names, activation, filters and the platform's
// dataset events.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "platform/data/dataset.h"
#include "platform/ui/layoutprops.h"

namespace ksdb {

// Binds each layout name to a small function that applies the read value to a component of class
// T, mostly through T's own setter. One call per dataset class is enough, because every function
// is typed on T. No component is touched here: each function gets its target as c when it is
// called.
template <class T>
void RegisterDBDataSetProperties(ks::TClassInfo& t) {
  // Active in a layout is kept until the tree has loaded (the platform's
  // dataset opens in Loaded), so the order of the lines does not matter.
  ks::Bool<T>(t, "Active", [](T* c, bool b) { c->SetActive(b); });
  ks::Bool<T>(t, "AutoCalcFields", [](T* c, bool b) { c->AutoCalcFields = b; });
  ks::Bool<T>(t, "AutoDisplayLabels", [](T* c, bool b) { c->SetAutoDisplayLabels(b); });
  ks::Str<T>(t, "DatabaseName", [](T* c, const std::string& s) { c->SetDatabaseName(s); });
  ks::Str<T>(t, "SessionName", [](T* c, const std::string& s) { c->SetSessionName(s); });
  ks::Str<T>(t, "Filter", [](T* c, const std::string& s) { c->SetFilter(s); });
  ks::Bool<T>(t, "Filtered", [](T* c, bool b) { c->SetFilteredValue(b); });
  ks::Bool<T>(t, "StoreActive", [](T* c, bool b) { c->SetStoreActive(b); });
  // The name is accepted and its value dropped, so a layout that carries it can be read without
  // changing the component.
  ks::Str<T>(t, "EngineVersion", [](T*, const std::string&) {});
  using ks::TDataSet;
  // Each pair joins an event name to the TDataSet member that holds its handler, so one function
  // body serves all events of this signature. A further notify event needs only another pair.
  for (const auto& entry :
       std::initializer_list<std::pair<const char*, ks::TDataSetNotifyEvent TDataSet::*>>{
           {"BeforeOpen", &TDataSet::BeforeOpen},       {"AfterOpen", &TDataSet::AfterOpen},
           {"BeforeClose", &TDataSet::BeforeClose},     {"AfterClose", &TDataSet::AfterClose},
           {"BeforeInsert", &TDataSet::BeforeInsert},   {"AfterInsert", &TDataSet::AfterInsert},
           {"BeforeEdit", &TDataSet::BeforeEdit},       {"AfterEdit", &TDataSet::AfterEdit},
           {"BeforePost", &TDataSet::BeforePost},       {"AfterPost", &TDataSet::AfterPost},
           {"BeforeCancel", &TDataSet::BeforeCancel},   {"AfterCancel", &TDataSet::AfterCancel},
           {"BeforeDelete", &TDataSet::BeforeDelete},   {"AfterDelete", &TDataSet::AfterDelete},
           {"BeforeScroll", &TDataSet::BeforeScroll},   {"AfterScroll", &TDataSet::AfterScroll},
           {"BeforeRefresh", &TDataSet::BeforeRefresh}, {"AfterRefresh", &TDataSet::AfterRefresh},
           {"OnCalcFields", &TDataSet::OnCalcFields},   {"OnNewRecord", &TDataSet::OnNewRecord}}) {
    // Copied out of the loop because the stored function outlives it: the list behind entry is
    // gone once the loop ends.
    auto member = entry.second;
    ks::Prop<T>(t, entry.first, [member](T* c, const ks::TLayoutValue& v, ks::TLayoutContext& ctx) {
      // A layout holds only the handler's name. HandlerLater receives that name together with the
      // address of the slot to fill in this very component.
      ctx.HandlerLater<ks::TDataSetNotifyEvent>(c, ks::layout::AsIdent(v, ctx), &(c->*member));
    });
  }
  // This handler has its own type, and its slot comes from an accessor instead of a member
  // pointer. Filling the slot does not pass through SetOnFilterRecord, so it builds no filter by
  // itself.
  ks::Prop<T>(t, "OnFilterRecord", [](T* c, const ks::TLayoutValue& v, ks::TLayoutContext& ctx) {
    ctx.HandlerLater<ks::TFilterRecordEvent>(c, ks::layout::AsIdent(v, ctx), c->OnFilterRecordSlot());
  });
  for (const auto& entry :
       std::initializer_list<std::pair<const char*, ks::TDataSetErrorEvent TDataSet::*>>{
           {"OnEditError", &TDataSet::OnEditError},
           {"OnPostError", &TDataSet::OnPostError},
           {"OnDeleteError", &TDataSet::OnDeleteError}}) {
    auto member = entry.second;
    ks::Prop<T>(t, entry.first, [member](T* c, const ks::TLayoutValue& v, ks::TLayoutContext& ctx) {
      ctx.HandlerLater<ks::TDataSetErrorEvent>(c, ks::layout::AsIdent(v, ctx), &(c->*member));
    });
  }
}

}  // namespace ksdb
