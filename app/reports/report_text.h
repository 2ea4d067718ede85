#pragma once
// Small text steps that the report windows share.

#include <cstdint>
#include <string>

#include "platform/data/dataset.h"

namespace ks {

// A field's text; empty for a field the dataset does not have or a null.
std::string ReportFieldText(TDataSet* aDataSet, const char* aName);
// A field's whole number; 0 for a field the dataset does not have or a null.
int32_t ReportFieldInt(TDataSet* aDataSet, const char* aName);

// A list as a report prints it, a blank after every comma
// ("Sparks,T&T" becomes "Sparks, T&T").
std::string CommaBlank(const std::string& aText);
// The same, without a second blank after a comma that already has one.
std::string CommaBlankOnce(const std::string& aText);

}  // namespace ks
