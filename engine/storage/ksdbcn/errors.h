// The engine's error codes, their messages, and the request codes of remote
// sessions.
//
// An engine error is an unsigned 16-bit code plus the names of what the
// failure concerns (table, field, index, database, server location ...).
// The message of each code is fixed English text whose placeholders are
// filled, in order, from an error context.  Codes without a message of their
// own read "An unknown error occurred".  Request codes are fixed numbers that
// client and server must agree on; they are named here so traces can print
// every code.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ksdb {

// Error codes.  A few codes have a message but no constant name (10243, 11299
// to 11307, 11315); they are raised by number.
constexpr uint16_t KSDB_NONE = 0;
constexpr uint16_t KSDB_BOF = 8705;
constexpr uint16_t KSDB_EOF = 8706;
constexpr uint16_t KSDB_KEYORRECDELETED = 8708;
constexpr uint16_t KSDB_NOCURRREC = 8709;
constexpr uint16_t KSDB_RECNOTFOUND = 8710;
constexpr uint16_t KSDB_ENDOFBLOB = 8711;
constexpr uint16_t KSDB_HEADERCORRUPT = 8961;
constexpr uint16_t KSDB_FILECORRUPT = 8962;
constexpr uint16_t KSDB_MEMOCORRUPT = 8963;
constexpr uint16_t KSDB_INDEXCORRUPT = 8965;
constexpr uint16_t KSDB_JOURNALDAMAGED = 8966;
constexpr uint16_t KSDB_READERR = 9217;
constexpr uint16_t KSDB_WRITEERR = 9218;
constexpr uint16_t KSDB_RECTOOBIG = 9477;
constexpr uint16_t KSDB_TABLEFULL = 9479;
constexpr uint16_t KSDB_DATABASEFULL = 9480;
constexpr uint16_t KSDB_INTERNALLIMIT = 9482;
constexpr uint16_t KSDB_INDEXLIMIT = 9487;
constexpr uint16_t KSDB_FLDLIMIT = 9492;
constexpr uint16_t KSDB_OPENBLOBLIMIT = 9494;
constexpr uint16_t KSDB_BLOBLIMIT = 9498;
constexpr uint16_t KSDB_KEYVIOL = 9729;
constexpr uint16_t KSDB_MINVALERR = 9730;
constexpr uint16_t KSDB_MAXVALERR = 9731;
constexpr uint16_t KSDB_REQDERR = 9732;
constexpr uint16_t KSDB_OUTOFRANGE = 9985;
constexpr uint16_t KSDB_PRIMARYKEYREDEFINE = 9993;
constexpr uint16_t KSDB_INVALIDBLOBOFFSET = 9998;
constexpr uint16_t KSDB_INVALIDFLDTYPE = 10000;
constexpr uint16_t KSDB_INVALIDVCHKSTRUCT = 10006;
constexpr uint16_t KSDB_INDEXNAMEREQUIRED = 10010;
constexpr uint16_t KSDB_INVALIDPASSWORD = 10015;
constexpr uint16_t KSDB_INVALIDINDEXNAME = 10022;
constexpr uint16_t KSDB_INVALIDIDXDESC = 10023;
constexpr uint16_t KSDB_INVALIDKEY = 10026;
constexpr uint16_t KSDB_INDEXEXISTS = 10027;
constexpr uint16_t KSDB_INVALIDBLOBLEN = 10029;
constexpr uint16_t KSDB_INVALIDBLOBHANDLE = 10030;
constexpr uint16_t KSDB_TABLEOPEN = 10031;
constexpr uint16_t KSDB_INVALIDFIELDNAME = 10038;
constexpr uint16_t KSDB_NOSUCHFILTER = 10050;
constexpr uint16_t KSDB_INVALIDFILTER = 10051;
constexpr uint16_t KSDB_LOCKREADLOCK = 10221;
constexpr uint16_t KSDB_LOCKREADUNLOCK = 10222;
constexpr uint16_t KSDB_LOCKWRITELOCK = 10223;
constexpr uint16_t KSDB_LOCKWRITEUNLOCK = 10224;
constexpr uint16_t KSDB_READLOCK = 10225;
constexpr uint16_t KSDB_READUNLOCK = 10226;
constexpr uint16_t KSDB_WRITELOCK = 10227;
constexpr uint16_t KSDB_WRITEUNLOCK = 10228;
constexpr uint16_t KSDB_TRANSLOCK = 10229;
constexpr uint16_t KSDB_TRANSUNLOCK = 10230;
constexpr uint16_t KSDB_LOCKED = 10241;
constexpr uint16_t KSDB_UNLOCKFAILED = 10242;
constexpr uint16_t KSDB_NEEDEXCLACCESS = 10253;
constexpr uint16_t KSDB_RECLOCKFAILED = 10258;
constexpr uint16_t KSDB_NOTSUFFTABLERIGHTS = 10498;
constexpr uint16_t KSDB_NOTABLOB = 10753;
constexpr uint16_t KSDB_OSENOENT = 11010;
constexpr uint16_t KSDB_OSEMFILE = 11012;
constexpr uint16_t KSDB_OSEACCES = 11013;
constexpr uint16_t KSDB_OSEBADF = 11014;
constexpr uint16_t KSDB_OSENOMEM = 11016;
constexpr uint16_t KSDB_OSENODEV = 11023;
constexpr uint16_t KSDB_OSENOTSAM = 11025;
constexpr uint16_t KSDB_OSUNKNOWN = 11047;
constexpr uint16_t KSDB_OSFILEACCESS = 11048;
constexpr uint16_t KSDB_OSFILEWRITEACCESS = 11049;
constexpr uint16_t KSDB_REMOTECOMMLOST = 11276;
constexpr uint16_t KSDB_REMOTEENCRYPTREQ = 11277;
// Client-side: a request that carries a password on a session that is not
// encrypted (nothing is sent).
constexpr uint16_t KSDB_REMOTEPLAINPASSWORD = 11278;
constexpr uint16_t KSDB_REMOTEUNKNOWN = 11279;
constexpr uint16_t KSDB_REMOTECONNECT = 11280;
constexpr uint16_t KSDB_REMOTENOLOGIN = 11281;
constexpr uint16_t KSDB_REMOTEMAXCONNECT = 11282;
constexpr uint16_t KSDB_REMOTEADDRESSBLOCK = 11283;
constexpr uint16_t KSDB_REMOTECALLBACK = 11284;
constexpr uint16_t KSDB_REMOTECALLBACKERR = 11285;
constexpr uint16_t KSDB_REMOTEVERSION = 11286;
constexpr uint16_t KSDB_REMOTEINVLOGIN = 11287;
constexpr uint16_t KSDB_REMOTENOTAUTH = 11288;
constexpr uint16_t KSDB_REMOTENOTADMIN = 11289;
constexpr uint16_t KSDB_REMOTEINVUSER = 11290;
constexpr uint16_t KSDB_REMOTENOUSER = 11291;
constexpr uint16_t KSDB_REMOTEDUPUSER = 11292;
constexpr uint16_t KSDB_REMOTEINVDB = 11293;
constexpr uint16_t KSDB_REMOTENODB = 11294;
constexpr uint16_t KSDB_REMOTEDUPDB = 11295;
constexpr uint16_t KSDB_REMOTEINVDBUSER = 11296;
constexpr uint16_t KSDB_REMOTENODBUSER = 11297;
constexpr uint16_t KSDB_REMOTEDUPDBUSER = 11298;
constexpr uint16_t KSDB_REMOTEINVREQUEST = 11308;
constexpr uint16_t KSDB_IMPORTERROR = 11309;
constexpr uint16_t KSDB_EXPORTERROR = 11310;
constexpr uint16_t KSDB_LOADSTREAMERROR = 11312;
constexpr uint16_t KSDB_SAVESTREAMERROR = 11313;
constexpr uint16_t KSDB_TRIGGERERROR = 11314;
constexpr uint16_t KSDB_SQLPARSE = 11949;
constexpr uint16_t KSDB_SQLEXEC = 11950;
constexpr uint16_t KSDB_OLDVERSION = 12035;
constexpr uint16_t KSDB_BADSIGNATURE = 12036;
constexpr uint16_t KSDB_SEARCHCOLREQD = 12292;
constexpr uint16_t KSDB_TABLEEXISTS = 13060;
constexpr uint16_t KSDB_COMPRESS = 15001;
constexpr uint16_t KSDB_UNCOMPRESS = 15002;
// Client-side: a request its caller built wrong (an item of the wrong width,
// a value outside its record, a packet past the size limit); nothing is sent.
constexpr uint16_t KSDB_REQUESTBUILD = 15003;
constexpr uint16_t KSDB_CANNOTLOADLDDRV = 15878;

