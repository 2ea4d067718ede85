/*
 * Fixes what callers see when the engine reports an error: the constant name and message of each
 * code, the exception that carries them, and the names of the server request codes. Most tests
 * raise through RaiseAndCatch, which returns a copy of the exception so its getters can be
 * compared. A raise fills the message for its code from a context of names and numbers, attaches
 * pending OS and socket numbers and clears them. Two tables here mirror the engine's own in full,
 * so adding, removing or renaming a code means editing both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/storage/ksdbcn.h"
#include "engine/storage/ksdben.h"

namespace ksdb {
namespace {

// One row of expectations. The constant is empty for codes that have a message but no name, such
// as 10243. The message leaves out the "KSDB Engine Error # n " prefix, which the test adds, and
// it depends on the values in FullContext, so changing a name there means changing the rows that
// print it.
struct ErrorCase {
  uint16_t code;
  const char* constant;
  const char* message;  // with the context of FullContext() filled in
};

// Every code of the error table (and 0), with its message filled from the
// context below.
const ErrorCase kErrorCases[] = {
    {0, "KSDB_NONE", "An unknown error occurred"},
    {8705, "KSDB_BOF", "Beginning of table 'Person' unexpectedly encountered"},
    {8706, "KSDB_EOF", "End of table 'Person' unexpectedly encountered"},
    {8708, "KSDB_KEYORRECDELETED", "Record has been changed or deleted by another user, session, or table cursor in the table 'Person'"},
    {8709, "KSDB_NOCURRREC", "No current record in the table 'Person'"},
    {8710, "KSDB_RECNOTFOUND", "Record not found in the table 'Person'"},
    {8711, "KSDB_ENDOFBLOB", "End of BLOB field in the table 'Person' reached prematurely"},
    {8961, "KSDB_HEADERCORRUPT", "Header information corrupt in the table 'Person'"},
    {8962, "KSDB_FILECORRUPT", "Data record buffers corrupt in the table 'Person'"},
    {8963, "KSDB_MEMOCORRUPT", "BLOB block buffers corrupt in the table 'Person'"},
    {8965, "KSDB_INDEXCORRUPT", "Index page buffers corrupt in the table 'Person'"},
    {8966, "KSDB_JOURNALDAMAGED", "bad token: the commit it holds cannot be rolled back, and the table 'Person' needs repair"},
    {9217, "KSDB_READERR", "Error reading from the table or backup file 'Person'"},
    {9218, "KSDB_WRITEERR", "Error writing to the table or backup file 'Person'"},
    {9477, "KSDB_RECTOOBIG", "Maximum record size exceeded in the table 'Person'"},
    {9479, "KSDB_TABLEFULL", "The table 'Person' is full and cannot contain any more data"},
    {9480, "KSDB_DATABASEFULL", "The database 'Ravir' is full and cannot contain any more tables"},
    {9482, "KSDB_INTERNALLIMIT", "Too many filters defined for the table 'Person'"},
    {9487, "KSDB_INDEXLIMIT", "Maximum or minimum limits on the index page size, the number of indexes, or the number of fields in an index exceeded in the table 'Person'"},
    {9492, "KSDB_FLDLIMIT", "Maximum or minimum limits on number of fields exceeded in the table 'Person'"},
    {9494, "KSDB_OPENBLOBLIMIT", "Too many BLOBs opened in the table 'Person'"},
    {9498, "KSDB_BLOBLIMIT", "Too many BLOB fields or invalid BLOB block size specified for the table 'Person'"},
    {9729, "KSDB_KEYVIOL", "Duplicate key found in the index 'ByName' of the table 'Person'"},
    {9730, "KSDB_MINVALERR", "The value for the field 'Last_Name' in the table 'Person' is below the minimum allowable value"},
    {9731, "KSDB_MAXVALERR", "The value for the field 'Last_Name' in the table 'Person' is above the maximum allowable value"},
    {9732, "KSDB_REQDERR", "A value must be provided for the field 'Last_Name' in the table 'Person'"},
    {9985, "KSDB_OUTOFRANGE", "Invalid field number or name 'Last_Name' specified for the table 'Person'"},
    {9993, "KSDB_PRIMARYKEYREDEFINE", "A primary index is already defined for the table 'Person' and cannot be added again"},
    {9998, "KSDB_INVALIDBLOBOFFSET", "Invalid BLOB offset into the table 'Person' specified"},
    {10000, "KSDB_INVALIDFLDTYPE", "Invalid field definition specified for the field 'Last_Name' in the table 'Person'"},
    {10006, "KSDB_INVALIDVCHKSTRUCT", "Invalid default expression or min/max constraint specified for the field 'Last_Name' in the table 'Person'"},
    {10010, "KSDB_INDEXNAMEREQUIRED", "The secondary index name is missing or not specified for the table 'Person'"},
    {10015, "KSDB_INVALIDPASSWORD", "Password provided for the table 'Person' is invalid"},
    {10022, "KSDB_INVALIDINDEXNAME", "Invalid secondary index name 'ByName' specified for the table 'Person'"},
    {10023, "KSDB_INVALIDIDXDESC", "Invalid field number 'Last_Name' specified in the index 'ByName' for the table 'Person'"},
    {10026, "KSDB_INVALIDKEY", "Invalid key size specified in the index 'ByName' for the table 'Person'"},
    {10027, "KSDB_INDEXEXISTS", "The secondary index 'ByName' already exists for the table 'Person'"},
    {10029, "KSDB_INVALIDBLOBLEN", "Invalid BLOB length in the table 'Person'"},
    {10030, "KSDB_INVALIDBLOBHANDLE", "Invalid BLOB handle for the table 'Person' specified"},
    {10031, "KSDB_TABLEOPEN", "The table 'Person' is already in use"},
    {10038, "KSDB_INVALIDFIELDNAME", "Invalid or duplicate field name 'Last_Name' specified for the table 'Person'"},
    {10050, "KSDB_NOSUCHFILTER", "Invalid filter handle specified for the table 'Person'"},
    {10051, "KSDB_INVALIDFILTER", "Filter error for the table 'Person' - bad token at line 3, column 17"},
    {10221, "KSDB_LOCKREADLOCK", "Cannot read lock the lock file for the database 'Ravir'"},
    {10222, "KSDB_LOCKREADUNLOCK", "Cannot read unlock the lock file for the database 'Ravir'"},
    {10223, "KSDB_LOCKWRITELOCK", "Cannot write lock the lock file for the database 'Ravir'"},
    {10224, "KSDB_LOCKWRITEUNLOCK", "Cannot write unlock the lock file for the database 'Ravir'"},
    {10225, "KSDB_READLOCK", "Cannot read lock the table 'Person'"},
    {10226, "KSDB_READUNLOCK", "Cannot read unlock the table 'Person'"},
    {10227, "KSDB_WRITELOCK", "Cannot write lock the table 'Person'"},
    {10228, "KSDB_WRITEUNLOCK", "Cannot write unlock the table 'Person'"},
    {10229, "KSDB_TRANSLOCK", "Transaction cannot lock the database 'Ravir'"},
    {10230, "KSDB_TRANSUNLOCK", "Transaction cannot unlock the database 'Ravir'"},
    {10241, "KSDB_LOCKED", "Cannot lock the table 'Person'"},
    {10242, "KSDB_UNLOCKFAILED", "Cannot unlock the table or record in the table 'Person'"},
    {10243, "", "Cannot lock the session (ID: 42)"},
    {10253, "KSDB_NEEDEXCLACCESS", "The table 'Person' must be opened exclusively"},
    {10258, "KSDB_RECLOCKFAILED", "Cannot lock record in the table 'Person'"},
    {10498, "KSDB_NOTSUFFTABLERIGHTS", "Insufficient rights to the table 'Person', a password is required"},
    {10753, "KSDB_NOTABLOB", "Invalid BLOB field 'Last_Name' specified for the table 'Person'"},
    {11010, "KSDB_OSENOENT", "Table or backup file 'Person' does not exist"},
    {11012, "KSDB_OSEMFILE", "Too many operating system files open while attempting to open the table 'Person'"},
    {11013, "KSDB_OSEACCES", "Access denied to table or backup file 'Person'"},
    {11014, "KSDB_OSEBADF", "Invalid operating system file handle for the table 'Person'"},
    {11016, "KSDB_OSENOMEM", "There is insufficient operating system memory available for the current operation"},
    {11023, "KSDB_OSENODEV", "Access denied to logical operating system device for the table 'Person'"},
    {11025, "KSDB_OSENOTSAM", "The table or backup file 'Person' has been moved"},
    {11047, "KSDB_OSUNKNOWN", "An unknown operating system error 11047 occurred with the table or backup file 'Person'"},
    {11048, "KSDB_OSFILEACCESS", "bad token, and the table 'Person' cannot be opened without it"},
    {11049, "KSDB_OSFILEWRITEACCESS", "bad token, and the table 'Person' cannot be written without it"},
    {11276, "KSDB_REMOTECOMMLOST", "The connection to the database server at 'srv.example' has been lost"},
    {11277, "KSDB_REMOTEENCRYPTREQ", "The database server at 'srv.example' requires an encrypted connection"},
    {11278, "KSDB_REMOTEPLAINPASSWORD",
     "A password cannot be sent to the database server at 'srv.example' over a connection that is not encrypted"},
    {11279, "KSDB_REMOTEUNKNOWN", "An unknown error ('bad token') occurred with the connection to the database server at 'srv.example', please check the server log"},
    {11280, "KSDB_REMOTECONNECT", "A connection to the database server at 'srv.example' cannot be established"},
    {11281, "KSDB_REMOTENOLOGIN", "A connection to the database server at 'srv.example' cannot be established, the server is not accepting new logins"},
    {11282, "KSDB_REMOTEMAXCONNECT", "A connection to the database server at 'srv.example' cannot be established, the maximum number of server or user connections has been reached"},
    {11283, "KSDB_REMOTEADDRESSBLOCK", "A connection to the database server at 'srv.example' cannot be established, the client address is blocked"},
    {11284, "KSDB_REMOTECALLBACK", "An unknown error occurred"},
    {11285, "KSDB_REMOTECALLBACKERR", "A server callback error occurred for the database server at 'srv.example'"},
    {11286, "KSDB_REMOTEVERSION", "A call to the database server at 'srv.example' failed, the client engine version does not match the server"},
    {11287, "KSDB_REMOTEINVLOGIN", "A connection to the database server at 'srv.example' cannot be established, the login information provided is invalid"},
    {11288, "KSDB_REMOTENOTAUTH", "The user 'jdoe' is not authorized to perform this operation with the database 'Ravir' on the database server at 'srv.example'"},
    {11289, "KSDB_REMOTENOTADMIN", "The user 'jdoe' is not authorized to perform administration functions on the database server at 'srv.example'"},
    {11290, "KSDB_REMOTEINVUSER", "The user name is either invalid or blank"},
    {11291, "KSDB_REMOTENOUSER", "The user 'jdoe' does not exist on the database server at 'srv.example'"},
    {11292, "KSDB_REMOTEDUPUSER", "The user 'jdoe' already exists on the database server at 'srv.example'"},
    {11293, "KSDB_REMOTEINVDB", "The database name or directory is either invalid or blank"},
    {11294, "KSDB_REMOTENODB", "The database 'Ravir' does not exist on the database server at 'srv.example'"},
    {11295, "KSDB_REMOTEDUPDB", "The database 'Ravir' already exists on the database server at 'srv.example'"},
    {11296, "KSDB_REMOTEINVDBUSER", "The database user name is either invalid or blank"},
    {11297, "KSDB_REMOTENODBUSER", "The database user 'jdoe' does not exist for the database 'Ravir' on the database server at 'srv.example'"},
    {11298, "KSDB_REMOTEDUPDBUSER", "The database user 'jdoe' already exists for the database 'Ravir' on the database server at 'srv.example'"},
    {11299, "", "The procedure name is either invalid or blank"},
    {11300, "", "The procedure 'Proc1' does not exist on the database server at 'srv.example'"},
    {11301, "", "The procedure 'Proc1' already exists on the database server at 'srv.example'"},
    {11302, "", "The procedure user name is either invalid or blank"},
    {11303, "", "The procedure user 'jdoe' does not exist for the database 'Ravir' on the database server at 'srv.example'"},
    {11304, "", "The procedure user 'jdoe' already exists for the database 'Ravir' on the database server at 'srv.example'"},
    {11305, "", "The event name is either invalid or blank"},
    {11306, "", "The event 'Nightly' does not exist on the database server at 'srv.example'"},
    {11307, "", "The event 'Nightly' already exists on the database server at 'srv.example'"},
    {11308, "KSDB_REMOTEINVREQUEST", "An invalid or unknown request was made to the database server at 'srv.example'"},
    {11309, "KSDB_IMPORTERROR", "An error occurred during the import into the table 'Person' - bad token"},
    {11310, "KSDB_EXPORTERROR", "An error occurred during the export from the table 'Person' - bad token"},
    {11312, "KSDB_LOADSTREAMERROR", "An error occurred during the loading of a stream into the table 'Person' - bad token"},
    {11313, "KSDB_SAVESTREAMERROR", "An error occurred during the saving of the table 'Person' to a stream - bad token"},
    {11314, "KSDB_TRIGGERERROR", "An error occurred during a trigger on the table 'Person' - bad token"},
    {11315, "", "An error occurred during a transaction trigger on the database 'Ravir' - bad token"},
    {11316, "", "An error occurred during an SQL trigger on the database 'Ravir' - bad token"},
    {11949, "KSDB_SQLPARSE", "SQL parsing error - bad token at line 3, column 17"},
    {11950, "KSDB_SQLEXEC", "SQL execution error - bad token"},
    {12035, "KSDB_OLDVERSION", "The table 'Person' is not the correct version"},
    {12036, "KSDB_BADSIGNATURE", "The table or backup file 'Person' is not valid"},
    {12292, "KSDB_SEARCHCOLREQD", "Invalid field 'Last_Name' specified for the index 'ByName' in the table 'Person'"},
    {13060, "KSDB_TABLEEXISTS", "The table 'Person' already exists"},
    {15001, "KSDB_COMPRESS", "Error compressing data"},
    {15002, "KSDB_UNCOMPRESS", "Error uncompressing data"},
    {15003, "KSDB_REQUESTBUILD", "A request to the database server cannot be built - bad token"},
    {15878, "KSDB_CANNOTLOADLDDRV", "The locale support for the table 'Person' is not available or installed"},
};

// The values all differ, so a message that picks the wrong field is noticed: using IndexName for
// TableName would print 'ByName' where 'Person' belongs. Designated initializers have to follow
// the order in which the struct declares its members, so a new member goes in at its declared
// place.
TKSDBErrorContext FullContext() {
  return {.RemoteName = "srv.example",
           .UserName = "jdoe",
           .DatabaseName = "Ravir",
           .TableName = "Person",
           .FieldName = "Last_Name",
           .IndexName = "ByName",
           .Message = "bad token",
           .ProcedureName = "Proc1",
           .EventName = "Nightly",
           .Line = 3,
           .Column = 17,
           .SessionID = 42};
}

// Returns the exception by value because the caught object ends with the handler. The engine
// copies nothing back to the caller otherwise: error details are read from the exception's
// getters. An exception of another type is not caught here and fails the calling test.
EKSDBEngineError RaiseAndCatch(uint16_t code, const TKSDBErrorContext& context) {
  try {
    KSDBRaiseError(code, context);
  } catch (const EKSDBEngineError& e) {
    return e;
  }
  // Reached only if the raise returned. ADD_FAILURE is used because the fatal FAIL needs a
  // function returning void; the test goes on, so a plain error object for the same code is
  // returned to give the caller something to compare.
  ADD_FAILURE() << "no exception for " << code;
  return EKSDBEngineError(code);
}

TEST(EngineErrors, EveryCodeHasItsConstantAndFormattedMessage) {
  // The loop below visits only the rows listed here, so by itself it would miss a code that exists
  // in the engine's table alone. Comparing the sizes first catches that, and ASSERT stops the test
  // before the rows are compared against a table that does not match.
  ASSERT_EQ(std::size(kErrorCases), KSDBErrorTable().size());
  for (const ErrorCase& c : kErrorCases) {
    // Adds the code to every failure message in this pass; the same checks run for all rows, and
    // the line alone would not tell which one failed.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KSDBTranslateErrorConstant(c.code), c.constant);
    // The OS error number that 11047 prints is the engine code the OS
    // failure was mapped to.
    KSDBSetPendingOSError(KSDB_OSUNKNOWN);
    // This raise uses up the pending OS number set just above. It must be set again for every row,
    // because setting it once before the loop would leave 0 from the second row on.
    EKSDBEngineError e = RaiseAndCatch(c.code, FullContext());
    EXPECT_EQ(e.ErrorCode(), c.code);
    // For 9729 the expected text is "KSDB Engine Error # 9729 Duplicate key found in the index
    // 'ByName' of the table 'Person'": fixed prefix, code in decimal, one space, then the filled
    // message.
    EXPECT_EQ(e.Message(), "KSDB Engine Error # " + std::to_string(c.code) + " " + c.message);
    // The getters return the whole context, even for names the message does not print. Code 15001
    // says only "Error compressing data", yet its exception still reports 'Person' and the rest.
    EXPECT_EQ(e.ErrorTableName(), "Person");
    EXPECT_EQ(e.ErrorDatabaseName(), "Ravir");
    EXPECT_EQ(e.ErrorFieldName(), "Last_Name");
    EXPECT_EQ(e.ErrorIndexName(), "ByName");
    EXPECT_EQ(e.ErrorRemoteName(), "srv.example");
    EXPECT_EQ(e.ErrorUserName(), "jdoe");
    // This is the free text passed in the context, not the finished message: for 11950 it is "bad
    // token", while Message() gives the prefix and "SQL execution error - bad token".
    EXPECT_EQ(e.ErrorMessage(), "bad token");
    EXPECT_EQ(e.ErrorProcedureName(), "Proc1");
    EXPECT_EQ(e.ErrorEventName(), "Nightly");
    EXPECT_EQ(e.ErrorLine(), 3);
    EXPECT_EQ(e.ErrorColumn(), 17);
    // The number is attached whatever the code is, although of these messages only that of 11047
    // prints it.
    EXPECT_EQ(e.OSErrorCode(), KSDB_OSUNKNOWN);
  }
}

// Covers two kinds of code that end in the same fallback text. 0 and 11284 are in the table and
// have a constant name but no message of their own; 11317, 1 and 65535 are not in the table, so
// their name is empty as well. Raising an unknown code still throws a normal engine error that
// keeps the code it was given.
TEST(EngineErrors, CodesWithoutTextAndUnknownCodes) {
  const struct {
    uint16_t code;
    const char* constant;
  } cases[] = {{0, "KSDB_NONE"}, {11284, "KSDB_REMOTECALLBACK"}, {11317, ""}, {1, ""}, {65535, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(KSDBTranslateErrorConstant(c.code), c.constant);
    // A table name is supplied although the fallback text has no place for it, which shows that
    // the extra context does no harm.
    EKSDBEngineError e = RaiseAndCatch(c.code, {.TableName = "Person"});
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(e.Message(), "KSDB Engine Error # " + std::to_string(c.code) + " An unknown error occurred");
  }
  // A message of its own but no constant name.
  EXPECT_EQ(KSDBTranslateErrorConstant(10243), "");
  // The number comes from SessionID, the only field set here; the row for this code in the table
  // above prints 42 from FullContext in the same place.
  EXPECT_EQ(RaiseAndCatch(10243, {.SessionID = 7}).Message(),
            "KSDB Engine Error # 10243 Cannot lock the session (ID: 7)");
}

TEST(EngineErrors, ContextOnlyFillsWhatTheMessageUses) {
  // Names the message does not use are ignored; numbers of 0 show as 0;
  // names holding '%' are copied literally.
  EXPECT_EQ(RaiseAndCatch(KSDB_REMOTEINVUSER, {.RemoteName = "srv"}).Message(),
            "KSDB Engine Error # 11290 The user name is either invalid or blank");
  // Line and Column are left out and take their default of 0. The '%s' inside the name would be
  // replaced or would swallow the next argument if filled text were scanned again as a format.
  EXPECT_EQ(RaiseAndCatch(KSDB_INVALIDFILTER, {.TableName = "T%s", .Message = "x"}).Message(),
            "KSDB Engine Error # 10051 Filter error for the table 'T%s' - x at line 0, column 0");
  // The index is printed before the table although the context declares TableName first. Filling
  // by declaration order would give index 'Person' of table 'PK'.
  EXPECT_EQ(RaiseAndCatch(KSDB_KEYVIOL, {.TableName = "Person", .IndexName = "PK"}).Message(),
            "KSDB Engine Error # 9729 Duplicate key found in the index 'PK' of the table 'Person'");
}

TEST(EngineErrors, LongMessagesAreCutTo254Characters) {
  std::string longName(400, 'x');
  EKSDBEngineError e = RaiseAndCatch(KSDB_OSENOENT, {.TableName = longName});
  // The limit applies to the message before the prefix is added. The opening "Table or backup file
  // '" takes 22 characters, which leaves room for 232 of the 400 x's; the closing quote and "does
  // not exist" are lost. With its 26-character prefix the whole text is 280 characters long.
  std::string expected = ("Table or backup file '" + longName).substr(0, 254);
  EXPECT_EQ(e.Message(), "KSDB Engine Error # 11010 " + expected);
  // Only the message is cut; the exception keeps the full 400-character name.
  EXPECT_EQ(e.ErrorTableName(), longName);
}

// Pending numbers wait between the failing system or socket call and the raise that reports it.
// The raise takes both and sets them back to 0, so an unrelated later error, here KSDB_TABLEOPEN,
// cannot show an old cause.
TEST(EngineErrors, PendingNumbersGoToTheNextErrorOnly) {
  KSDBSetPendingOSError(KSDB_OSEACCES);
  KSDBSetPendingSocketError(104);
  EKSDBEngineError first = RaiseAndCatch(KSDB_OSEACCES, {.TableName = "Person"});
  EXPECT_EQ(first.OSErrorCode(), KSDB_OSEACCES);
  EXPECT_EQ(first.SocketErrorCode(), 104);
  // Already 0 although the first exception still holds its value: the exception carries its own
  // copy, not a view of the pending number.
  EXPECT_EQ(KSDBPendingOSError(), 0);
  EKSDBEngineError second = RaiseAndCatch(KSDB_TABLEOPEN, {.TableName = "Person"});
  EXPECT_EQ(second.OSErrorCode(), 0);
  EXPECT_EQ(second.SocketErrorCode(), 0);
}

TEST(EngineErrors, RecordIsClearedByEachRaise) {
  // The returned error is ignored on purpose. The call is there to leave every field of the
  // last-error record filled, so that anything the next raise fails to clear becomes visible.
  RaiseAndCatch(KSDB_KEYVIOL, FullContext());
  EKSDBEngineError e = RaiseAndCatch(KSDB_COMPRESS, {});
  EXPECT_EQ(e.Message(), "KSDB Engine Error # 15001 Error compressing data");
  EXPECT_EQ(e.ErrorTableName(), "");
  EXPECT_EQ(e.ErrorLine(), 0);
  // The stored record has to follow the latest raise just as the exception does: the new number,
  // and no index name left from the key violation.
  TKSDBLastError last = KSDBLastError();
  EXPECT_EQ(last.ErrorNumber, KSDB_COMPRESS);
  EXPECT_EQ(last.Context.IndexName, "");
}

// An engine error gives back its own code. Other exceptions have no engine code, so both a library
// exception and a standard one map to KSDB_OSUNKNOWN, and callers get a code to report in either
// case.
TEST(EngineErrors, ConvertExceptionToCode) {
  EXPECT_EQ(KSDBConvertExceptionToCode(RaiseAndCatch(KSDB_TABLEOPEN, {})), KSDB_TABLEOPEN);
  EXPECT_EQ(KSDBConvertExceptionToCode(ks::Exception("other")), KSDB_OSUNKNOWN);
  EXPECT_EQ(KSDBConvertExceptionToCode(std::runtime_error("std")), KSDB_OSUNKNOWN);
}

// Four threads raise 500 errors each with a table name of their own. If the context or the message
// were built in storage shared between threads, some exceptions would carry another thread's name
// or a mix of two.
TEST(EngineErrors, ConcurrentRaisesKeepTheirOwnContext) {
  std::vector<std::thread> threads;
  // Sized before the first thread starts, so the elements never move. Each thread writes only its
  // own element and the main thread reads them after the joins, so no lock is needed.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop changes it while earlier threads are
    // running; the vector is captured by reference so that the counts reach the test.
    threads.emplace_back([t, &mismatches] {
      std::string table = "Table" + std::to_string(t);
      for (int i = 0; i < 500; ++i) {
        try {
          KSDBRaiseError(KSDB_LOCKED, {.TableName = table});
        } catch (const EKSDBEngineError& e) {
          // Both the stored name and the finished text are checked, since either could be mixed up
          // alone. Mismatches are counted here and asserted once at the end, which keeps a broken
          // run from printing up to 2000 failures.
          if (e.ErrorTableName() != table ||
              e.Message() != "KSDB Engine Error # 10241 Cannot lock the table '" + table + "'")
            ++mismatches[t];
        }
      }
    });
  }
  // The joins must come before the counts are read, and before the vector goes away: destroying a
  // std::thread that is still joinable ends the program.
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// A request code with the exact constant name expected for it.
struct RequestCase {
  uint16_t code;
  const char* name;
};

// Codes rise mostly in tens, with some in between, such as 41, 131 to 133 or 901. Gaps such as 460
// and 840 belong to no request, so a position in this list cannot be worked out from a code or the
// other way round.
const RequestCase kRequestCases[] = {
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

TEST(EngineErrors, RequestCodesAndNames) {
  // Both sizes are compared with a literal, so a row dropped from both tables at once is noticed
  // too. Whoever adds a request has to raise the number in both lines.
  ASSERT_EQ(std::size(kRequestCases), 153u);
  ASSERT_EQ(KSDBRequestTable().size(), 153u);
  for (const RequestCase& c : kRequestCases) EXPECT_EQ(KSDBTranslateRequestConstant(c.code), c.name);
  // 460 falls between 451 and 470, and 2 between 1 and 10. Both must give an empty string, which
  // shows that the lookup wants an exact match and does not settle for a neighbour.
  EXPECT_EQ(KSDBTranslateRequestConstant(460), "");
  EXPECT_EQ(KSDBTranslateRequestConstant(2), "");
  // The loop works with literal codes and never touches the named constants, so two of them are
  // tied to their numbers here.
  EXPECT_EQ(REQUEST_TABLESIZE, 451);
  EXPECT_EQ(REQUEST_CALLBACKRESPONSE, 780);
}

}  // namespace
}  // namespace ksdb
