/*
 * Holds two constant tables, one of error codes with their message templates and one of request
 * codes, and answers lookups by code. Both tables are sorted by code, which the compiler checks,
 * and FindRow searches either one by halving. An error message is built by finding the row for the
 * code, then walking its template and filling each placeholder from the caller's context through
 * ItemText. The tables are constant and the functions keep nothing between calls, so calls need no
 * set order and share no changing state.
 */
#include "engine/storage/ksdbcn/errors.h"

#include <algorithm>

namespace ksdb {

namespace {

// Each row holds the code, the constant's name, the message template and the item letters that
// fill the template. The letters stand in the order of the placeholders, one for each: 9729 has
// "IT" because its text names the index first and the table second, while 10051 has "TMLC" for
// table, message, line and column. The compiler checks only the order of the codes, so a reworded
// message needs its letters reordered by hand. A row with no name has an empty string; a row with
// no text has nullptr.
constexpr TKSDBErrorInfo kErrors[] = {
    {0, "KSDB_NONE", nullptr, ""},
    {8705, "KSDB_BOF", "Beginning of table '%s' unexpectedly encountered", "T"},
    {8706, "KSDB_EOF", "End of table '%s' unexpectedly encountered", "T"},
    {8708, "KSDB_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table '%s'", "T"},
    {8709, "KSDB_NOCURRREC", "No current record in the table '%s'", "T"},
    {8710, "KSDB_RECNOTFOUND", "Record not found in the table '%s'", "T"},
    {8711, "KSDB_ENDOFBLOB", "End of BLOB field in the table '%s' reached prematurely", "T"},
    {8961, "KSDB_HEADERCORRUPT", "Header information corrupt in the table '%s'", "T"},
    {8962, "KSDB_FILECORRUPT", "Data record buffers corrupt in the table '%s'", "T"},
    {8963, "KSDB_MEMOCORRUPT", "BLOB block buffers corrupt in the table '%s'", "T"},
    {8965, "KSDB_INDEXCORRUPT", "Index page buffers corrupt in the table '%s'", "T"},
    {8966, "KSDB_JOURNALDAMAGED", "%s: the commit it holds cannot be rolled back, and the table '%s' needs repair", "MT"},
    {9217, "KSDB_READERR", "Error reading from the table or backup file '%s'", "T"},
    {9218, "KSDB_WRITEERR", "Error writing to the table or backup file '%s'", "T"},
    {9477, "KSDB_RECTOOBIG", "Maximum record size exceeded in the table '%s'", "T"},
    {9479, "KSDB_TABLEFULL", "The table '%s' is full and cannot contain any more data", "T"},
    {9480, "KSDB_DATABASEFULL", "The database '%s' is full and cannot contain any more tables", "D"},
    {9482, "KSDB_INTERNALLIMIT", "Too many filters defined for the table '%s'", "T"},
    {9487, "KSDB_INDEXLIMIT", "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table '%s'", "T"},
    {9492, "KSDB_FLDLIMIT", "Maximum or minimum limits on number of fields exceeded in the table '%s'", "T"},
    {9494, "KSDB_OPENBLOBLIMIT", "Too many BLOBs opened in the table '%s'", "T"},
    {9498, "KSDB_BLOBLIMIT", "Too many BLOB fields or invalid BLOB block size specified for the table '%s'", "T"},
    {9729, "KSDB_KEYVIOL", "Duplicate key found in the index '%s' of the table '%s'", "IT"},
    {9730, "KSDB_MINVALERR", "The value for the field '%s' in the table '%s' is below the minimum allowable value", "FT"},
    {9731, "KSDB_MAXVALERR", "The value for the field '%s' in the table '%s' is above the maximum allowable value", "FT"},
    {9732, "KSDB_REQDERR", "A value must be provided for the field '%s' in the table '%s'", "FT"},
    {9985, "KSDB_OUTOFRANGE", "Invalid field number or name '%s' specified for the table '%s'", "FT"},
    {9993, "KSDB_PRIMARYKEYREDEFINE", "A primary index is already defined for the table '%s' and cannot be added again", "T"},
    {9998, "KSDB_INVALIDBLOBOFFSET", "Invalid BLOB offset into the table '%s' specified", "T"},
    {10000, "KSDB_INVALIDFLDTYPE", "Invalid field definition specified for the field '%s' in the table '%s'", "FT"},
    {10006, "KSDB_INVALIDVCHKSTRUCT", "Invalid default expression or min/max constraint specified for the field '%s' in the table '%s'", "FT"},
    {10010, "KSDB_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table '%s'", "T"},
    {10015, "KSDB_INVALIDPASSWORD", "Password provided for the table '%s' is invalid", "T"},
    {10022, "KSDB_INVALIDINDEXNAME", "Invalid secondary index name '%s' specified for the table '%s'", "IT"},
    {10023, "KSDB_INVALIDIDXDESC", "Invalid field number '%s' specified in the index '%s' for the table '%s'", "FIT"},
    {10026, "KSDB_INVALIDKEY", "Invalid key size specified in the index '%s' for the table '%s'", "IT"},
    {10027, "KSDB_INDEXEXISTS", "The secondary index '%s' already exists for the table '%s'", "IT"},
    {10029, "KSDB_INVALIDBLOBLEN", "Invalid BLOB length in the table '%s'", "T"},
    {10030, "KSDB_INVALIDBLOBHANDLE", "Invalid BLOB handle for the table '%s' specified", "T"},
    {10031, "KSDB_TABLEOPEN", "The table '%s' is already in use", "T"},
    {10038, "KSDB_INVALIDFIELDNAME", "Invalid or duplicate field name '%s' specified for the table '%s'", "FT"},
    {10050, "KSDB_NOSUCHFILTER", "Invalid filter handle specified for the table '%s'", "T"},
    {10051, "KSDB_INVALIDFILTER", "Filter error for the table '%s' - %s at line %u, column %u", "TMLC"},
    {10221, "KSDB_LOCKREADLOCK", "Cannot read lock the lock file for the database '%s'", "D"},
    {10222, "KSDB_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database '%s'", "D"},
    {10223, "KSDB_LOCKWRITELOCK", "Cannot write lock the lock file for the database '%s'", "D"},
    {10224, "KSDB_LOCKWRITEUNLOCK", "Cannot write unlock the lock file for the database '%s'", "D"},
    {10225, "KSDB_READLOCK", "Cannot read lock the table '%s'", "T"},
    {10226, "KSDB_READUNLOCK", "Cannot read unlock the table '%s'", "T"},
    {10227, "KSDB_WRITELOCK", "Cannot write lock the table '%s'", "T"},
    {10228, "KSDB_WRITEUNLOCK", "Cannot write unlock the table '%s'", "T"},
    {10229, "KSDB_TRANSLOCK", "Transaction cannot lock the database '%s'", "D"},
    {10230, "KSDB_TRANSUNLOCK", "Transaction cannot unlock the database '%s'", "D"},
    {10241, "KSDB_LOCKED", "Cannot lock the table '%s'", "T"},
    {10242, "KSDB_UNLOCKFAILED", "Cannot unlock the table or record in the table '%s'", "T"},
    {10243, "", "Cannot lock the session (ID: %u)", "S"},
    {10253, "KSDB_NEEDEXCLACCESS", "The table '%s' must be opened exclusively", "T"},
    {10258, "KSDB_RECLOCKFAILED", "Cannot lock record in the table '%s'", "T"},
    {10498, "KSDB_NOTSUFFTABLERIGHTS", "Insufficient rights to the table '%s', a password is required", "T"},
    {10753, "KSDB_NOTABLOB", "Invalid BLOB field '%s' specified for the table '%s'", "FT"},
    {11010, "KSDB_OSENOENT", "Table or backup file '%s' does not exist", "T"},
    {11012, "KSDB_OSEMFILE", "Too many operating system files open while attempting to open the table '%s'", "T"},
    {11013, "KSDB_OSEACCES", "Access denied to table or backup file '%s'", "T"},
    {11014, "KSDB_OSEBADF", "Invalid operating system file handle for the table '%s'", "T"},
    {11016, "KSDB_OSENOMEM", "There is insufficient operating system memory available for the current operation", ""},
    {11023, "KSDB_OSENODEV", "Access denied to logical operating system device for the table '%s'", "T"},
    {11025, "KSDB_OSENOTSAM", "The table or backup file '%s' has been moved", "T"},
    {11047, "KSDB_OSUNKNOWN", "An unknown operating system error %u occurred with the table or backup file '%s'", "OT"},
    {11048, "KSDB_OSFILEACCESS", "%s, and the table '%s' cannot be opened without it", "MT"},
    {11049, "KSDB_OSFILEWRITEACCESS", "%s, and the table '%s' cannot be written without it", "MT"},
    {11276, "KSDB_REMOTECOMMLOST", "The connection to the database server at '%s' has been lost", "R"},
    {11277, "KSDB_REMOTEENCRYPTREQ", "The database server at '%s' requires an encrypted connection", "R"},
    {11278, "KSDB_REMOTEPLAINPASSWORD", "A password cannot be sent to the database server at '%s' over a connection that is not encrypted", "R"},
    {11279, "KSDB_REMOTEUNKNOWN", "An unknown error ('%s') occurred with the connection to the database server at '%s', please check the server log", "MR"},
    {11280, "KSDB_REMOTECONNECT", "A connection to the database server at '%s' cannot be established", "R"},
    {11281, "KSDB_REMOTENOLOGIN", "A connection to the database server at '%s' cannot be established, the server is not accepting new logins", "R"},
    {11282, "KSDB_REMOTEMAXCONNECT", "A connection to the database server at '%s' cannot be established, the maximum number of server or user connections has been reached", "R"},
    {11283, "KSDB_REMOTEADDRESSBLOCK", "A connection to the database server at '%s' cannot be established, the client address is blocked", "R"},
    {11284, "KSDB_REMOTECALLBACK", nullptr, ""},
    {11285, "KSDB_REMOTECALLBACKERR", "A server callback error occurred for the database server at '%s'", "R"},
    {11286, "KSDB_REMOTEVERSION", "A call to the database server at '%s' failed, the client engine version does not match the server", "R"},
    {11287, "KSDB_REMOTEINVLOGIN", "A connection to the database server at '%s' cannot be established, the login information provided is invalid", "R"},
    {11288, "KSDB_REMOTENOTAUTH", "The user '%s' is not authorized to perform this operation with the database '%s' on the database server at '%s'", "UDR"},
    {11289, "KSDB_REMOTENOTADMIN", "The user '%s' is not authorized to perform administration functions on the database server at '%s'", "UR"},
    {11290, "KSDB_REMOTEINVUSER", "The user name is either invalid or blank", ""},
    {11291, "KSDB_REMOTENOUSER", "The user '%s' does not exist on the database server at '%s'", "UR"},
    {11292, "KSDB_REMOTEDUPUSER", "The user '%s' already exists on the database server at '%s'", "UR"},
    {11293, "KSDB_REMOTEINVDB", "The database name or directory is either invalid or blank", ""},
    {11294, "KSDB_REMOTENODB", "The database '%s' does not exist on the database server at '%s'", "DR"},
    {11295, "KSDB_REMOTEDUPDB", "The database '%s' already exists on the database server at '%s'", "DR"},
    {11296, "KSDB_REMOTEINVDBUSER", "The database user name is either invalid or blank", ""},
    {11297, "KSDB_REMOTENODBUSER", "The database user '%s' does not exist for the database '%s' on the database server at '%s'", "UDR"},
    {11298, "KSDB_REMOTEDUPDBUSER", "The database user '%s' already exists for the database '%s' on the database server at '%s'", "UDR"},
    {11299, "", "The procedure name is either invalid or blank", ""},
    {11300, "", "The procedure '%s' does not exist on the database server at '%s'", "PR"},
    {11301, "", "The procedure '%s' already exists on the database server at '%s'", "PR"},
    {11302, "", "The procedure user name is either invalid or blank", ""},
    {11303, "", "The procedure user '%s' does not exist for the database '%s' on the database server at '%s'", "UDR"},
    {11304, "", "The procedure user '%s' already exists for the database '%s' on the database server at '%s'", "UDR"},
    {11305, "", "The event name is either invalid or blank", ""},
    {11306, "", "The event '%s' does not exist on the database server at '%s'", "ER"},
    {11307, "", "The event '%s' already exists on the database server at '%s'", "ER"},
    {11308, "KSDB_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at '%s'", "R"},
    {11309, "KSDB_IMPORTERROR", "An error occurred during the import into the table '%s' - %s", "TM"},
    {11310, "KSDB_EXPORTERROR", "An error occurred during the export from the table '%s' - %s", "TM"},
    {11312, "KSDB_LOADSTREAMERROR", "An error occurred during the loading of a stream into the table '%s' - %s", "TM"},
    {11313, "KSDB_SAVESTREAMERROR", "An error occurred during the saving of the table '%s' to a stream - %s", "TM"},
    {11314, "KSDB_TRIGGERERROR", "An error occurred during a trigger on the table '%s' - %s", "TM"},
    {11315, "", "An error occurred during a transaction trigger on the database '%s' - %s", "DM"},
    {11316, "", "An error occurred during an SQL trigger on the database '%s' - %s", "DM"},
    {11949, "KSDB_SQLPARSE", "SQL parsing error - %s at line %u, column %u", "MLC"},
    {11950, "KSDB_SQLEXEC", "SQL execution error - %s", "M"},
    {12035, "KSDB_OLDVERSION", "The table '%s' is not the correct version", "T"},
    {12036, "KSDB_BADSIGNATURE", "The table or backup file '%s' is not valid", "T"},
    {12292, "KSDB_SEARCHCOLREQD", "Invalid field '%s' specified for the index '%s' in the table '%s'", "FIT"},
    {13060, "KSDB_TABLEEXISTS", "The table '%s' already exists", "T"},
    {15001, "KSDB_COMPRESS", "Error compressing data", ""},
    {15002, "KSDB_UNCOMPRESS", "Error uncompressing data", ""},
    {15003, "KSDB_REQUESTBUILD", "A request to the database server cannot be built - %s", "M"},
    {15878, "KSDB_CANNOTLOADLDDRV", "The locale support for the table '%s' is not available or installed", "T"},
};

// The codes have gaps and do not match row positions (1 is followed by 10, 40 by 41), so a row
// must be searched for and not indexed. A new row goes at its place in code order, and the row
// count asserted below changes with it.
constexpr TKSDBRequestInfo kRequests[] = {
    {0, "REQUEST_CONNECTPARAMS"},
    {1, "REQUEST_PING"},
    {10, "REQUEST_RECONNECT"},
    {20, "REQUEST_LOGIN"},
    {30, "REQUEST_LOGOUT"},
    {40, "REQUEST_SESSIONPARAMS"},
    {41, "REQUEST_DELALLMEMTABLES"},
    {50, "REQUEST_GETTABLENAMES"},
    {60, "REQUEST_OPENDATADIR"},
    {70, "REQUEST_CLOSEDATADIR"},
    {80, "REQUEST_ADDPASSWORD"},
    {90, "REQUEST_DELPASSWORD"},
    {100, "REQUEST_DELALLPASSWORDS"},
    {110, "REQUEST_STARTTRANS"},
    {120, "REQUEST_COMMITTRANS"},
    {130, "REQUEST_ROLLBACKTRANS"},
    {131, "REQUEST_BACKUP"},
    {132, "REQUEST_BACKUPINFO"},
    {133, "REQUEST_RESTORE"},
    {140, "REQUEST_CREATECURSOR"},
    {150, "REQUEST_OPENCURSOR"},
    {160, "REQUEST_CLOSECURSOR"},
    {170, "REQUEST_FREECURSOR"},
    {180, "REQUEST_SETINDEXNAME"},
    {190, "REQUEST_SETTOBEGIN"},
    {200, "REQUEST_SETTOEND"},
    {210, "REQUEST_SETTORECNO"},
    {220, "REQUEST_SETTOCURSOR"},
    {230, "REQUEST_GETCURRECORD"},
    {240, "REQUEST_CLONECURRECORD"},
    {250, "REQUEST_GETNEXTRECORD"},
    {260, "REQUEST_GETPRIORRECORD"},
    {270, "REQUEST_APPENDRECORD"},
    {280, "REQUEST_MODIFYRECORD"},
    {290, "REQUEST_DELETERECORD"},
    {300, "REQUEST_CANCELRECORD"},
    {310, "REQUEST_FLUSHBUFFERS"},
    {320, "REQUEST_FLUSHOSBUFFERS"},
    {330, "REQUEST_REFRESH"},
    {340, "REQUEST_SETTOBOOKMARK"},
    {350, "REQUEST_FIND"},
    {360, "REQUEST_LOCATE"},
    {370, "REQUEST_SETRANGE"},
    {380, "REQUEST_RESETRANGE"},
    {390, "REQUEST_LOCKTABLE"},
    {400, "REQUEST_UNLOCKTABLE"},
    {410, "REQUEST_UNLOCKRECORD"},
    {420, "REQUEST_LOCKSEMAPHORE"},
    {430, "REQUEST_UNLOCKSEMAPHORE"},
    {440, "REQUEST_GETDATAHEADER"},
    {450, "REQUEST_TABLEEXISTS"},
    {451, "REQUEST_TABLESIZE"},
    {470, "REQUEST_CREATETABLE"},
    {480, "REQUEST_ALTERTABLE"},
    {490, "REQUEST_REPAIRTABLE"},
    {500, "REQUEST_UPGRADETABLE"},
    {510, "REQUEST_EMPTYTABLE"},
    {520, "REQUEST_DELETETABLE"},
    {530, "REQUEST_RENAMETABLE"},
    {540, "REQUEST_OPTIMIZETABLE"},
    {550, "REQUEST_COPYTABLE"},
    {560, "REQUEST_IMPORTTABLE"},
    {570, "REQUEST_EXPORTTABLE"},
    {580, "REQUEST_LOADFROMSTREAM"},
    {590, "REQUEST_SAVETOSTREAM"},
    {600, "REQUEST_ADDPRIMARYINDEX"},
    {610, "REQUEST_ADDSECONDARYINDEX"},
    {620, "REQUEST_DELETEINDEX"},
    {630, "REQUEST_DELETEALLINDEXES"},
    {640, "REQUEST_OPENBLOB"},
    {650, "REQUEST_FREEBLOB"},
    {660, "REQUEST_FREEALLBLOBS"},
    {670, "REQUEST_GETBLOB"},
    {680, "REQUEST_PUTBLOB"},
    {690, "REQUEST_TRUNCATEBLOB"},
    {700, "REQUEST_GETBLOBSIZE"},
    {710, "REQUEST_TEXTINDEXPARAMS"},
    {720, "REQUEST_ADDEXPRFILTER"},
    {730, "REQUEST_ADDCALLBACKFILTER"},
    {740, "REQUEST_DROPFILTER"},
    {750, "REQUEST_ACTIVATEFILTER"},
    {760, "REQUEST_DEACTIVATEFILTER"},
    {770, "REQUEST_GETFILTEROPTIMIZELEVEL"},
    {780, "REQUEST_CALLBACKRESPONSE"},
    {790, "REQUEST_CREATESTMT"},
    {800, "REQUEST_PREPARESTMT"},
    {810, "REQUEST_EXECUTESTMT"},
    {820, "REQUEST_FREESTMT"},
    {830, "REQUEST_SAVERESULT"},
    {850, "REQUEST_GETUSERNAMES"},
    {860, "REQUEST_ADDUSER"},
    {870, "REQUEST_MODIFYUSER"},
    {880, "REQUEST_DELETEUSER"},
    {890, "REQUEST_GETUSER"},
    {900, "REQUEST_GETDBNAMES"},
    {901, "REQUEST_GETPROCNAMES"},
    {910, "REQUEST_ADDDB"},
    {911, "REQUEST_ADDPROC"},
    {920, "REQUEST_MODIFYDB"},
    {921, "REQUEST_MODIFYPROC"},
    {930, "REQUEST_DELETEDB"},
    {931, "REQUEST_DELETEPROC"},
    {940, "REQUEST_GETDB"},
    {941, "REQUEST_GETPROC"},
    {950, "REQUEST_GETDBUSERNAMES"},
    {951, "REQUEST_GETPROCUSERNAMES"},
    {960, "REQUEST_ADDDBUSER"},
    {961, "REQUEST_ADDPROCUSER"},
    {970, "REQUEST_MODIFYDBUSER"},
    {971, "REQUEST_MODIFYPROCUSER"},
    {980, "REQUEST_DELETEDBUSER"},
    {981, "REQUEST_DELETEPROCUSER"},
    {990, "REQUEST_GETDBUSER"},
    {991, "REQUEST_GETPROCUSER"},
    {1000, "REQUEST_GETEVENTNAMES"},
    {1010, "REQUEST_ADDEVENT"},
    {1020, "REQUEST_MODIFYEVENT"},
    {1030, "REQUEST_DELETEEVENT"},
    {1040, "REQUEST_GETEVENT"},
    {1050, "REQUEST_MODIFYCONFIG"},
    {1060, "REQUEST_GETCONFIG"},
    {1070, "REQUEST_GETLOGCOUNT"},
    {1080, "REQUEST_GETLOGRECORD"},
    {1090, "REQUEST_GETSERVERNAME"},
    {1100, "REQUEST_GETSERVERDESC"},
    {1110, "REQUEST_STARTSERVER"},
    {1120, "REQUEST_STOPSERVER"},
    {1130, "REQUEST_GETUPTIME"},
    {1140, "REQUEST_GETMEMORYUSAGE"},
    {1150, "REQUEST_GETMAINPORT"},
    {1160, "REQUEST_GETADMINPORT"},
    {1170, "REQUEST_GETMAINADDRESS"},
    {1171, "REQUEST_GETMAINTHREADCACHESIZE"},
    {1180, "REQUEST_GETADMINADDRESS"},
    {1181, "REQUEST_GETADMINTHREADCACHESIZE"},
    {1190, "REQUEST_GETSESSIONS"},
    {1200, "REQUEST_GETCONNECTEDSESSIONS"},
    {1210, "REQUEST_GETSESSIONINFO"},
    {1220, "REQUEST_DISCONNECTSESSION"},
    {1230, "REQUEST_REMOVESESSION"},
    {1240, "REQUEST_GETDATETIME"},
    {1250, "REQUEST_GETUTCDATETIME"},
    {1251, "REQUEST_PROCEDURE"},
    {1270, "REQUEST_READNEXTRECORDBLOCK"},
    {1280, "REQUEST_READPRIORRECORDBLOCK"},
    {1290, "REQUEST_READFIRSTRECORDBLOCK"},
    {1300, "REQUEST_READLASTRECORDBLOCK"},
    {1310, "REQUEST_READABSOLUTERECORDBLOCK"},
    {1320, "REQUEST_READBOOKMARKRECORDBLOCK"},
    {1330, "REQUEST_REFRESHRECORDBLOCK"},
    {1340, "REQUEST_ADDRECORDBLOCK"},
    {1350, "REQUEST_UPDATERECORDBLOCK"},
    {1360, "REQUEST_DELETERECORDBLOCK"},
};

// Works on both tables because it touches only the Code member of a row. It is constexpr so that
// the assertions below can run it during the build, at no cost to the running program. Equal
// neighbours fail as well as falling ones: 8705, 8706, 8706 is refused, because a search could
// then reach only the first of the two equal rows.
template <typename Row>
constexpr bool AscendingByCode(const Row* rows, size_t count) {
  // Starts at 1 because each step looks back at row i - 1. If every neighbouring pair ascends, the
  // whole table does.
  for (size_t i = 1; i < count; ++i)
    if (rows[i - 1].Code >= rows[i].Code) return false;
  // A table with no rows or a single row has no pair to compare and counts as ascending.
  return true;
}
// FindRow's binary search gives wrong answers on an unsorted table, so a row put in the wrong
// place or a code used twice stops the build here and does not turn into a failed lookup at run
// time.
static_assert(AscendingByCode(kErrors, std::size(kErrors)), "error table must ascend by code");
// The request table goes through the same FindRow and needs the same guarantee.
static_assert(AscendingByCode(kRequests, std::size(kRequests)), "request table must ascend by code");
// The order check cannot see a row that was dropped, since the remaining codes still ascend.
// Pinning the count catches that, so whoever adds or removes a request has to change this number
// on purpose.
static_assert(std::size(kRequests) == 153);

// Returns a pointer to the row inside the table, or nullptr when no row has exactly this code.
// Nothing is copied, so the result lives as long as the table behind the span. The argument must
// already be a span, because Row cannot be deduced from a plain array; the callers here pass what
// the two table functions return.
template <typename Row>
const Row* FindRow(std::span<const Row> rows, uint16_t code) {
  // Finds the first row whose code is not below the one asked for, which is either the match or
  // the place where it would stand. For 8707 in the error table that is the row for 8708. The
  // comparison takes a row on the left and a bare code on the right, as lower_bound calls it.
  auto it = std::lower_bound(rows.begin(), rows.end(), code,
                             [](const Row& row, uint16_t c) { return row.Code < c; });
  // The end test must come first: a code above the last row, such as 20000, leaves the iterator
  // past the table, where it must not be read. The equality test then rejects a near hit, so 8707,
  // which landed on 8708, gives nullptr.
  return it != rows.end() && it->Code == code ? &*it : nullptr;
}

// Turns one item letter from an error row into the text for its placeholder. The letter alone
// decides what is printed and whether it is a name or a number. The operating system error number
// comes as its own argument and serves only the letter O; the other letters read the context.
std::string ItemText(char item, const TKSDBErrorContext& c, int32_t osErrorNumber) {
  // A letter newly used in the error table needs a case here as well, or its placeholder comes out
  // empty.
  switch (item) {
    case 'T': return c.TableName;
    case 'D': return c.DatabaseName;
    case 'F': return c.FieldName;
    case 'I': return c.IndexName;
    case 'R': return c.RemoteName;
    case 'U': return c.UserName;
    case 'P': return c.ProcedureName;
    case 'E': return c.EventName;
    // The message is free text from the caller and can stand anywhere in a template: it closes the
    // sentence in 11950 and opens it in 8966.
    case 'M': return c.Message;
    // Numbers print as unsigned decimals, as the messages' %u says.
    case 'L': return std::to_string(static_cast<uint32_t>(c.Line));
    case 'C': return std::to_string(static_cast<uint32_t>(c.Column));
    // The cast decides how negative numbers look: an error number of -1 prints as 4294967295.
    case 'O': return std::to_string(static_cast<uint32_t>(osErrorNumber));
    case 'S': return std::to_string(static_cast<uint32_t>(c.SessionID));
  }
  // A letter without a case gives empty text and not a failure, so the rest of the error message
  // still reaches the user.
  return std::string();
}

}  // namespace

// The span takes its length from the array, so it follows the table as rows come and go. It views
// constant data that exists for the whole run, so callers may keep it, and since the array is
// initialised at compile time it can also be read from constructors that run before main.
std::span<const TKSDBErrorInfo> KSDBErrorTable() { return kErrors; }

// Gives the same lasting, read-only view for the request codes, in ascending order.
std::span<const TKSDBRequestInfo> KSDBRequestTable() { return kRequests; }

// Gives nullptr for an unknown code. Code 0 is not unknown: it finds the KSDB_NONE row, whose
// Message is nullptr, so a caller that wants the text has to test the pointer and then its
// Message. The row belongs to the table and must not be freed.
const TKSDBErrorInfo* KSDBFindErrorInfo(uint16_t code) {
  return FindRow(KSDBErrorTable(), code);
}

// Builds the text by walking the template once and swapping each placeholder for the item its
// letter names. For 9729 with the index ByName and the table orders, the letters "IT" give:
// Duplicate key found in the index 'ByName' of the table 'orders'. Context fields that no letter
// of the row names are ignored, so the caller needs to fill only those that the code uses.
std::string KSDBFormatErrorMessage(uint16_t code, const TKSDBErrorContext& context,
                                   int32_t osErrorNumber) {
  const TKSDBErrorInfo* info = KSDBFindErrorInfo(code);
  // Covers two cases: a code with no row, and a row with no text, which are 0 and 11284. Without
  // the second test the loop below would read through a null pointer.
  if (info == nullptr || info->Message == nullptr) return KSDB_UNKNOWN_ERROR_TEXT;
  std::string out;
  // Moves through the letters in step with the placeholders and is not tied to the position in the
  // template. It relies on Items being a real string, which is why rows without placeholders hold
  // an empty one and not nullptr.
  const char* items = info->Items;
  // Placeholders are only ever %s and %u; a name that itself contains '%' is
  // copied as it stands and never read as a placeholder.
  for (const char* p = info->Message; *p != '\0'; ++p) {
    // Looking one character ahead stays inside the string: p[1] is read only when p[0] is a
    // percent sign, and at worst it is the terminating zero. Both kinds of placeholder are handled
    // alike, since the item letter settles the format. A percent sign followed by anything else is
    // copied as ordinary text.
    if (p[0] == '%' && (p[1] == 's' || p[1] == 'u')) {
      // Each placeholder uses up one letter. In 10051 the first takes T, the next M, then L and C.
      // Once the letters run out, a further placeholder adds nothing, and the test keeps the walk
      // from going past the end of Items.
      if (*items != '\0') out += ItemText(*items++, context, osErrorNumber);
      // Steps onto the s or u, and the loop's own increment then steps past it. Without this the
      // letter would be printed after the inserted text.
      ++p;
    } else {
      out += *p;
    }
  }
  // The limit applies to the finished text with its names filled in, so a long name or message
  // near the front can push the end of the sentence out. The count is in bytes, as std::string
  // measures its size.
  if (out.size() > KSDB_MAX_ERROR_TEXT) out.resize(KSDB_MAX_ERROR_TEXT);
  return out;
}

// An empty result has two meanings: the code has no row, or its row carries no constant name, as
// with 10243. A caller that must tell them apart should use KSDBFindErrorInfo.
std::string KSDBTranslateErrorConstant(uint16_t code) {
  const TKSDBErrorInfo* info = KSDBFindErrorInfo(code);
  // Rows without a name must keep an empty string and not nullptr, because building a std::string
  // from a null pointer is undefined.
  return info != nullptr ? info->Constant : "";
}

// Here an empty result does mean an unknown code, since every request row has a name. Code 0 is a
// real request and gives REQUEST_CONNECTPARAMS, while 2 falls in the gap between 1 and 10 and
// gives an empty string.
std::string KSDBTranslateRequestConstant(uint16_t code) {
  const TKSDBRequestInfo* info = FindRow(KSDBRequestTable(), code);
  return info != nullptr ? info->Name : "";
}

}  // namespace ksdb