// The context an error is raised with.  Callers fill only the names their
// message uses; the rest stay empty or 0.  The member order allows designated
// initialisers: {.TableName = name}.
struct TKSDBErrorContext {
  std::string RemoteName = {};
  std::string UserName = {};
  std::string DatabaseName = {};
  std::string TableName = {};
  std::string FieldName = {};
  std::string IndexName = {};
  std::string Message = {};
  std::string ProcedureName = {};
  std::string EventName = {};
  int32_t Line = 0;
  int32_t Column = 0;
  int32_t SessionID = 0;
};

// One row of the error table.  Items names, in placeholder order, the context
// member that fills each placeholder: T table, D database, F field, I index,
// R server location, U user, P procedure, E event, M message, L line,
// C column, O operating-system error number, S session ID.
struct TKSDBErrorInfo {
  uint16_t Code;
  const char* Constant;  // "" when the code has no constant name
  const char* Message;   // nullptr when the code has no text of its own
  const char* Items;
};

// The message of every code without a text of its own.
inline constexpr const char* KSDB_UNKNOWN_ERROR_TEXT = "An unknown error occurred";

// The longest message text; longer texts are cut.
inline constexpr size_t KSDB_MAX_ERROR_TEXT = 254;

// Every row of the error table, ascending by code.
std::span<const TKSDBErrorInfo> KSDBErrorTable();

