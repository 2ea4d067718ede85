#include "app/programme/section_points_sync.h"

#include <exception>
#include <utility>

#include "app/foundation/database_transaction.h"
#include "app/foundation/ravir_query.h"
#include "engine/access/query.h"
#include "platform/data/fields.h"

namespace ks {

std::function<void(int32_t)> SectionPointsBeforeSync;

namespace {

void Footnote(const TSectionPointsFeedback& f, const std::string& aText) {
  if (f.Footnote) f.Footnote(aText);
}

void Progress(const TSectionPointsFeedback& f, int aPosition, int aMax) {
  if (f.Progress) f.Progress(aPosition, aMax);
}

int32_t SetGenericPoints(int32_t aBook_ID, const char* aRequired, int aPoints) {
  TRavirQuery q("update Gen_Section set Section_Points = :vPoints where Book_ID = :vBook_ID and Required = :vRequired");
  q.Int("vPoints", aPoints).Int("vBook_ID", aBook_ID).Str("vRequired", aRequired);
  return q.Exec();
}

std::string BookName(int32_t aBook_ID) {
  TRavirQuery q("select Book_Name from Gen_Book where Book_ID = :vBook_ID");
  q.Int("vBook_ID", aBook_ID);
  const Variant v = q.Scalar();
  return v.IsNull() || v.IsEmpty() ? std::string() : v.AsString();
}

}  // namespace

int32_t UpdateGenericSectionPoints(int32_t aBook_ID, const TSectionPointsOptions& aOptions) {
  int32_t rows = 0;
  if (aOptions.SetRequired) rows += SetGenericPoints(aBook_ID, "Yes", aOptions.RequiredPoints);
  if (aOptions.SetExtraCredit) rows += SetGenericPoints(aBook_ID, "No", aOptions.ExtraCreditPoints);
  return rows;
}

int32_t SynchronizeSectionPoints(int32_t aBook_ID, const TSectionPointsOptions& aOptions,
                                 const TSectionPointsFeedback& aFeedback) {
  Footnote(aFeedback, "Now performing the synchronization of section point values in all assigned " +
                          BookName(aBook_ID) + " books...");
  std::vector<std::pair<int32_t, int32_t>> sections;
  {
    TRavirQuery q("select Section_ID, Section_Points from Gen_Section where Book_ID = :vBook_ID");
    q.Int("vBook_ID", aBook_ID);
    for (ksdb::TKSDBQuery& r = q.Open(); !r.Eof(); r.Next()) {
      TField* points = r.FieldByName("Section_Points");
      sections.emplace_back(r.FieldByName("Section_ID")->AsInteger(), points->IsNull() ? 0 : points->AsInteger());
    }
  }
  const int steps = static_cast<int>(sections.size()) * (aOptions.SomeSections ? 2 : 1);
  int step = 0;
  int32_t rows = 0;
  for (const auto& [section, points] : sections) {
    if (!aOptions.SomeSections) {
      TRavirQuery q(
          "update Section set Section_Points = :vPoints where Book_ID = :vBook_ID and Section_ID = :vSection_ID");
      q.Int("vPoints", points).Int("vBook_ID", aBook_ID).Int("vSection_ID", section);
      rows += q.Exec();
      Progress(aFeedback, ++step, steps);
      continue;
    }
    TRavirQuery dated(
        "update Section set Section_Points = :vPoints where Book_ID = :vBook_ID and Section_ID = :vSection_ID "
        "and Completed_Date >= :vFrom and Completed_Date <= :vTo");
    dated.Int("vPoints", points).Int("vBook_ID", aBook_ID).Int("vSection_ID", section);
    dated.Date("vFrom", aOptions.From).Date("vTo", aOptions.To);
    rows += dated.Exec();
    Progress(aFeedback, ++step, steps);
    TRavirQuery open(
        "update Section set Section_Points = :vPoints where Book_ID = :vBook_ID and Section_ID = :vSection_ID "
        "and Completed = :vNo");
    open.Int("vPoints", points).Int("vBook_ID", aBook_ID).Int("vSection_ID", section).Str("vNo", "No");
    rows += open.Exec();
    Progress(aFeedback, ++step, steps);
  }
  return rows;
}

TSectionPointsResult RunSectionPointValues(const std::vector<int32_t>& aBooks, const TSectionPointsOptions& aOptions,
                                           const TSectionPointsFeedback& aFeedback) {
  TSectionPointsResult result;
  const int count = static_cast<int>(aBooks.size());
  int done = 0;
  for (int32_t book : aBooks) {
    Footnote(aFeedback, "Now updating the generic section records to use the specified point values...");
    Progress(aFeedback, done, count);
    if (aFeedback.Pause) aFeedback.Pause();
    try {
      TDatabaseTransaction transaction;
      UpdateGenericSectionPoints(book, aOptions);
      Footnote(aFeedback, "Now performing the synchronization of section point values...");
      if (SectionPointsBeforeSync) SectionPointsBeforeSync(book);
      SynchronizeSectionPoints(book, aOptions, aFeedback);
      transaction.Commit();
    } catch (const std::exception& e) {
      result.Error = e.what();
      return result;
    }
    result.Synchronized = true;
    result.BooksDone.push_back(book);
    Progress(aFeedback, ++done, count);
  }
  return result;
}

std::string SectionPointsCompleteMessage(const TSectionPointsOptions& aOptions) {
  if (!aOptions.SomeSections)
    return "Synchronization Complete. All section records in the selected handbooks have been updated to the new "
           "values.";
  return "Synchronization Complete. All incomplete section records as well as those completed from " +
         DateToStr(aOptions.From) + " to " + DateToStr(aOptions.To) +
         " in the selected handbooks have been updated to the new values.";
}

}  // namespace ks
