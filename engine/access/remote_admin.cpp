// The administration family's rows: for each request code, the items it
// sends and the items it reads, in order and width.  One routine
// (TKSDBRemoteSession::RemoteExchange) performs them all.
#include <map>

#include "engine/access/remote_session.h"
#include "engine/storage/ksdbcn/errors.h"

namespace ksdb {

namespace {

const TKSDBRemoteItem kText{0};
const TKSDBRemoteItem kList{0, 0, true};
constexpr TKSDBRemoteItem Fixed(int32_t width) { return TKSDBRemoteItem{width}; }
const TKSDBRemoteItem kFlag = Fixed(1);
const TKSDBRemoteItem kWord = Fixed(4);
const TKSDBRemoteItem kDate = Fixed(8);
// Maximum connections travel only to and from servers 4.09 on.
const TKSDBRemoteItem kMaxConnections{2, KSDB_REMOTE_V409};
constexpr TKSDBRemoteItem Found(TKSDBRemoteItem item) {
  item.WhenFound = true;
  return item;
}

const std::vector<TKSDBRemoteItem> kUser{kText, kText, kText, kFlag, kMaxConnections};
const std::vector<TKSDBRemoteItem> kEvent{kText,   kText,    Fixed(1), kDate,    kDate,   kDate,   kDate,
                                          Fixed(2), Fixed(7), Fixed(1), Fixed(1), Fixed(12)};
const std::vector<TKSDBRemoteItem> kConfig{kFlag,    Fixed(2), Fixed(2), Fixed(2), Fixed(2),
                                           Fixed(2), kText,    kList,    kList};

std::vector<TKSDBRemoteItem> EventRead() {
  std::vector<TKSDBRemoteItem> read(kEvent.begin() + 1, kEvent.end());
  read.push_back(kDate);
  return read;
}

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
    for (const TKSDBRemoteRequest& r : list) m.emplace(r.Code, r);
    return m;
  }();
  return rows;
}

}  // namespace

const TKSDBRemoteRequest* KSDBRemoteAdminRequest(uint16_t code) {
  const auto& rows = Rows();
  auto it = rows.find(code);
  return it == rows.end() ? nullptr : &it->second;
}

std::vector<uint16_t> KSDBRemoteAdminCodes() {
  std::vector<uint16_t> codes;
  for (const auto& row : Rows()) codes.push_back(row.first);
  return codes;
}

bool KSDBRemoteRequestChangesNothing(uint16_t code) {
  switch (code) {
    case REQUEST_SESSIONPARAMS:
    case REQUEST_GETDATETIME:
    case REQUEST_GETUTCDATETIME:
    // Reads and positioning; a next-record request carries its position, so
    // a resend reads on from where the last reply ended.
    case REQUEST_SETTOBEGIN:
    case REQUEST_SETTOEND:
    case REQUEST_SETTORECNO:
    case REQUEST_CLONECURRECORD:
    case REQUEST_GETNEXTRECORD:
    case REQUEST_GETPRIORRECORD:
    case REQUEST_REFRESH:
    case REQUEST_SETTOBOOKMARK:
    case REQUEST_TABLESIZE:
    case REQUEST_TEXTINDEXPARAMS:
    // Creating, opening and preparing leave at worst a spare handle that
    // logout frees.
    case REQUEST_CREATECURSOR:
    case REQUEST_OPENCURSOR:
    case REQUEST_OPENBLOB:
    case REQUEST_CREATESTMT:
    case REQUEST_PREPARESTMT:
    // Closes and frees change nothing twice.
    case REQUEST_CLOSECURSOR:
    case REQUEST_FREECURSOR:
    case REQUEST_FREEALLBLOBS:
    case REQUEST_FREESTMT:
    // The administration family's reads.
    case REQUEST_GETUSERNAMES:
    case REQUEST_GETUSER:
    case REQUEST_GETDBNAMES:
    case REQUEST_GETDB:
    case REQUEST_GETDBUSERNAMES:
    case REQUEST_GETDBUSER:
    case REQUEST_GETPROCNAMES:
    case REQUEST_GETPROC:
    case REQUEST_GETPROCUSERNAMES:
    case REQUEST_GETPROCUSER:
    case REQUEST_GETEVENTNAMES:
    case REQUEST_GETEVENT:
    case REQUEST_GETCONFIG:
    case REQUEST_GETLOGCOUNT:
    case REQUEST_GETLOGRECORD:
    case REQUEST_GETUPTIME:
    case REQUEST_GETMEMORYUSAGE:
    case REQUEST_GETSERVERNAME:
    case REQUEST_GETSERVERDESC:
    case REQUEST_GETMAINADDRESS:
    case REQUEST_GETADMINADDRESS:
    case REQUEST_GETMAINPORT:
    case REQUEST_GETADMINPORT:
    case REQUEST_GETMAINTHREADCACHESIZE:
    case REQUEST_GETADMINTHREADCACHESIZE:
    case REQUEST_GETSESSIONS:
    case REQUEST_GETCONNECTEDSESSIONS:
    case REQUEST_GETSESSIONINFO:
      return true;
    default:
      return false;
  }
}

}  // namespace ksdb