// The row of Code, or nullptr for a code the table does not hold.
const TKSDBErrorInfo* KSDBFindErrorInfo(uint16_t code);

// The message of Code with its placeholders filled from Context (and the
// operating-system error number for 11047), cut to KSDB_MAX_ERROR_TEXT
// characters.  Never fails: an unknown code gives KSDB_UNKNOWN_ERROR_TEXT.
std::string KSDBFormatErrorMessage(uint16_t code, const TKSDBErrorContext& context,
                                   int32_t osErrorNumber = 0);

// The constant name of Code ("KSDB_..."), empty when it has none.
std::string KSDBTranslateErrorConstant(uint16_t code);

// Request codes of remote sessions.
constexpr uint16_t REQUEST_CONNECTPARAMS = 0;
constexpr uint16_t REQUEST_PING = 1;
constexpr uint16_t REQUEST_RECONNECT = 10;
constexpr uint16_t REQUEST_LOGIN = 20;
constexpr uint16_t REQUEST_LOGOUT = 30;
constexpr uint16_t REQUEST_SESSIONPARAMS = 40;
constexpr uint16_t REQUEST_DELALLMEMTABLES = 41;
constexpr uint16_t REQUEST_GETTABLENAMES = 50;
constexpr uint16_t REQUEST_OPENDATADIR = 60;
constexpr uint16_t REQUEST_CLOSEDATADIR = 70;
constexpr uint16_t REQUEST_ADDPASSWORD = 80;
constexpr uint16_t REQUEST_DELPASSWORD = 90;
constexpr uint16_t REQUEST_DELALLPASSWORDS = 100;
constexpr uint16_t REQUEST_STARTTRANS = 110;
constexpr uint16_t REQUEST_COMMITTRANS = 120;
constexpr uint16_t REQUEST_ROLLBACKTRANS = 130;
constexpr uint16_t REQUEST_BACKUP = 131;
constexpr uint16_t REQUEST_BACKUPINFO = 132;
constexpr uint16_t REQUEST_RESTORE = 133;
constexpr uint16_t REQUEST_CREATECURSOR = 140;
constexpr uint16_t REQUEST_OPENCURSOR = 150;
constexpr uint16_t REQUEST_CLOSECURSOR = 160;
constexpr uint16_t REQUEST_FREECURSOR = 170;
constexpr uint16_t REQUEST_SETINDEXNAME = 180;
constexpr uint16_t REQUEST_SETTOBEGIN = 190;
constexpr uint16_t REQUEST_SETTOEND = 200;
constexpr uint16_t REQUEST_SETTORECNO = 210;
constexpr uint16_t REQUEST_SETTOCURSOR = 220;
constexpr uint16_t REQUEST_GETCURRECORD = 230;
constexpr uint16_t REQUEST_CLONECURRECORD = 240;
constexpr uint16_t REQUEST_GETNEXTRECORD = 250;
constexpr uint16_t REQUEST_GETPRIORRECORD = 260;
constexpr uint16_t REQUEST_APPENDRECORD = 270;
constexpr uint16_t REQUEST_MODIFYRECORD = 280;
constexpr uint16_t REQUEST_DELETERECORD = 290;
constexpr uint16_t REQUEST_CANCELRECORD = 300;
constexpr uint16_t REQUEST_FLUSHBUFFERS = 310;
constexpr uint16_t REQUEST_FLUSHOSBUFFERS = 320;
constexpr uint16_t REQUEST_REFRESH = 330;
constexpr uint16_t REQUEST_SETTOBOOKMARK = 340;
constexpr uint16_t REQUEST_FIND = 350;
constexpr uint16_t REQUEST_LOCATE = 360;
constexpr uint16_t REQUEST_SETRANGE = 370;
constexpr uint16_t REQUEST_RESETRANGE = 380;
constexpr uint16_t REQUEST_LOCKTABLE = 390;
constexpr uint16_t REQUEST_UNLOCKTABLE = 400;
constexpr uint16_t REQUEST_UNLOCKRECORD = 410;
constexpr uint16_t REQUEST_LOCKSEMAPHORE = 420;
constexpr uint16_t REQUEST_UNLOCKSEMAPHORE = 430;
constexpr uint16_t REQUEST_GETDATAHEADER = 440;
constexpr uint16_t REQUEST_TABLEEXISTS = 450;
constexpr uint16_t REQUEST_TABLESIZE = 451;
constexpr uint16_t REQUEST_CREATETABLE = 470;
constexpr uint16_t REQUEST_ALTERTABLE = 480;
constexpr uint16_t REQUEST_REPAIRTABLE = 490;
constexpr uint16_t REQUEST_UPGRADETABLE = 500;
constexpr uint16_t REQUEST_EMPTYTABLE = 510;
constexpr uint16_t REQUEST_DELETETABLE = 520;
constexpr uint16_t REQUEST_RENAMETABLE = 530;
constexpr uint16_t REQUEST_OPTIMIZETABLE = 540;
constexpr uint16_t REQUEST_COPYTABLE = 550;
constexpr uint16_t REQUEST_IMPORTTABLE = 560;
constexpr uint16_t REQUEST_EXPORTTABLE = 570;
constexpr uint16_t REQUEST_LOADFROMSTREAM = 580;
constexpr uint16_t REQUEST_SAVETOSTREAM = 590;
constexpr uint16_t REQUEST_ADDPRIMARYINDEX = 600;
constexpr uint16_t REQUEST_ADDSECONDARYINDEX = 610;
constexpr uint16_t REQUEST_DELETEINDEX = 620;
constexpr uint16_t REQUEST_DELETEALLINDEXES = 630;
constexpr uint16_t REQUEST_OPENBLOB = 640;
constexpr uint16_t REQUEST_FREEBLOB = 650;
constexpr uint16_t REQUEST_FREEALLBLOBS = 660;
constexpr uint16_t REQUEST_GETBLOB = 670;
constexpr uint16_t REQUEST_PUTBLOB = 680;
constexpr uint16_t REQUEST_TRUNCATEBLOB = 690;
constexpr uint16_t REQUEST_GETBLOBSIZE = 700;
constexpr uint16_t REQUEST_TEXTINDEXPARAMS = 710;
constexpr uint16_t REQUEST_ADDEXPRFILTER = 720;
constexpr uint16_t REQUEST_ADDCALLBACKFILTER = 730;
constexpr uint16_t REQUEST_DROPFILTER = 740;
constexpr uint16_t REQUEST_ACTIVATEFILTER = 750;
constexpr uint16_t REQUEST_DEACTIVATEFILTER = 760;
constexpr uint16_t REQUEST_GETFILTEROPTIMIZELEVEL = 770;
constexpr uint16_t REQUEST_CALLBACKRESPONSE = 780;
constexpr uint16_t REQUEST_CREATESTMT = 790;
constexpr uint16_t REQUEST_PREPARESTMT = 800;
constexpr uint16_t REQUEST_EXECUTESTMT = 810;
constexpr uint16_t REQUEST_FREESTMT = 820;
constexpr uint16_t REQUEST_SAVERESULT = 830;
// Not in the name table: its traces carry no name.
constexpr uint16_t REQUEST_MODIFYUSERPASSWORD = 840;
constexpr uint16_t REQUEST_GETUSERNAMES = 850;
constexpr uint16_t REQUEST_ADDUSER = 860;
constexpr uint16_t REQUEST_MODIFYUSER = 870;
constexpr uint16_t REQUEST_DELETEUSER = 880;
constexpr uint16_t REQUEST_GETUSER = 890;
constexpr uint16_t REQUEST_GETDBNAMES = 900;
constexpr uint16_t REQUEST_GETPROCNAMES = 901;
constexpr uint16_t REQUEST_ADDDB = 910;
constexpr uint16_t REQUEST_ADDPROC = 911;
constexpr uint16_t REQUEST_MODIFYDB = 920;
constexpr uint16_t REQUEST_MODIFYPROC = 921;
constexpr uint16_t REQUEST_DELETEDB = 930;
constexpr uint16_t REQUEST_DELETEPROC = 931;
constexpr uint16_t REQUEST_GETDB = 940;
constexpr uint16_t REQUEST_GETPROC = 941;
constexpr uint16_t REQUEST_GETDBUSERNAMES = 950;
constexpr uint16_t REQUEST_GETPROCUSERNAMES = 951;
constexpr uint16_t REQUEST_ADDDBUSER = 960;
constexpr uint16_t REQUEST_ADDPROCUSER = 961;
constexpr uint16_t REQUEST_MODIFYDBUSER = 970;
constexpr uint16_t REQUEST_MODIFYPROCUSER = 971;
constexpr uint16_t REQUEST_DELETEDBUSER = 980;
constexpr uint16_t REQUEST_DELETEPROCUSER = 981;
constexpr uint16_t REQUEST_GETDBUSER = 990;
constexpr uint16_t REQUEST_GETPROCUSER = 991;
constexpr uint16_t REQUEST_GETEVENTNAMES = 1000;
constexpr uint16_t REQUEST_ADDEVENT = 1010;
constexpr uint16_t REQUEST_MODIFYEVENT = 1020;
constexpr uint16_t REQUEST_DELETEEVENT = 1030;
constexpr uint16_t REQUEST_GETEVENT = 1040;
constexpr uint16_t REQUEST_MODIFYCONFIG = 1050;
constexpr uint16_t REQUEST_GETCONFIG = 1060;
constexpr uint16_t REQUEST_GETLOGCOUNT = 1070;
constexpr uint16_t REQUEST_GETLOGRECORD = 1080;
constexpr uint16_t REQUEST_GETSERVERNAME = 1090;
constexpr uint16_t REQUEST_GETSERVERDESC = 1100;
constexpr uint16_t REQUEST_STARTSERVER = 1110;
constexpr uint16_t REQUEST_STOPSERVER = 1120;
constexpr uint16_t REQUEST_GETUPTIME = 1130;
constexpr uint16_t REQUEST_GETMEMORYUSAGE = 1140;
constexpr uint16_t REQUEST_GETMAINPORT = 1150;
constexpr uint16_t REQUEST_GETADMINPORT = 1160;
constexpr uint16_t REQUEST_GETMAINADDRESS = 1170;
constexpr uint16_t REQUEST_GETMAINTHREADCACHESIZE = 1171;
constexpr uint16_t REQUEST_GETADMINADDRESS = 1180;
constexpr uint16_t REQUEST_GETADMINTHREADCACHESIZE = 1181;
constexpr uint16_t REQUEST_GETSESSIONS = 1190;
constexpr uint16_t REQUEST_GETCONNECTEDSESSIONS = 1200;
constexpr uint16_t REQUEST_GETSESSIONINFO = 1210;
constexpr uint16_t REQUEST_DISCONNECTSESSION = 1220;
constexpr uint16_t REQUEST_REMOVESESSION = 1230;
constexpr uint16_t REQUEST_GETDATETIME = 1240;
constexpr uint16_t REQUEST_GETUTCDATETIME = 1250;
constexpr uint16_t REQUEST_PROCEDURE = 1251;
constexpr uint16_t REQUEST_READNEXTRECORDBLOCK = 1270;
constexpr uint16_t REQUEST_READPRIORRECORDBLOCK = 1280;
constexpr uint16_t REQUEST_READFIRSTRECORDBLOCK = 1290;
constexpr uint16_t REQUEST_READLASTRECORDBLOCK = 1300;
constexpr uint16_t REQUEST_READABSOLUTERECORDBLOCK = 1310;
constexpr uint16_t REQUEST_READBOOKMARKRECORDBLOCK = 1320;
constexpr uint16_t REQUEST_REFRESHRECORDBLOCK = 1330;
constexpr uint16_t REQUEST_ADDRECORDBLOCK = 1340;
constexpr uint16_t REQUEST_UPDATERECORDBLOCK = 1350;
constexpr uint16_t REQUEST_DELETERECORDBLOCK = 1360;

// The name of a request code ("REQUEST_..."), empty for any other number.
std::string KSDBTranslateRequestConstant(uint16_t code);

// Every request code with its name, ascending by code.
struct TKSDBRequestInfo {
  uint16_t Code;
  const char* Name;
};
std::span<const TKSDBRequestInfo> KSDBRequestTable();

}  // namespace ksdb
