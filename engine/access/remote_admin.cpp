// The administration family's rows: for each request code, the items it
// sends and the items it reads, in order and width.  One routine
// (TKSDBRemoteSession::RemoteExchange) performs them all.
#include <cstring>
#include <map>

#include "engine/access/remote_session.h"
#include "engine/storage/ksdbcn/errors.h"

namespace ksdb {

namespace {

// Width 0 marks text of any length. RemoteExchange checks the size of an item only when its width
// is above zero.
const TKSDBRemoteItem kText{0};
// The third field marks a list: a 4-byte count followed by that many strings. Its names travel in
// Lists and not in Items, though the item still uses up a position in the row.
const TKSDBRemoteItem kList{0, 0, true};
// An item of exactly this many raw bytes. The caller supplies and receives it as a std::string
// holding those bytes, not as printed digits.
constexpr TKSDBRemoteItem Fixed(int32_t width) { return TKSDBRemoteItem{width}; }
const TKSDBRemoteItem kFlag = Fixed(1);
const TKSDBRemoteItem kWord = Fixed(4);
const TKSDBRemoteItem kDate = Fixed(8);
// Maximum connections travel only to and from servers 4.09 on.
const TKSDBRemoteItem kMaxConnections{2, KSDB_REMOTE_V409};
// Marks an item that is in the reply only when the row's first item is a non-zero flag. The
// parameter is a copy, so the shared constants stay unmarked.
constexpr TKSDBRemoteItem Found(TKSDBRemoteItem item) {
  item.WhenFound = true;
  return item;
}

// Shared by adding and modifying a user. The read row of REQUEST_GETUSER has the same items
// without the first text.
const std::vector<TKSDBRemoteItem> kUser{kText, kText, kText, kFlag, kMaxConnections};
// Order and widths are the wire format, so a change here alters both the add and the modify
// request and, through EventRead, the reply as well.
const std::vector<TKSDBRemoteItem> kEvent{kText,   kText,    Fixed(1), kDate,    kDate,   kDate,   kDate,
                                          Fixed(2), Fixed(7), Fixed(1), Fixed(1), Fixed(12)};
// The two lists are items 7 and 8 of the row, counted from zero, and use Lists[0] and Lists[1].
const std::vector<TKSDBRemoteItem> kConfig{kFlag,    Fixed(2), Fixed(2), Fixed(2), Fixed(2),
                                           Fixed(2), kText,    kList,    kList};

// Derives the reply from the row that is sent: the leading text is dropped and one date added at
// the end, so 12 items sent correspond to 12 read, each shifted by one place.
std::vector<TKSDBRemoteItem> EventRead() {
  std::vector<TKSDBRemoteItem> read(kEvent.begin() + 1, kEvent.end());
  read.push_back(kDate);
  return read;
}

// Built on the first call and kept for the rest of the program, so pointers to its rows stay
// valid.
const std::map<uint16_t, TKSDBRemoteRequest>& Rows() {
  static const std::map<uint16_t, TKSDBRemoteRequest> rows = [] {
    const std::vector<TKSDBRemoteRequest> list{
        // Users
        {REQUEST_GETUSERNAMES, {}, {kList}},
        {REQUEST_GETUSER, {kText}, {kText, kText, kFlag, kMaxConnections}},
        {REQUEST_ADDUSER, kUser, {}},
        {REQUEST_MODIFYUSER, kUser, {}},
        {REQUEST_MODIFYUSERPASSWORD, {kText, kText}, {}},
        {REQUEST_DELETEUSER, {kText}, {}},
        // Databases, their users and rights
        {REQUEST_GETDBNAMES, {}, {kList}},
        {REQUEST_GETDB, {kText}, {kText, kText}},
        {REQUEST_ADDDB, {kText, kText, kText}, {}},
        {REQUEST_MODIFYDB, {kText, kText, kText}, {}},
        {REQUEST_DELETEDB, {kText}, {}},
        {REQUEST_GETDBUSERNAMES, {kText}, {kList}},
        {REQUEST_GETDBUSER, {kText, kText}, {kWord}},
        {REQUEST_ADDDBUSER, {kText, kText, kWord}, {}},
        {REQUEST_MODIFYDBUSER, {kText, kText, kWord}, {}},
        {REQUEST_DELETEDBUSER, {kText, kText}, {}},
        // Procedures, their users and rights
        {REQUEST_GETPROCNAMES, {}, {kList}},
        {REQUEST_GETPROC, {kText}, {kText}},
        {REQUEST_ADDPROC, {kText, kText}, {}},
        {REQUEST_MODIFYPROC, {kText, kText}, {}},
        {REQUEST_DELETEPROC, {kText}, {}},
        {REQUEST_GETPROCUSERNAMES, {kText}, {kList}},
        {REQUEST_GETPROCUSER, {kText, kText}, {kWord}},
        {REQUEST_ADDPROCUSER, {kText, kText, kWord}, {}},
        {REQUEST_MODIFYPROCUSER, {kText, kText, kWord}, {}},
        {REQUEST_DELETEPROCUSER, {kText, kText}, {}},
        // Scheduled events
        {REQUEST_GETEVENTNAMES, {}, {kList}},
        {REQUEST_GETEVENT, {kText}, EventRead()},
        {REQUEST_ADDEVENT, kEvent, {}},
        {REQUEST_MODIFYEVENT, kEvent, {}},
        {REQUEST_DELETEEVENT, {kText}, {}},
        // Configuration and the log
        {REQUEST_GETCONFIG, {}, kConfig},
        {REQUEST_MODIFYCONFIG, kConfig, {}},
        {REQUEST_GETLOGCOUNT, {}, {kWord}},
        {REQUEST_GETLOGRECORD, {kWord}, {Fixed(416)}},
        // Start, stop, up time and memory use
        {REQUEST_STARTSERVER, {}, {}},
        {REQUEST_STOPSERVER, {}, {}},
        {REQUEST_GETUPTIME, {}, {kDate}},
        {REQUEST_GETMEMORYUSAGE, {}, {kDate}},
        // Names, addresses, ports and thread caches
        {REQUEST_GETSERVERNAME, {}, {kText}},
        {REQUEST_GETSERVERDESC, {}, {kText}},
        {REQUEST_GETMAINADDRESS, {}, {kText}},
        {REQUEST_GETADMINADDRESS, {}, {kText}},
        {REQUEST_GETMAINPORT, {}, {kWord}},
        {REQUEST_GETADMINPORT, {}, {kWord}},
        {REQUEST_GETMAINTHREADCACHESIZE, {}, {kWord}},
        {REQUEST_GETADMINTHREADCACHESIZE, {}, {kWord}},
        // Sessions
        {REQUEST_GETSESSIONS, {}, {kWord}},
        {REQUEST_GETCONNECTEDSESSIONS, {}, {kWord}},
        {REQUEST_GETSESSIONINFO,
         {kWord},
         {kFlag, Found(kWord), Found(kDate), Found(kDate), Found(kText), Found(kText), Found(kFlag), Found(kText)}},
        {REQUEST_DISCONNECTSESSION, {kWord}, {kFlag}},
        {REQUEST_REMOVESESSION, {kWord}, {kFlag}},
        // The server's clock
        {REQUEST_GETDATETIME, {}, {kDate}},
        {REQUEST_GETUTCDATETIME, {}, {kDate}},
    };
    std::map<uint16_t, TKSDBRemoteRequest> m;
    // emplace keeps the first row for a code; a second row with the same code would be dropped
    // without a sign.
    for (const TKSDBRemoteRequest& r : list) m.emplace(r.Code, r);
    return m;
  }();
  return rows;
}

}  // namespace

// Gives null for a code without a row, which RemoteAdmin turns into an error.
const TKSDBRemoteRequest* KSDBRemoteAdminRequest(uint16_t code) {
  const auto& rows = Rows();
  auto it = rows.find(code);
  return it == rows.end() ? nullptr : &it->second;
}

// The codes come out in ascending order, as the map is sorted by code, and not in the order of the
// list above.
std::vector<uint16_t> KSDBRemoteAdminCodes() {
  std::vector<uint16_t> codes;
  for (const auto& row : Rows()) codes.push_back(row.first);
  return codes;
}

// ---------------------------------------------------------------------------
// The administration family

std::vector<std::string> TKSDBRemoteSession::RemoteRequest(const TKSDBRemoteRequest& request,
                                                           const std::vector<std::string>& sent) {
  // Only Items are handed back. A row that reads a list needs RemoteExchange, and a list to be
  // sent goes out from here with a count of zero.
  return RemoteExchange(request, TKSDBRemoteValues{sent, {}}).Items;
}

// Walks the row twice, once to pack and once to unpack. Items are found by their position in the
// row even when some are skipped, so callers can use the same indexes for every server version.
TKSDBRemoteValues TKSDBRemoteSession::RemoteExchange(const TKSDBRemoteRequest& request,
                                                     const TKSDBRemoteValues& sent) {
  // Gives the result its full shape first, so a local session returns blanks in the right places.
  TKSDBRemoteValues read = KSDBEmptyRemoteValues(request);
  if (!IsRemote()) return read;
  TKSDBRemoteRequestScope scope(*this);
  CheckForConnection(true);
  SetRequestCode(request.Code);
  BeginPack();
  // Connect stores the server's version, so it is read after the connection check.
  const int64_t version = RemoteEngineVersion();
  size_t list = 0;
  for (size_t i = 0; i < request.Sent.size(); ++i) {
    const TKSDBRemoteItem& item = request.Sent[i];
    // The item is left out but keeps its index. Adding a user on a server before 4.09 sends items
    // 0 to 3 and ignores item 4.
    if (version < item.FromVersion) continue;
    if (item.List) {
      static const std::vector<std::string> none;
      const std::vector<std::string>& names = list < sent.Lists.size() ? sent.Lists[list] : none;
      // Counts lists only, while i counts every item of the row.
      ++list;
      const int32_t count = static_cast<int32_t>(names.size());
      Pack(&count, 4);
      for (const std::string& n : names) PackString(n);
      continue;
    }
    // A missing item counts as empty, which is fine for text but fails the check below when a
    // width is given.
    const std::string& value = i < sent.Items.size() ? sent.Items[i] : std::string();
    // A kWord item must hold four bytes, so the single character 7 is refused. This happens before
    // anything is sent.
    if (item.Width > 0 && static_cast<int32_t>(value.size()) != item.Width)
      KSDBRaiseError(KSDB_REQUESTBUILD, {.Message = "an item of the wrong width"});
    PackString(value);
  }
  EndPack();
  SendReceive();
  CheckForException();
  // Read into temporaries: a reply that stops part-way changes nothing.
  TKSDBRemoteValues got = read;
  // Starts again at zero, now counting the lists of the reply.
  list = 0;
  for (size_t i = 0; i < request.Read.size(); ++i) {
    const TKSDBRemoteItem& item = request.Read[i];
    if (version < item.FromVersion) continue;
    // With a zero flag the rest of the row is absent from the reply, so reading on would run past
    // its end. The remaining items stay empty. This relies on item 0 being the flag and on
    // conditional items coming last.
    if (item.WhenFound && (got.Items[0].empty() || got.Items[0][0] == 0)) break;
    if (item.List) {
      int32_t count = 0;
      UnpackExact(&count, 4);
      // Every name takes at least its 4-byte length.
      if (count < 0 || static_cast<int64_t>(count) * 4 > RemainingReplySize()) Fault(TPacketFault::Content);
      std::vector<std::string>& names = got.Lists[list++];
      names.resize(static_cast<size_t>(count));
      for (std::string& n : names) UnpackString(n);
    } else if (item.Width > 0) {
      // The string must have its full size first, because UnpackExact writes straight into it.
      got.Items[i].resize(static_cast<size_t>(item.Width));
      UnpackExact(got.Items[i].data(), item.Width);
    } else {
      UnpackString(got.Items[i]);
    }
  }
  return got;
}

// Makes one Items entry per read item, lists included, so positions match the row, and one Lists
// entry per list. Fixed-width items start as empty strings and not as zero bytes, so check the
// size before decoding one.
TKSDBRemoteValues KSDBEmptyRemoteValues(const TKSDBRemoteRequest& request) {
  TKSDBRemoteValues values;
  values.Items.resize(request.Read.size());
  for (const TKSDBRemoteItem& item : request.Read)
    if (item.List) values.Lists.emplace_back();
  return values;
}

void TKSDBRemoteSession::CallRemoteProcedure(const std::string& procedureName, TKSDBParams& params) {
  if (!IsRemote()) return;
  // Input and output belong to these two objects, so a failing step frees
  // both.  The input is checked (count, sizes) before anything goes out.
  TKSDBPackedParams input;
  const uint16_t count = params.BuildParamDefinitions(input);
  TKSDBUnpackedParameters output;
  {
    // The request scope ends before params is touched; by then output holds the whole reply.
    TKSDBRemoteRequestScope scope(*this);
    CheckForConnection(true);
    SetRequestCode(REQUEST_PROCEDURE);
    BeginPack();
    PackString(procedureName);
    PackParameters(count, input.Definitions.data(), input.Block());
    EndPack();
    SendReceive();
    CheckForException();
    UnpackParameters(output);
  }
  // The pointers lead into output.Definitions, which must not change until the load below is done.
  std::vector<const TKSDBFieldDefinition*> definitions;
  for (const TKSDBFieldDefinition& d : output.Definitions) definitions.push_back(&d);
  params.LoadFromParamDefinitions(static_cast<uint16_t>(definitions.size()), definitions.data(), output.Block());
}

// An unknown code raises an error before any connection is used, even on a local session.
TKSDBRemoteValues TKSDBRemoteSession::RemoteAdmin(uint16_t code, const TKSDBRemoteValues& sent) {
  const TKSDBRemoteRequest* request = KSDBRemoteAdminRequest(code);
  if (request == nullptr) KSDBRaiseError(KSDB_REMOTEINVREQUEST);
  return RemoteExchange(*request, sent);
}

// Works only for codes whose first read item is an 8-byte date.
double TKSDBRemoteSession::ReadDateTime(uint16_t code) {
  // Needed before the copy below: a local session would yield an empty item, not eight bytes.
  if (!IsRemote()) return 0;
  std::vector<std::string> read = RemoteAdmin(code, {}).Items;
  double value = 0;
  // The bytes are the raw double, and the row's width of 8 ensures that enough of them are there.
  std::memcpy(&value, read[0].data(), sizeof value);
  return value;
}

double TKSDBRemoteSession::GetRemoteDateTime() { return ReadDateTime(REQUEST_GETDATETIME); }
double TKSDBRemoteSession::GetRemoteUTCDateTime() { return ReadDateTime(REQUEST_GETUTCDATETIME); }

}  // namespace ksdb
