/*
 * Works out which records of one cursor pass its index range and its filters, and keeps that
 * answer current while records change. A filter arrives as text, as a token tree or as a callback;
 * text is parsed, verified and folded, and trees are then graded by the optimizer. Activation
 * refreshes the range, fills one bit set per filter, indexed by record number, and ANDs the active
 * sets with the range set into the combined set that index navigation steps through. When few
 * records pass, their index keys are also kept in a sorted list. A changed record has its own bits
 * updated, after which the sets are combined again.
 */
#include "engine/storage/ksdben/filters.h"

#include <algorithm>
#include <cstring>

#include "engine/storage/ksdbcn/errors.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/engine_error.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/indexnav.h"
#include "engine/storage/ksdben/optimizer.h"
#include "engine/storage/ksdben/services.h"
#include "engine/storage/ksdblb/threads.h"

namespace ksdb {

namespace {

TKSDBExpressionServices& Services() { return KSDBGetExpressionServices(); }

// A result counts as true when one of its first bytes, at most 8, is not zero, so integers wider
// than a byte work too: a 4-byte 256 has a zero first byte but a 1 in the second. One byte is
// looked at even for a data size of 0. Null results and missing trees are false.
bool TreeResult(const TKSDBExprToken* tree) {
  if (tree == nullptr || tree->FIsNull || tree->Value() == nullptr) return false;
  const int32_t n = std::max(1, std::min<int32_t>({tree->FDataSize, 8, tree->ValueBufferSize()}));
  for (int32_t i = 0; i < n; ++i) {
    if (tree->Value()[i] != 0) return true;
  }
  return false;
}

// Every node's parent link, as the levels of constants under an AND need.
void LinkParents(TKSDBExprToken* node) {
  // The root's own parent link is not touched, because a node is linked by the call that handles
  // its parent.
  if (node == nullptr) return;
  for (TKSDBExprToken* child : {node->FLeftExpToken, node->FRightExpToken}) {
    if (child != nullptr) {
      child->FUpperExpToken = node;
      LinkParents(child);
    }
  }
  for (TKSDBExprToken* a : node->FArgumentExpTokens) {
    if (a != nullptr) {
      a->FUpperExpToken = node;
      LinkParents(a);
    }
  }
}

// Calls Release when the scope ends, also on failure.
template <class F>
struct TFinally {
  F Release;
  // A destructor is noexcept by default, so an exception leaving Release would end the program
  // instead of reaching the caller.
  ~TFinally() { Release(); }
};
// Lets a guard be written as TFinally name{lambda}, with F deduced from the lambda, whose type
// cannot be spelled out.
template <class F>
TFinally(F) -> TFinally<F>;

}  // namespace

bool TKSDBFilterHost::FilterPhysicalOrder() { return FilterNavigator().PhysicalOrder(); }

// ---------------------------------------------------------------------------
// TKSDBFilter

TKSDBFilter::TKSDBFilter(TKSDBCursorFilters* Owner, const std::string& Expression, TKSDBExprToken* NextToken,
                         bool FreeTokens, bool UseExisting, bool CalculateCosts, TKSDBFilterCallback FilterHandler)
    : FCursor(Owner) {
  // A handler takes precedence: the expression, the tokens and the ownership flag are then
  // ignored, and the filter stays a callback filter for life.
  if (FilterHandler) {
    FIsCallbackFilter = true;
    FOnFilter = std::move(FilterHandler);
  } else {
    FFreeFilterTokens = FreeTokens;
    FFilterExpr = Expression;
    FFilterTokens = NextToken;
    FCosts = CalculateCosts;
  }
  FUseExistingBitmaps = UseExisting;
  // A filter of a remote host gets no bitmap. Update, VerifyRecord and DeleteRecord use the bitmap
  // without a check, so they must not be reached for such a host.
  if (!Owner->Host().FilterIsRemote()) FFilterBitmap = std::make_unique<TKSDBSparseBitmap>();
}

// Replaces the handler of a callback filter. An empty handler is ignored, and an expression filter
// cannot be turned into a callback filter this way.
void TKSDBFilter::SetOnFilter(const TKSDBFilterCallback& handler) {
  if (FIsCallbackFilter && handler) FOnFilter = handler;
}

TKSDBFilter::~TKSDBFilter() {
  // The tree is freed only when this filter owns it, and only while the expression services that
  // do the freeing are still registered.
  if (FFreeFilterTokens && FFilterTokens != nullptr && KSDBHasExpressionServices()) {
    Services().FreeExpressionTree(FFilterTokens);
  }
  FFilterBitmap.reset();
  FIsActive = false;
  FOptimizeLevel = olNone;
}

// Grades how well indexes can answer the tree. The parent links must be in place before the
// optimizer walks it, and a rewritten tree is graded a second time because the first level
// belonged to the old shape. Callbacks and filters without a tree cannot be optimized.
void TKSDBFilter::SetOptimizeLevel() {
  if (FIsCallbackFilter || FFilterTokens == nullptr) {
    FOptimizeLevel = olNone;
    return;
  }
  TKSDBFilterOptimizer& optimizer = FCursor->Optimizer();
  LinkParents(FFilterTokens);
  optimizer.StartFromCursorIndex();
  TKSDBOptimizeLevel level = optimizer.GetExpressionOptimizeLevel(FFilterTokens, FCosts);
  FRewritten = optimizer.RewriteExpression(FFilterTokens, FCosts);
  if (FRewritten) level = optimizer.GetExpressionOptimizeLevel(FFilterTokens, FCosts);
  FOptimizeLevel = level;
}

// Fills the filter's bitmap. With eoAND the bitmap already holds the candidate records, and the
// outcome is the part of them that passes; with another operator its old content is replaced by
// the answer for the whole table.
void TKSDBFilter::Update(TKSDBExprOperator UpperOperator) {
  const bool restricted = UpperOperator == eoAND;
  if (FIsCallbackFilter) {
    FOptimizeLevel = olNone;
    FCursor->ScanRecordsIntoSet(*FFilterBitmap, nullptr, &FOnFilter, restricted);
    return;
  }
  if (FFilterTokens == nullptr) {
    // A filter without a condition lets nothing through, which matches EvaluateFilterRecord
    // returning false when it has neither tree nor callback.
    FFilterBitmap->ClearBits();
    return;
  }
  if (restricted) {
    // The candidates are passed down so that the node sets can be built for those records alone.
    // The AND afterwards is still needed, since it is what writes the answer back into the
    // filter's own bitmap.
    BuildNodeSet(FFilterTokens, FFilterBitmap.get());
    FFilterBitmap->AndBits(*FFilterTokens->Bitmap());
  } else {
    BuildNodeSet(FFilterTokens, nullptr);
    // The size chosen by the caller is saved and put back, so that the bitmap keeps covering the
    // records in use whatever size the node's set has.
    const int32_t count = FFilterBitmap->BitCount();
    FFilterBitmap->Assign(*FFilterTokens->Bitmap());
    FFilterBitmap->SetBitCount(count);
  }
}

// Drops the cached node sets but leaves parameter values alone: the empty callback keeps constants
// from being evaluated again, while the forced reset frees the bitmap of each node visited.
void TKSDBFilter::Reset() {
  if (FIsCallbackFilter || FFilterTokens == nullptr) return;
  ResetParameters(FFilterTokens, nullptr, TKSDBFieldValueCallback(), 0, true);
  FPartialNodeSets.clear();
}

// The bit is set first and EvaluateFilterRecord clears it if the record fails, so afterwards the
// bit equals the returned result. The bitmap is resized beforehand because the record may just
// have been appended, with a number beyond the old size.
bool TKSDBFilter::VerifyRecord(int32_t RecordToVerify, const uint8_t* RecordBuffer) {
  FFilterBitmap->SetBitCount(FCursor->Host().PhysicalRecordsUsed());
  FFilterBitmap->SetBit(RecordToVerify);
  return FCursor->EvaluateFilterRecord(RecordBuffer, RecordToVerify, FFilterTokens,
                                       FIsCallbackFilter ? &FOnFilter : nullptr, FFilterBitmap.get());
}

void TKSDBFilter::UpdateRecord(int32_t RecordToUpdate, const uint8_t* RecordBuffer) {
  VerifyRecord(RecordToUpdate, RecordBuffer);
}

void TKSDBFilter::DeleteRecord(int32_t RecordDeleted) { FFilterBitmap->ClearBit(RecordDeleted); }

// Evaluates the parameters again and returns whether one of them changed. The partial node sets
// depend on the old values, so they go on a change, and on a forced reset even if the tree holds
// no parameter.
bool TKSDBFilter::ResetFilterExpression(const uint8_t* RecordBuffer,
                                        const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID,
                                        bool ForceReset) {
  if (FFilterTokens == nullptr) return false;
  const bool changed = ResetParameters(FFilterTokens, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset);
  if (changed || ForceReset) FPartialNodeSets.clear();
  return changed;
}

// Walks the tree from the bottom up. A node whose operands changed loses its cached bitmap, and so
// do its ancestors, while a sibling subtree without a change keeps its own: if only the left side
// of an AND changed, the right side need not be built again.
bool TKSDBFilter::ResetParameters(TKSDBExprToken* Node, const uint8_t* RecordBuffer,
                                  const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID,
                                  bool ForceReset) {
  if (Node == nullptr) return false;
  bool result = false;
  switch (Node->FTokenType) {
    case etUNARY:
      result = ResetParameters(Node->FLeftExpToken, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset);
      break;
    case etBINARY: {
      // Both sides are evaluated before they are joined. Written as one expression with ||, a
      // change on the left would skip the right side and leave its parameters at their old values.
      const bool l = ResetParameters(Node->FLeftExpToken, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset);
      const bool r =
          ResetParameters(Node->FRightExpToken, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset);
      result = l || r;
      break;
    }
    case etEXTBINARY:
    case etFUNC:
      // The loop does not stop at the first change, for the same reason: the remaining arguments
      // may hold parameters too.
      for (TKSDBExprToken* a : Node->FArgumentExpTokens) {
        if (ResetParameters(a, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset)) result = true;
      }
      break;
    case etCONST:
      // Only a constant that stands in for a parameter can change, and only when there is a
      // callback to supply the new value.
      if (Node->FParamExpToken != nullptr && FieldEvaluationHandler) {
        result = ResetParameterValue(Node, RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset);
      }
      break;
    default:
      break;
  }
  if (result || ForceReset) Node->FreeBitmap();
  return result;
}

// Gives a constant the present value of its parameter and returns whether that made a difference.
// The parameter is evaluated with a null record, so its value has to come from the callback and
// not from the record being filtered.
bool TKSDBFilter::ResetParameterValue(TKSDBExprToken* Node, const uint8_t*,
                                      const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID,
                                      bool ForceReset) {
  TKSDBExprToken* param = Node->FParamExpToken;
  Services().EvaluateExpressionTree(param, nullptr, LocaleID, FieldEvaluationHandler, FCursor->Host().FilterCursor());
  bool changed = false;
  // Strings and values of the constant's own type are taken over as they are, size included. Other
  // types go through the numeric conversion below, because the tree was verified for the
  // constant's type.
  if (param->FDataType == KSDB_TYPE_STRING || param->FDataType == Node->FDataType) {
    changed = ForceReset || param->FIsNull != Node->FIsNull || !Node->CompareValue(param->Value(), param->FDataSize);
    if (changed) Node->CopyValue(*param);
    return changed;
  }
  // The buffer is zeroed and larger than the value: a 4-byte constant gets 32 bytes, a 40-byte one
  // gets 56. A null parameter skips the conversion and is therefore compared and stored as zeros
  // along with its null flag.
  std::vector<uint8_t> converted(static_cast<size_t>(std::max<int32_t>(Node->FDataSize, 16)) + 16, 0);
  bool failed = false;
  if (!param->FIsNull) {
    Services().ConvertNumericValue(param->FDataType, param->Value(), Node->FDataType, failed, converted.data(),
                                   Node->FDataDecimals);
  }
  changed = ForceReset || param->FIsNull != Node->FIsNull || !Node->CompareValue(converted.data(), Node->FDataSize);
  if (changed) {
    Node->FIsNull = param->FIsNull;
    if (Node->FDataSize > 0) std::memcpy(Node->Value(), converted.data(), static_cast<size_t>(Node->FDataSize));
    // A value that could not be converted is marked on the constant rather than raised here.
    Node->FInvalidValue = failed;
  }
  return changed;
}

// ---------------------------------------------------------------------------
// TKSDBCursorFilters: adding, finding, dropping

TKSDBCursorFilters::TKSDBCursorFilters(TKSDBFilterHost& Host)
    : FHost(Host), FOptimizer(std::make_unique<TKSDBFilterOptimizer>(*this)), FFilterHandles(KSDB_MAX_FILTERS, false) {}

TKSDBCursorFilters::~TKSDBCursorFilters() {
  for (TKSDBFilter* f : FFilters) {
    // The handle goes before the object, so that the handle table is not left pointing at a
    // deleted filter.
    FFilterHandles.RemoveObject(f);
    delete f;
  }
  FFilters.clear();
}

void TKSDBCursorFilters::Raise(uint16_t Code, const std::string& Message, int32_t Line, int32_t Column) const {
  KSDBRaiseError(Code, {.DatabaseName = FHost.FilterDatabaseName(),
                        .TableName = FHost.FilterTableName(),
                        .Message = Message,
                        .Line = Line,
                        .Column = Column});
}

void TKSDBCursorFilters::RaiseRemote() const { KSDBRaiseRemoteNotAvailable(FHost.FilterRemoteLocation()); }

// The returned callback captures this object by pointer, so it must not be kept longer than the
// object lives.
TKSDBFieldValueCallback TKSDBCursorFilters::FieldValueCallback() {
  return [this](const void* record, TKSDBExprToken* node, void*) {
    GetFilterFieldValue(static_cast<const uint8_t*>(record), node);
  };
}

// Creates a filter and returns its handle, without building a set; that happens on activation or
// at a later refresh. Text takes precedence over NextToken, and both over FilterHandler. With none
// of the three, KSDB_INVALIDFILTER is raised.
uint32_t TKSDBCursorFilters::AddFilter(const std::string* FilterExpr, TKSDBExprToken* NextToken, bool FreeTokens,
                                       const TKSDBFilterCallback& FilterHandler, bool UseExisting,
                                       bool CalculateCosts, bool CaseInsensitive, bool NoPartialMatch) {
  if (static_cast<int32_t>(FFilters.size()) >= KSDB_MAX_FILTERS) Raise(KSDB_INTERNALLIMIT);
  std::unique_ptr<TKSDBFilter> filter;
  const bool hasText = FilterExpr != nullptr && !FilterExpr->empty();
  if (hasText || NextToken != nullptr) {
    TKSDBExprToken* tokens = NextToken;
    if (hasText) {
      TKSDBExpressionServices& services = Services();
      // The parser and the verifier are created for the first text filter and used again for later
      // ones, which is why their error details and input are set anew for each filter.
      if (!FFilterExpressionParser) FFilterExpressionParser = services.CreateParser(FHost.FilterCursor());
      if (!FFilterExpressionVerifier) FFilterExpressionVerifier = services.CreateVerifier(FHost.FilterCursor());
      TKSDBExprParser& parser = *FFilterExpressionParser;
      parser.FErrorCode = KSDB_INVALIDFILTER;
      parser.FErrorDBName = FHost.FilterDatabaseName();
      parser.FErrorTableName = FHost.FilterTableName();
      parser.FErrorContext = "filter expression";
      parser.FObjectContext = FHost.FilterCursor();
      parser.SetExpression(*FilterExpr, 1, 1);
      parser.NextToken();
      TKSDBExprToken* parsed = parser.ParseExpression1(KSDB_PARSE_EXTENDED_PREDICATES);
      // The guard captures the variable parsed by reference and frees the tree at the end of this
      // block, also when one of the checks below raises.
      TFinally freeParsed{[&] { services.FreeExpressionTree(parsed); }};
      // Without this check, text after a complete expression would be silently ignored.
      parser.CheckEndOfExpression();
      TKSDBExprVerifier& verifier = *FFilterExpressionVerifier;
      verifier.FErrorCode = KSDB_INVALIDFILTER;
      verifier.FErrorDBName = FHost.FilterDatabaseName();
      verifier.FErrorTableName = FHost.FilterTableName();
      verifier.FErrorContext = "filter expression";
      // Resolves a column name against the table and copies its definition into the node. The
      // field number stored here is what GetFilterFieldValue later uses to find the column in a
      // record. Returning false reports an unknown column.
      verifier.FOnVerifyField = [this](TKSDBExprToken* node) {
        const TKSDBFieldDefinition* f = FHost.FilterFieldByName(node->FFieldName);
        if (f == nullptr) return false;
        node->FFieldNumber = f->FieldNum;
        node->FDataType = f->DataType;
        node->FSubType = f->SubType;
        node->SetDataSize(f->DataSize);
        node->FDataDecimals = f->DataDecimals;
        node->FSourceAlias.clear();
        return true;
      };
      // Unknown types allowed: the NULL of "IS NULL" has no type of its own.
      verifier.VerifyExpression(parsed, true, true, true);
      if (parsed->FDataType != KSDB_TYPE_BOOLEAN) {
        Raise(KSDB_INVALIDFILTER, "filter expression must be a boolean expression", parsed->FLine, parsed->FColumn);
      }
      // The column stands left in a comparison, so that it can be optimized.
      TKSDBExprToken* top = parsed;
      while (top != nullptr && top->FTokenType == etUNARY && top->FTokenOperator == eoNOT) top = top->FLeftExpToken;
      // The test from eoEQ to eoLE relies on the comparison operators standing next to each other
      // in the enumeration. 5 < A qualifies, since the column is on the right only; A < 5 and A <
      // B stay as they are.
      if (top != nullptr && (top->FTokenType == etBINARY || top->FTokenType == etCOMPARE) &&
          top->FTokenOperator >= eoEQ && top->FTokenOperator <= eoLE &&
          !services.HasFieldReference(top->FLeftExpToken) && services.HasFieldReference(top->FRightExpToken)) {
        services.ReverseComparison(top);
      }
      // The folded tree has to be independent of the parsed one, which is freed at the end of this
      // block while the filter goes on using tokens.
      tokens = services.FoldExpressionConstants(parsed, FHost.FilterLocaleID(), CaseInsensitive, NoPartialMatch,
                                                FieldValueCallback(), FHost.FilterCursor());
    }
    // A tree made from text belongs to the filter. For a tree passed in, the caller decides
    // through FreeTokens who frees it.
    filter = std::make_unique<TKSDBFilter>(this, hasText ? *FilterExpr : std::string(), tokens,
                                           hasText ? true : FreeTokens, UseExisting, CalculateCosts,
                                           TKSDBFilterCallback());
  } else if (!FilterHandler) {
    Raise(KSDB_INVALIDFILTER, "invalid filter specified");
  } else {
    filter = std::make_unique<TKSDBFilter>(this, std::string(), nullptr, false, UseExisting, false, FilterHandler);
  }
  // Nothing has been registered yet, so raising here leaves the cursor's list unchanged and the
  // unique_ptr deletes the new filter.
  if (FHost.FilterIsRemote()) RaiseRemote();
  {
    // The guard is created after BeginFilterOperation has returned, so a failed begin is not
    // followed by an end.
    FHost.BeginFilterOperation();
    TFinally unlock{[&] { FHost.EndFilterOperation(); }};
    filter->SetOptimizeLevel();
  }
  FFilterHandles.AddObject(filter.get());
  // From here on the list holds the filter as a raw pointer, and RemoveFilter, FreeAllFilters or
  // the destructor deletes it.
  TKSDBFilter* added = filter.release();
  InsertFilter(added, UseExisting);
  return static_cast<uint32_t>(added->Handle());
}

// Keeps the filters that use existing bitmaps behind those that do not, because BuildOneFilterSet
// lets a filter draw only on the sets before it. With A plain and B using existing sets, the list
// A, B becomes A, C, B when a plain C is added.
void TKSDBCursorFilters::InsertFilter(TKSDBFilter* Filter, bool UseExisting) {
  if (UseExisting) {
    FFilters.push_back(Filter);
    return;
  }
  auto at = std::find_if(FFilters.begin(), FFilters.end(), [](TKSDBFilter* f) { return f->FUseExistingBitmaps; });
  FFilters.insert(at, Filter);
}

// Handles run from 1 to KSDB_MAX_FILTERS; 0 and larger numbers are rejected before the handle
// table is asked. The filter must also stand in this cursor's list.
TKSDBFilter* TKSDBCursorFilters::FindFilter(uint32_t FilterHandle) {
  TKSDBHandleObject* object = FilterHandle == 0 || FilterHandle > static_cast<uint32_t>(KSDB_MAX_FILTERS)
                                  ? nullptr
                                  : FFilterHandles.FindObject(static_cast<int32_t>(FilterHandle));
  auto it = std::find(FFilters.begin(), FFilters.end(), static_cast<TKSDBFilter*>(object));
  // Raise must leave by an exception, because the next line dereferences the iterator.
  if (object == nullptr || it == FFilters.end()) Raise(KSDB_NOSUCHFILTER);
  return *it;
}

// Deletes the filter, so the caller's pointer is dead afterwards. FFiltersInEffect is not
// recomputed here; DropFilter does that next.
void TKSDBCursorFilters::RemoveFilter(TKSDBFilter* Filter) {
  FFilters.erase(std::remove(FFilters.begin(), FFilters.end(), Filter), FFilters.end());
  FFilterHandles.RemoveObject(Filter);
  delete Filter;
}

void TKSDBCursorFilters::FreeAllFilters() {
  std::vector<TKSDBFilter*> all;
  // The list is emptied before the first filter is deleted, so it does not contain a dead pointer
  // at any moment of the loop.
  all.swap(FFilters);
  for (TKSDBFilter* f : all) {
    FFilterHandles.RemoveObject(f);
    delete f;
  }
  UpdateFiltersInEffect();
}

void TKSDBCursorFilters::ActivateAllFilters() {
  for (TKSDBFilter* f : FFilters) f->Activate();
}

void TKSDBCursorFilters::DeactivateAllFilters() {
  for (TKSDBFilter* f : FFilters) f->Deactivate();
}

// Physical order counts as filters in effect even without a single filter, so that the combined
// set is maintained there too. An index range alone does not set the flag. Each change to the
// active filters must be followed by this call, since the building methods return early when the
// flag is false.
void TKSDBCursorFilters::UpdateFiltersInEffect() {
  FFiltersInEffect = FHost.FilterPhysicalOrder() ||
                     std::any_of(FFilters.begin(), FFilters.end(), [](TKSDBFilter* f) { return f->IsActive(); });
}

void TKSDBCursorFilters::SetFilterEventHandlers(const TKSDBFilterCallback& filterHandler) {
  for (TKSDBFilter* filter : FFilters) filter->SetOnFilter(filterHandler);
}

bool TKSDBCursorFilters::HasActiveCallbackFilter() const {
  return std::any_of(FFilters.begin(), FFilters.end(),
                     [](TKSDBFilter* f) { return f->IsCallbackFilter() && f->IsActive(); });
}

// The level of all filters ANDed together. Inactive filters count as well, and without filters the
// level is olNone.
TKSDBOptimizeLevel TKSDBCursorFilters::GetFilterOptimizeLevel() const {
  if (FFilters.empty()) return olNone;
  TKSDBOptimizeLevel level = FFilters.front()->OptimizeLevel();
  for (size_t i = 1; i < FFilters.size(); ++i) {
    level = TKSDBFilterOptimizer::EvaluateAndOptimizeLevels(level, FFilters[i]->OptimizeLevel());
  }
  return level;
}

// The order matters: BuildFilterKeys reads the combined set and its record count, and the cursor
// can be repositioned only once both the set and the keys are in place.
void TKSDBCursorFilters::AfterSetsBuilt() {
  CombineFilterSets();
  BuildFilterKeys();
  FHost.RepositionAfterFilters();
}

// Handle 0 drops all filters. For a remote host the local list is changed first, and NoRemoteCall
// then decides between a quiet return and an error.
void TKSDBCursorFilters::DropFilter(uint32_t FilterHandle, bool NoRemoteCall) {
  if (FilterHandle == 0) FreeAllFilters();
  else RemoveFilter(FindFilter(FilterHandle));
  UpdateFiltersInEffect();
  if (FHost.FilterIsRemote()) {
    if (!NoRemoteCall) RaiseRemote();
    return;
  }
  FHost.BeginFilterOperation();
  TFinally unlock{[&] { FHost.EndFilterOperation(); }};
  if (!FHost.FilterNavigator().PhysicalOrder()) FHost.FilterNavigator().RefreshRange();
  AfterSetsBuilt();
}

void TKSDBCursorFilters::DeactivateFilter(uint32_t FilterHandle) {
  if (FilterHandle == 0) DeactivateAllFilters();
  else FindFilter(FilterHandle)->Deactivate();
  UpdateFiltersInEffect();
  if (FHost.FilterIsRemote()) RaiseRemote();
  FHost.BeginFilterOperation();
  TFinally unlock{[&] { FHost.EndFilterOperation(); }};
  if (!FHost.FilterNavigator().PhysicalOrder()) FHost.FilterNavigator().RefreshRange();
  AfterSetsBuilt();
}

// Handle 0 activates all filters and builds all their sets; another handle builds just that
// filter's set.
void TKSDBCursorFilters::ActivateFilter(uint32_t FilterHandle) {
  TKSDBFilter* filter = nullptr;
  if (FilterHandle == 0) {
    ActivateAllFilters();
  } else {
    filter = FindFilter(FilterHandle);
    filter->Activate();
  }
  UpdateFiltersInEffect();
  if (FHost.FilterIsRemote()) RaiseRemote();
  FHost.BeginFilterOperation();
  TFinally unlock{[&] { FHost.EndFilterOperation(); }};
  // The range is refreshed before the sets are built because BuildRangeSet reads the begin and end
  // keys from the tree. Physical order has no index and so no range.
  if (!FHost.FilterNavigator().PhysicalOrder()) FHost.FilterNavigator().RefreshRange();
  const uint32_t started = KSDBGetTickCount();
  {
    // While this is set, RefreshRangeAndFilters returns at once, so a refresh triggered from
    // inside the build cannot start building the same sets again.
    FRangeFilterUpdating = true;
    TFinally done{[&] { FRangeFilterUpdating = false; }};
    if (filter != nullptr) BuildFilterSet(filter);
    else BuildAllFilterSets();
  }
  // Unsigned subtraction gives the right difference even if the counter wraps: from 4294967290 to
  // 10 it yields 16. The time is stored divided by 1000, so 1500 ticks become 1.5.
  const uint32_t elapsed = KSDBGetTickCount() - started;
  FFilterExecutionTime = elapsed > 0 ? elapsed / 1000.0 : 0.0;
  AfterSetsBuilt();
}

// Takes new parameter values into one filter and rebuilds its set. Handle 0 has no special meaning
// here and raises KSDB_NOSUCHFILTER.
void TKSDBCursorFilters::ResetFilter(uint32_t FilterHandle, const uint8_t* RecordBuffer,
                                     const TKSDBFieldValueCallback& FieldEvaluationHandler, int32_t LocaleID,
                                     bool ForceReset) {
  if (FHost.FilterIsRemote()) RaiseRemote();
  FHost.BeginFilterOperation();
  TFinally unlock{[&] { FHost.EndFilterOperation(); }};
  TKSDBFilter* filter = FindFilter(FilterHandle);
  // The filter must be active before the rebuild, because BuildFilterSet does nothing for an
  // inactive one.
  filter->Activate();
  UpdateFiltersInEffect();
  if (!filter->ResetFilterExpression(RecordBuffer, FieldEvaluationHandler, LocaleID, ForceReset)) return;
  {
    FRangeFilterUpdating = true;
    TFinally done{[&] { FRangeFilterUpdating = false; }};
    BuildFilterSet(filter);
  }
  AfterSetsBuilt();
}

// ---------------------------------------------------------------------------
// Building sets

bool TKSDBCursorFilters::RangeInEffect() {
  // Physical order is tested first, so the tree is not consulted when no index is in use.
  TKSDBIndexNavigator& nav = FHost.FilterNavigator();
  return !nav.PhysicalOrder() && nav.Tree().RangeInEffect();
}

// Collects the records whose keys lie within the range. The range set takes its size from the
// combined set, so SetFilterBitCount must have run before.
void TKSDBCursorFilters::BuildRangeSet() {
  if (!RangeInEffect()) return;
  TKSDBSparseBitmap& range = Sets().MutableRangeBitmap();
  range.SetBitCount(Sets().FilterBitmap().BitCount());
  range.ClearBits();
  TKSDBBTree& tree = FHost.FilterNavigator().Tree();
  tree.AddKeysInRangeToSet(tree.BeginBuffer(), tree.EndBuffer(), range);
  if (!FHost.StrictChangeDetection()) FHost.ReadUnlockTable();
}

// Prepares the candidates for one filter and lets Update narrow them. If the range admits 200 of
// 1000 records and an earlier active filter 50 of those, a filter that uses existing bitmaps
// starts from the 50. A filter at olFull does not draw on the earlier sets.
void TKSDBCursorFilters::BuildOneFilterSet(TKSDBFilter* Filter, int32_t Used) {
  TKSDBSparseBitmap& set = *Filter->FFilterBitmap;
  bool restricted = false;
  set.SetBitCount(Used);
  if (RangeInEffect()) {
    set.Assign(Sets().RangeBitmap());
    // The size is set again after each Assign, so that the set covers the records in use
    // regardless of the source's size.
    set.SetBitCount(Used);
    restricted = true;
  }
  if (Filter->OptimizeLevel() != olFull && Filter->UseExistingBitmaps()) {
    for (TKSDBFilter* before : FFilters) {
      if (before == Filter) break;
      if (!before->IsActive()) continue;
      if (restricted) {
        set.AndBits(*before->FFilterBitmap);
      } else {
        set.Assign(*before->FFilterBitmap);
        set.SetBitCount(Used);
        restricted = true;
      }
    }
  }
  // Without a range or an earlier set there are no candidates, and Update computes the set for the
  // whole table.
  Filter->Update(restricted ? eoAND : eoNOTDEFINED);
}

void TKSDBCursorFilters::BuildFilterSet(TKSDBFilter* Filter) {
  const int32_t used = FHost.PhysicalRecordsUsed();
  if (!Filter->IsActive() || used == 0) return;
  Sets().SetFilterBitCount(used);
  BuildRangeSet();
  BuildOneFilterSet(Filter, used);
}

void TKSDBCursorFilters::BuildAllFilterSets() {
  const int32_t used = FHost.PhysicalRecordsUsed();
  if (!FFiltersInEffect || used == 0) return;
  Sets().SetFilterBitCount(used);
  BuildRangeSet();
  // List order is essential here: a filter that uses existing bitmaps reads the sets of the
  // filters before it, which must already be built.
  for (TKSDBFilter* filter : FFilters) {
    if (filter->IsActive()) BuildOneFilterSet(filter, used);
  }
}

void TKSDBCursorFilters::ResetActiveFilters() {
  if (!FFiltersInEffect) return;
  for (TKSDBFilter* f : FFilters) {
    if (f->IsActive()) f->Reset();
  }
}

// Intersects the range set and the sets of the active filters into the combined set and records
// how many records it holds. With a range of 2, 3, 5 and a filter set of 3, 5, 8 the result is 3,
// 5 with a count of 2.
void TKSDBCursorFilters::CombineFilterSets() {
  if (!FFiltersInEffect) return;
  const int32_t used = FHost.PhysicalRecordsUsed();
  TKSDBIndexNavigator& nav = FHost.FilterNavigator();
  const bool range = used > 0 && RangeInEffect();
  const bool anyActive = std::any_of(FFilters.begin(), FFilters.end(), [](TKSDBFilter* f) { return f->IsActive(); });
  if (used > 0 && !range && !anyActive) {
    // Every record: kept as it is (or taken back from before the filters)
    // and grown by the appended records, not set again over the table.
    Sets().SetEveryRecord(used);
    Sets().SetFilterRecordCount(FHost.TableRecordCount());
  } else if (used == 0) {
    TKSDBSparseBitmap& combined = Sets().RebuildFilterBitmap();
    combined.SetBitCount(0);
    combined.ClearBits();
    Sets().SetFilterRecordCount(0);
  } else {
    TKSDBSparseBitmap& combined = Sets().RebuildFilterBitmap();
    // The first source is copied and the later ones are ANDed to it; an AND with the freshly
    // rebuilt set would depend on what that set holds.
    bool first = true;
    if (range) {
      combined.Assign(Sets().RangeBitmap());
      combined.SetBitCount(used);
      first = false;
    }
    for (TKSDBFilter* f : FFilters) {
      if (!f->IsActive()) continue;
      if (first) {
        combined.Assign(*f->FFilterBitmap);
        combined.SetBitCount(used);
        first = false;
      } else {
        combined.AndBits(*f->FFilterBitmap);
      }
    }
    if (range) {
      // With a range the count is capped, so that it does not exceed the number of records in the
      // table.
      Sets().SetFilterRecordCount(std::min(combined.TotalBitsSet(), FHost.TableRecordCount()));
    } else {
      Sets().SetFilterRecordCount(combined.TotalBitsSet());
    }
  }
  // Navigation over the index steps through the combined set.
  if (!nav.PhysicalOrder()) {
    nav.Tree().SetCombinedSet(&Sets().FilterBitmap(), FFiltersInEffect, Sets().FilterRecordCount());
  }
}

// Builds the key that the current index would hold for a record. The buffer starts zeroed, so
// bytes that GetKeyValues does not write compare as equal.
std::vector<uint8_t> TKSDBCursorFilters::CurrentKeyOf(const uint8_t* RecordBuffer) {
  TKSDBIndexNavigator& nav = FHost.FilterNavigator();
  std::vector<uint8_t> key(nav.KeyProperties().FKeySize, 0);
  nav.Keys().GetKeyValues(RecordBuffer, key.data());
  return key;
}

// Compares by the index the key list was built for, which need not be the current one.
// FFilterKeyIndexPos must therefore be set before the list is sorted or searched.
int TKSDBCursorFilters::CompareFilterKeys(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
  const TKSDBIndexKeys& keys = FHost.FilterNavigator().KeysAt(FFilterKeyIndexPos);
  return keys.CompareKeyBuffers(A.data(), B.data(), static_cast<int32_t>(std::min(A.size(), B.size())));
}

// Keeps the keys of the passing records in index order when they are few. 50 of 1000 records are 5
// percent, and the list is built only if that does not exceed the engine's threshold. The old list
// is cleared first, so each early return leaves it empty, which the update methods take as not in
// use.
void TKSDBCursorFilters::BuildFilterKeys() {
  if (!FFiltersInEffect) return;
  FFilterKeys.clear();
  FFilterKeyPos = 0;
  const int32_t used = FHost.PhysicalRecordsUsed();
  TKSDBIndexNavigator& nav = FHost.FilterNavigator();
  const int32_t count = Sets().FilterRecordCount();
  if (used == 0 || nav.PhysicalOrder() || RangeInEffect() || count <= 0) return;
  const double percent = static_cast<double>(count) / used * 100.0;
  if (percent > KSDBGetEngineManager()->FilterIndexThreshhold()) return;
  FFilterKeyIndexPos = nav.IndexPos();
  std::vector<uint8_t> record(static_cast<size_t>(FHost.PhysicalRecordSize()), 0);
  int32_t n = 0;
  const TKSDBSparseBitmap& combined = Sets().FilterBitmap();
  // The walk starts from 0 and NextBitSet moves n on to the next member, so record numbers begin
  // at 1. Records that cannot be read as live are left out, and the list may be shorter than the
  // count.
  while (combined.NextBitSet(n)) {
    if (!FHost.ReadFilterRecord(n, record.data())) continue;
    FFilterKeys.push_back(CurrentKeyOf(record.data()));
  }
  // Keys were added in record number order, and the stable sort keeps that order among equal keys.
  std::stable_sort(FFilterKeys.begin(), FFilterKeys.end(),
                   [this](const auto& a, const auto& b) { return CompareFilterKeys(a, b) < 0; });
}

void TKSDBCursorFilters::RefreshRangeAndFilters() {
  // A nested call leaves before the guard below exists, so it cannot clear the flag of the outer
  // call.
  if (FRangeFilterUpdating) return;
  FRangeFilterUpdating = true;
  TFinally done{[&] { FRangeFilterUpdating = false; }};
  UpdateFiltersInEffect();
  if (!FFiltersInEffect) {
    // Without filters navigation does not look at the combined set.
    TKSDBIndexNavigator& nav = FHost.FilterNavigator();
    if (!nav.PhysicalOrder()) nav.Tree().SetCombinedSet(&Sets().FilterBitmap(), false, 0);
    return;
  }
  // The cached node sets are dropped first; otherwise the builds below would reuse answers
  // computed for the earlier state of the table. The cursor is not repositioned here, unlike in
  // AfterSetsBuilt.
  ResetActiveFilters();
  BuildAllFilterSets();
  CombineFilterSets();
  BuildFilterKeys();
}

// ---------------------------------------------------------------------------
// Scans

void TKSDBFilterHost::VisitFilterRecords(int32_t First, int32_t Count,
                                         const std::function<void(int32_t, const uint8_t*)>& Visit) {
  // One buffer serves all records, so the pointer given to Visit is valid only during that call.
  std::vector<uint8_t> record(static_cast<size_t>(PhysicalRecordSize()), 0);
  for (int32_t n = First; n < First + Count; ++n) {
    // Starts as false for each record, so that a read ending in the deleted-record error passes
    // null to Visit and not the previous record's bytes. Other errors go on to the caller.
    bool live = false;
    try {
      live = ReadFilterRecord(n, record.data());
    } catch (const EKSDBEngineError& e) {
      if (e.ErrorCode() != KSDB_KEYORRECDELETED) throw;
    }
    Visit(n, live ? record.data() : nullptr);
  }
}

namespace {

// The span of record numbers from N on that one read-ahead of a restricted
// scan covers: up to Count members of Set, across gaps of at most Count / 4.
int32_t SpanOfMembers(const TKSDBSparseBitmap& Set, int32_t N, int32_t Count, int32_t Last) {
  // With a Count of 16, neighbours may differ by at most 16 / 4 + 1 = 5, which is a gap of 4
  // non-members. From N = 10 over members 10, 12 and 18, the step to 12 is taken and the step of 6
  // to 18 ends the span, giving 12 - 10 + 1 = 3. The result is at least 1.
  int32_t last = N;
  int32_t next = N;
  for (int32_t members = 1; members < Count && Set.NextBitSet(next) && next <= Last; ++members) {
    if (next - last > Count / 4 + 1) break;
    last = next;
  }
  return last - N + 1;
}

}  // namespace

// Evaluates the callback, or else the tree, on records and leaves those that pass in Set.
// Restricted means that Set holds the candidates and only they are tested; otherwise records 1 up
// to its bit count are tested and the old content is discarded.
void TKSDBCursorFilters::ScanRecordsIntoSet(TKSDBSparseBitmap& Set, TKSDBExprToken* Tree,
                                            const TKSDBFilterCallback* Callback, bool Restricted) {
  // Runs on failure too, so a condition that raises does not leave the read lock of its batch
  // behind.
  TFinally done{[&] {
    UpdateFiltersInEffect();
    if (!FHost.StrictChangeDetection()) FHost.ReadUnlockTable();
  }};
  // The allowed number of read locks sets the batch size: 10000 records with a limit of 100 give
  // batches of 100.
  const int32_t lockCount = std::max<int32_t>(1, KSDBGetEngineManager()->MaxReadLockCount());
  const bool strict = FHost.StrictChangeDetection();
  const int32_t reserve = std::max(1, FHost.FilterReadAhead());
  // A batch ends with the read lock that its first cache miss took for change
  // detection; a read-ahead stays inside its batch, so that every record is
  // read under the lock of the batch that evaluates it.  The condition is
  // evaluated on the records of the read window in place.
  auto visit = [&](int32_t n, const uint8_t* record) {
    if (record == nullptr) {
      Set.ClearBit(n);
    } else {
      EvaluateFilterRecord(record, n, Tree, Callback, &Set);
    }
  };
  if (Restricted) {
    const int32_t batch = std::max(1, Set.TotalBitsSet() / lockCount);
    int32_t n = 0, done = 0;
    // The walk reads ahead of the bit it clears, so clearing is safe.
    while (Set.NextBitSet(n)) {
      // Members still to be evaluated in the current batch: with a batch of 50 and 120 done, 30
      // are left. Since a span holds no more members than that, done lands exactly on the batch
      // boundary.
      const int32_t left = batch - done % batch;
      const int32_t span = SpanOfMembers(Set, n, std::min(reserve, left), std::min(Set.BitCount(), n + reserve - 1));
      // The non-members inside the span are read with it but not evaluated;
      // its members stay inside the batch.
      FHost.VisitFilterRecords(n, span, [&](int32_t m, const uint8_t* record) {
        // Record n is known to be a member. For the others the bit is asked for at visiting time;
        // earlier visits clear only their own bits.
        if (m != n && !Set.BitSet(m)) return;
        visit(m, record);
        ++done;
      });
      // Moves to the last number of the span, from where NextBitSet continues: n = 10 with a span
      // of 3 goes to 12.
      n += span - 1;
      if (done % batch == 0 && !strict) FHost.ReadUnlockTable();
    }
  } else {
    const int32_t count = Set.BitCount();
    const int32_t batch = std::max(1, count / lockCount);
    // The set starts empty and takes the records that pass: a scan keeping
    // few records sets few bits instead of clearing most.
    Set.ClearBits();
    auto keep = [&](int32_t n, const uint8_t* record) {
      // No set is passed, so a failing record causes no bit to be cleared; its bit is already off.
      if (record != nullptr && EvaluateFilterRecord(record, n, Tree, Callback, nullptr)) Set.SetBit(n);
    };
    for (int32_t n = 1; n <= count;) {
      // Rounds up to the end of the batch that n lies in. With batches of 100 and a read-ahead of
      // 64, the windows are 1 to 64, 65 to 100, then 101 to 164. The read lock is released between
      // the second and the third.
      const int32_t batchEnd = std::min(count, (n + batch - 1) / batch * batch);
      const int32_t window = std::min(reserve, batchEnd - n + 1);
      FHost.VisitFilterRecords(n, window, keep);
      n += window;
      if ((n - 1) % batch == 0 && !strict) FHost.ReadUnlockTable();
    }
  }
}

// Reads each member and clears those that are deleted, without evaluating a condition. A deletion
// shows either as a false result or as KSDB_KEYORRECDELETED; other errors are passed on.
void TKSDBCursorFilters::RemoveDeletedRecordsFromSet(TKSDBSparseBitmap& Set) {
  std::vector<uint8_t> record(static_cast<size_t>(FHost.PhysicalRecordSize()), 0);
  const int32_t lockCount = std::max<int32_t>(1, KSDBGetEngineManager()->MaxReadLockCount());
  const bool strict = FHost.StrictChangeDetection();
  const int32_t batch = std::max(1, Set.TotalBitsSet() / lockCount);
  int32_t n = 0, done = 0;
  while (Set.NextBitSet(n)) {
    bool live = false;
    try {
      live = FHost.ReadFilterRecord(n, record.data());
    } catch (const EKSDBEngineError& e) {
      if (e.ErrorCode() != KSDB_KEYORRECDELETED) throw;
    }
    if (!live) Set.ClearBit(n);
    if (++done % batch == 0 && !strict) FHost.ReadUnlockTable();
  }
  if (!strict) FHost.ReadUnlockTable();
}

// Clears the record's bit on failure but does not set it on success. Callers either set the bit
// beforehand, as VerifyRecord does, or act on the returned result, as the unrestricted scan does.
bool TKSDBCursorFilters::EvaluateFilterRecord(const uint8_t* RecordBuffer, int32_t RecordNumber,
                                              TKSDBExprToken* Tree, const TKSDBFilterCallback* Callback,
                                              TKSDBSparseBitmap* Set) {
  bool result = false;
  if (Callback != nullptr) {
    result = (*Callback)(FHost.FilterCursor(), static_cast<uint16_t>(FHost.PhysicalRecordSize()), RecordBuffer,
                         RecordNumber);
  } else if (Tree != nullptr) {
    Services().EvaluateExpressionTree(Tree, RecordBuffer, FHost.FilterLocaleID(), FieldValueCallback(),
                                      FHost.FilterCursor());
    result = TreeResult(Tree);
  }
  if (!result && Set != nullptr) Set->ClearBit(RecordNumber);
  return result;
}

// Copies a column's value from the record into its node. SetDataSize comes before each write,
// since the value buffer must first be large enough. An unknown field or a null record gives a
// null of size 0.
void TKSDBCursorFilters::GetFilterFieldValue(const uint8_t* RecordBuffer, TKSDBExprToken* Node) {
  if (Node->FDataSource == nullptr) Node->FDataSource = FHost.FilterCursor();
  const TKSDBFieldDefinition* f = FHost.FilterFieldByNumber(Node->FFieldNumber);
  if (f == nullptr || RecordBuffer == nullptr) {
    Node->SetDataSize(0);
    Node->FIsNull = true;
    return;
  }
  const bool pseudo = KSDBIsPseudoField(f->FieldNum);
  // An ordinary field starts with a marker byte that is 0 when the field is blank, and its data
  // follows at Offset + 1. Pseudo fields have no marker, so they begin at Offset and are not null.
  const uint8_t* value = RecordBuffer + f->Offset + (pseudo ? 0 : 1);
  const bool blank = !pseudo && RecordBuffer[f->Offset] == 0;
  if (f->DataType == KSDB_TYPE_BLOB) {
    const bool memo = f->SubType == KSDB_SUBTYPE_MEMO;
    if (blank) {
      // A memo carries a terminating zero that counts in its size, so a blank one has size 1 and a
      // 5-byte one has size 6. Other blobs have their bare length.
      Node->SetDataSize(memo ? 1 : 0);
      if (memo) Node->Value()[0] = 0;
    } else {
      const std::string blob = FHost.ReadFilterBlob(RecordBuffer, *f);
      const int32_t size = static_cast<int32_t>(blob.size()) + (memo ? 1 : 0);
      Node->SetDataSize(size);
      // Zeroing the whole buffer supplies the memo's terminator, which the copy below does not
      // write.
      if (size > 0) std::memset(Node->Value(), 0, static_cast<size_t>(Node->ValueBufferSize()));
      if (!blob.empty()) std::memcpy(Node->Value(), blob.data(), blob.size());
    }
  } else if (f->DataType == KSDB_TYPE_STRING) {
    // The length is bounded by the field size because text that fills the field need not be
    // terminated. "abc" in a 10-byte field gives a length of 3 and a node size of 4.
    const size_t length = strnlen(reinterpret_cast<const char*>(value), f->DataSize);
    Node->SetDataSize(static_cast<int32_t>(length) + 1);
    std::memcpy(Node->Value(), value, length);
    Node->Value()[length] = 0;
  } else {
    Node->SetDataSize(f->DataSize);
    if (f->DataSize > 0) std::memcpy(Node->Value(), value, f->DataSize);
  }
  Node->FIsNull = blank;
}

// ---------------------------------------------------------------------------
// Keeping sets current

bool TKSDBCursorFilters::KeyInRange(const uint8_t* RecordBuffer) {
  // Both ends of the range are inclusive. The key is built with the current index, the same one
  // whose tree supplies the bounds.
  TKSDBBTree& tree = FHost.FilterNavigator().Tree();
  const TKSDBIndexKeys& keys = FHost.FilterNavigator().Keys();
  std::vector<uint8_t> key = CurrentKeyOf(RecordBuffer);
  const int32_t size = static_cast<int32_t>(key.size());
  return keys.CompareKeyBuffers(key.data(), tree.BeginBuffer(), size) >= 0 &&
         keys.CompareKeyBuffers(key.data(), tree.EndBuffer(), size) <= 0;
}

// Tells whether a record is visible after a change and updates its bits in the range set and the
// active filters' sets on the way. The combined set is left as it is.
bool TKSDBCursorFilters::RecordInRangeAndFilters(int32_t RecordNumber, const uint8_t* RecordBuffer, bool Deleted) {
  const int32_t used = FHost.PhysicalRecordsUsed();
  if (used == 0) return false;
  const bool range = RangeInEffect();
  TKSDBSparseBitmap& rangeSet = Sets().MutableRangeBitmap();
  // A deleted record is never visible, in physical order either: without a
  // range the combined set holds deleted slots too.
  if (Deleted) {
    if (FFiltersInEffect) {
      if (range) rangeSet.ClearBit(RecordNumber);
      for (TKSDBFilter* f : FFilters) {
        if (f->IsActive()) f->DeleteRecord(RecordNumber);
      }
    }
    return false;
  }
  if (FHost.FilterNavigator().PhysicalOrder()) return true;
  if (!FFiltersInEffect) return !range || KeyInRange(RecordBuffer);
  bool result = true;
  if (range) {
    // The set is resized before the bit is written, since an appended record has a number beyond
    // the old size.
    rangeSet.SetBitCount(used);
    result = KeyInRange(RecordBuffer);
    if (result) rangeSet.SetBit(RecordNumber);
    else rangeSet.ClearBit(RecordNumber);
  }
  // The loop goes on after a failure, because VerifyRecord also brings each filter's own bit up to
  // date.
  for (TKSDBFilter* f : FFilters) {
    if (f->IsActive() && !f->VerifyRecord(RecordNumber, RecordBuffer)) result = false;
  }
  return result;
}

// Brings the range set and each active filter's set up to date for one record. The combined set
// does not yet reflect this; RefreshRangeAndFilterUpdate recombines right after.
void TKSDBCursorFilters::UpdateRecordInFilterSets(int32_t RecordNumber, const uint8_t* RecordBuffer) {
  const int32_t used = FHost.PhysicalRecordsUsed();
  if (!FFiltersInEffect || used == 0) return;
  Sets().SetFilterBitCount(used);
  if (RangeInEffect()) {
    TKSDBSparseBitmap& rangeSet = Sets().MutableRangeBitmap();
    rangeSet.SetBitCount(used);
    if (KeyInRange(RecordBuffer)) rangeSet.SetBit(RecordNumber);
    else rangeSet.ClearBit(RecordNumber);
  }
  for (TKSDBFilter* f : FFilters) {
    if (f->IsActive()) f->UpdateRecord(RecordNumber, RecordBuffer);
  }
}

// Moves a record's key within the sorted list: with keys 3, 5, 5, 9, a change from 5 to 7 removes
// one 5 and gives 3, 5, 7, 9. A null old record means that there is no key to remove. The combined
// set must be current, because its bit decides whether the new key goes in.
void TKSDBCursorFilters::UpdateFilterKey(int32_t RecordNumber, const uint8_t* RecordBuffer,
                                         const uint8_t* OldRecordBuffer) {
  // The list is usable only with the index it was built for; under another index the new key would
  // have a different layout.
  if (!FFiltersInEffect || FFilterKeys.empty() || FFilterKeyIndexPos != FHost.FilterNavigator().IndexPos()) return;
  auto less = [this](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    return CompareFilterKeys(a, b) < 0;
  };
  if (OldRecordBuffer != nullptr) {
    std::vector<uint8_t> old = CurrentKeyOf(OldRecordBuffer);
    auto it = std::lower_bound(FFilterKeys.begin(), FFilterKeys.end(), old, less);
    if (it != FFilterKeys.end() && CompareFilterKeys(*it, old) == 0) FFilterKeys.erase(it);
  }
  if (FHost.PhysicalRecordsUsed() > 0 && Sets().FilterRecordCount() > 0 &&
      Sets().FilterBitmap().BitSet(RecordNumber)) {
    std::vector<uint8_t> key = CurrentKeyOf(RecordBuffer);
    // std::move is only a cast here, and the key is moved inside insert, so upper_bound still sees
    // its full value whichever argument is evaluated first.
    FFilterKeys.insert(std::upper_bound(FFilterKeys.begin(), FFilterKeys.end(), key, less), std::move(key));
  }
}

void TKSDBCursorFilters::DeleteRecordFromFilterSets(int32_t RecordNumber) {
  if (!FFiltersInEffect || FHost.PhysicalRecordsUsed() == 0) return;
  if (RangeInEffect()) Sets().MutableRangeBitmap().ClearBit(RecordNumber);
  for (TKSDBFilter* f : FFilters) {
    if (f->IsActive()) f->DeleteRecord(RecordNumber);
  }
  Sets().SetFilterRecordCount(std::max(0, Sets().FilterRecordCount() - 1));
}

void TKSDBCursorFilters::RemoveFilterKey(const uint8_t* RecordBuffer) {
  if (!FFiltersInEffect || FFilterKeys.empty() || FFilterKeyIndexPos != FHost.FilterNavigator().IndexPos()) return;
  std::vector<uint8_t> key = CurrentKeyOf(RecordBuffer);
  auto it = std::lower_bound(FFilterKeys.begin(), FFilterKeys.end(), key,
                             [this](const auto& a, const auto& b) { return CompareFilterKeys(a, b) < 0; });
  // lower_bound returns the next greater key if this one is absent, so equality is checked before
  // erasing. Of several equal keys one is removed.
  if (it != FFilterKeys.end() && CompareFilterKeys(*it, key) == 0) FFilterKeys.erase(it);
}

// Inactive filters are included, since one activated later would otherwise reuse node sets from
// before the change.
void TKSDBCursorFilters::DiscardNodeSets() {
  // The cached sets of index-answered and evaluated nodes describe the
  // table before this change; a later build must not reuse them.
  for (TKSDBFilter* f : FFilters) f->Reset();
}

void TKSDBCursorFilters::RefreshRangeAndFilterUpdate(int32_t RecordNumber, const uint8_t* RecordBuffer,
                                                     const uint8_t* OldRecordBuffer) {
  // Comes before the early return, as node sets may be cached even when no filter is in effect.
  DiscardNodeSets();
  if (!FFiltersInEffect) return;
  UpdateRecordInFilterSets(RecordNumber, RecordBuffer);
  // UpdateFilterKey looks up the record's bit in the combined set, so the sets must be combined
  // after the record's bits change and before the key list is touched.
  CombineFilterSets();
  UpdateFilterKey(RecordNumber, RecordBuffer, OldRecordBuffer);
}

void TKSDBCursorFilters::RefreshRangeAndFilterDelete(int32_t RecordNumber, const uint8_t* RecordBuffer) {
  DiscardNodeSets();
  if (!FFiltersInEffect) return;
  DeleteRecordFromFilterSets(RecordNumber);
  // Recombining also sets the record count anew from the sets, replacing the count that was
  // lowered by one just before.
  CombineFilterSets();
  RemoveFilterKey(RecordBuffer);
}

}  // namespace ksdb
