// The grammars of CREATE TABLE, CREATE INDEX, ALTER TABLE and DROP INDEX.
//
// Every value that goes into a fixed array or a narrow field of the
// definitions is checked here, at the item that carries it, so that a
// statement the definitions cannot hold fails before anything is built.
#include <cstring>
#include <limits>

#include "engine/sql/ksdbexpr/evaluate.h"
#include "engine/sql/ksdbsql/grammar.h"
#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/engine_manager.h"

namespace ksdb {

namespace {

// The bound given to Integer where its result is cast to int32_t: 2147483647 passes, 2147483648 is
// refused, so the cast loses nothing.
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();
// The primary index and the secondary indexes; slot 31 is the text index's.
constexpr size_t kMaxIndexItems = 1 + KSDB_MAX_SECONDARY_INDEXES;

// Words that end the column list of CREATE TABLE (after a "," too).
const std::initializer_list<const char*> kCreateListEnd = {"CONSTRAINT", "PRIMARY", "UNIQUE",   "NOCASE", "TEXT",
                                                           "DESCRIPTION", "BLOB",   "LOCALE", "ENCRYPTED", "USER"};
// PrimaryKeyConstraint can begin with each of these, since the words before PRIMARY KEY are
// optional. They must also stay in kCreateListEnd, or a constraint after a comma in CREATE TABLE
// would be read as a column.
const std::initializer_list<const char*> kConstraintStart = {"CONSTRAINT", "PRIMARY", "UNIQUE", "NOCASE"};
// Words after a REDEFINE column that are not its new name.
const std::initializer_list<const char*> kRedefineWords = {
    "AT",   "DESCRIPTION", "NOT",    "NULLABLE", "DEFAULT", "MIN",  "MINIMUM",   "MAX",  "MAXIMUM", "CHARCASE", "COMPRESS",
    "TEXT", "STOP",        "SPACE",  "INCLUDE",  "INDEX",   "BLOB", "LOCALE", "ENCRYPTED", "USER",    "LAST",     "NOBACKUP"};

}  // namespace

// ---------------------------------------------------------------------------
// Columns

void TKSDBStatementGrammar::CheckColumnCount() {
  // CreateTable calls this before it appends, so the column that brings the count to
  // KSDB_MAX_FIELDS is accepted and the next one is refused at its own position.
  if (Q.FCreateFields.size() >= static_cast<size_t>(KSDB_MAX_FIELDS)) {
    Error("Maximum number of columns (" + std::to_string(KSDB_MAX_FIELDS) + ") exceeded");
  }
}

// Reads a type into Column and copies what the definition needs into Field. When no type is found
// the method returns early and Field keeps what it had, so an earlier type survives a second call
// that finds none.
void TKSDBStatementGrammar::DataType(TKSDBCreateField& Field, TKSDBExprToken* Column, bool Required) {
  if (!P.ParseDataTypeExpression(Column, TKSDBParseOptions{}, !Required)) return;
  V.VerifyDataTypeToken(Column);
  Field.FDataType = Column->FDataType;
  Field.FSubType = Column->FSubType;
  switch (Column->FDataType) {
    case KSDB_TYPE_STRING:
      // The size of a string type is one more than its length, so an FDataSize of 31 gives a
      // length of 30. The byte types below use the size unchanged.
      Field.FLength = static_cast<int16_t>(Column->FDataSize - 1);
      break;
    case KSDB_TYPE_BYTES:
    case KSDB_TYPE_VARBYTES:
      Field.FLength = static_cast<int16_t>(Column->FDataSize);
      break;
    case KSDB_TYPE_BCD:
      Field.FDecimals = Column->FDataDecimals;
      break;
    default:
      break;
  }
}

// Reads a column name and its type, and for REDEFINE also a new name with a type of its own. The
// names go through the expression parser, and CheckFieldTokenType must pass before the field name
// is used. Field owns the parsed tokens; the local pointers only borrow them.
void TKSDBStatementGrammar::ColumnDefinition(TKSDBCreateField& Field, bool TypeRequired, bool SecondName) {
  Field.FLine = P.CurLine();
  Field.FColumn = P.CurColumn();
  Field.FExpressionTokens = P.ParseExpression8(TKSDBParseOptions{});
  TKSDBExprToken* column = Field.FExpressionTokens.get();
  V.CheckFieldTokenType(column);
  Field.FFieldName = column->FFieldName;
  Field.FExpressionLiteral = column->FTokenLiteral;
  DataType(Field, column, TypeRequired);
  // Names and attribute words are both symbols, so the word list decides between them. In
  // "REDEFINE a b" b is the new name, but in "REDEFINE a DESCRIPTION 'x'" the second word must be
  // left for ColumnAttributes.
  if (!SecondName || !P.TokenIsSymbol() || IsAny(kRedefineWords)) return;
  Field.FNewExpressionTokens = P.ParseExpression8(TKSDBParseOptions{});
  TKSDBExprToken* renamed = Field.FNewExpressionTokens.get();
  V.CheckFieldTokenType(renamed);
  Field.FNewFieldName = renamed->FFieldName;
  Field.FNewExpressionLiteral = renamed->FTokenLiteral;
  // Writes to the same type fields as the call above, so a type after the new name replaces one
  // given after the old name.
  DataType(Field, renamed, false);
}

// Returns the value as text without evaluating it. A sign is a token of its own and is put back in
// front, so the tokens "-" and "5" give "-5".
std::string TKSDBStatementGrammar::AttributeValue(const char* ExpectedText) {
  std::string sign;
  if (P.CheckToken('-') || P.CheckToken('+')) {
    sign = P.CheckToken('-') ? "-" : "+";
    Next();
  }
  bool word = IsAny({"CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_GUID", "TRUE", "FALSE"});
  if (!word && !P.TokenIsString() && !P.CheckToken(tkInteger) && !P.CheckToken(tkFloat)) Expected(ExpectedText);
  std::string value = sign + P.TokenAsString();
  Next();
  return value;
}

// Reads the attributes in one fixed order, each of them optional. One that is out of order stays
// unread: after "MAX 9 MIN 1" the word MIN is left over, and CreateTable then fails where it wants
// the closing parenthesis. The flags ending in Set record that an attribute was written, which
// tells NULLABLE apart from no mention at all, as both can leave FRequired false.
void TKSDBStatementGrammar::ColumnAttributes(TKSDBCreateField& Field, bool Alter) {
  if (Skip("DESCRIPTION")) {
    if (P.CheckToken(tkEnd)) Expected("description");
    Field.FDescription = P.TokenAsString();
    Field.FDescriptionSet = true;
    Next();
  }
  if (Skip("NOT")) {
    Expect("NULL", "NULL");
    Field.FRequired = true;
    Field.FRequiredSet = true;
  } else if (Skip("NULLABLE")) {
    Field.FRequired = false;
    Field.FRequiredSet = true;
  }
  if (Is("PRIMARY") || Is("UNIQUE")) {
    // ALTER TABLE changes keys through the PRIMARY KEY constraint only.
    if (Alter) Error("Column attribute " + P.TokenAsString() + " is not allowed in ALTER TABLE");
    // The position is taken before Next, so that an error about the index points at PRIMARY or
    // UNIQUE and not at what follows.
    int32_t line = P.CurLine(), column = P.CurColumn();
    bool unique = Is("UNIQUE");
    Next();
    if (!unique) Expect("KEY", "KEY");
    TKSDBCreateIndex& item = NewIndexItem(line, column);
    item.FUnique = unique;
    // An index made by UNIQUE on a column takes the column's name. A PRIMARY KEY item leaves
    // FIndexName unset, as PrimaryKeyConstraint does.
    if (unique) item.FIndexName = Field.FFieldName;
    // The column name has already been parsed, so the key copies the name and literal from Field
    // and has no expression tokens of its own.
    auto key = std::make_unique<TKSDBCreateIndexField>(&Q);
    key->FFieldName = Field.FFieldName;
    key->FExpressionLiteral = Field.FExpressionLiteral;
    item.FFieldsList.push_back(std::move(key));
  }
  if (Skip("DEFAULT")) {
    Field.FDefaultValue = AttributeValue("default expression");
    Field.FDefaultValueSet = true;
  }
  if (Skip("MIN") || Skip("MINIMUM")) {
    Field.FMinimumValue = AttributeValue("minimum expression");
    Field.FMinimumValueSet = true;
  }
  if (Skip("MAX") || Skip("MAXIMUM")) {
    Field.FMaximumValue = AttributeValue("maximum expression");
    Field.FMaximumValueSet = true;
  }
  if (Skip("CHARCASE")) {
    if (Is("UPPER")) {
      Field.FCharCase = 2;
    } else if (Is("LOWER")) {
      Field.FCharCase = 1;
    } else if (Is("NOCHANGE")) {
      Field.FCharCase = 0;
    } else {
      Expected("UPPER, LOWER, or NOCHANGE");
    }
    Field.FCharCaseSet = true;
    Next();
  }
  if (Skip("COMPRESS")) {
    // Integer refuses anything outside 0 to 255 before the cast, so COMPRESS 256 is an error and
    // does not wrap to 0.
    Field.FCompression = static_cast<uint8_t>(Integer(0, std::numeric_limits<uint8_t>::max()));
    Field.FCompressionSet = true;
  }
}

// ---------------------------------------------------------------------------
// Indexes

TKSDBCreateIndex& TKSDBStatementGrammar::NewIndexItem(int32_t Line, int32_t Column) {
  // Every item in FCreateIndexes counts towards the limit, including those made by column
  // attributes. The text index is kept apart in FCreateTextIndex and is not counted.
  if (Q.FCreateIndexes.size() >= kMaxIndexItems) {
    ErrorAt(Line, Column, "Maximum number of indexes (" + std::to_string(kMaxIndexItems) + ") exceeded");
  }
  auto item = std::make_unique<TKSDBCreateIndex>(&Q);
  item->FLine = static_cast<uint32_t>(Line);
  item->FColumn = static_cast<uint32_t>(Column);
  Q.FCreateIndexes.push_back(std::move(item));
  // The reference is to the heap object that the list owns, so it stays valid when later items
  // make the list grow.
  return *Q.FCreateIndexes.back();
}

// Reads "(a, b DESC, ...)" and appends one key per column, in the order written. Only the text
// index passes MayBeEmpty; for other indexes "()" fails when the first column is parsed.
void TKSDBStatementGrammar::IndexFieldList(TKSDBCreateIndex& Item, bool MayBeEmpty) {
  P.ErrorIfNotSkipToken('(');
  if (MayBeEmpty && P.CheckToken(')')) {
    Next();
    return;
  }
  for (;;) {
    // Tested before the column is parsed, so a list of exactly KSDB_MAX_KEY_FIELDS columns passes
    // and the error stands at the first one too many.
    if (Item.FFieldsList.size() >= static_cast<size_t>(KSDB_MAX_KEY_FIELDS)) {
      Error("Maximum number of index columns (" + std::to_string(KSDB_MAX_KEY_FIELDS) + ") exceeded");
    }
    auto key = std::make_unique<TKSDBCreateIndexField>(&Q);
    key->FExpressionTokens = P.ParseExpression8(TKSDBParseOptions{});
    V.CheckFieldTokenType(key->FExpressionTokens.get());
    key->FFieldName = key->FExpressionTokens->FFieldName;
    key->FExpressionLiteral = key->FExpressionTokens->FTokenLiteral;
    if (Skip("DESC") || Skip("DESCENDING")) {
      key->FDescending = true;
    } else if (!Skip("ASC")) {
      // Ascending is the default, so ASC and ASCENDING are read and change nothing. The result is
      // ignored because the direction may be left out.
      Skip("ASCENDING");
    }
    Item.FFieldsList.push_back(std::move(key));
    if (!P.CheckToken(',')) break;
    Next();
  }
  P.ErrorIfNotSkipToken(')');
}

// COMPRESS must come before NOKEYSTATS. The levels do not follow the order of the tests: NONE is
// 0, DUPBYTE 1, TRAILBYTE 2 and FULL 3.
void TKSDBStatementGrammar::IndexOptions(TKSDBCreateIndex& Item) {
  if (Skip("COMPRESS")) {
    if (Is("FULL")) {
      Item.FCompressionLevel = 3;
    } else if (Is("DUPBYTE")) {
      Item.FCompressionLevel = 1;
    } else if (Is("TRAILBYTE")) {
      Item.FCompressionLevel = 2;
    } else if (Is("NONE")) {
      Item.FCompressionLevel = 0;
    } else {
      Expected("FULL, DUPBYTE, TRAILBYTE, or NONE");
    }
    Next();
  }
  if (Skip("NOKEYSTATS")) Item.FNoKeyStats = true;
}

// Reads "CONSTRAINT x UNIQUE NOCASE PRIMARY KEY (a)" with the words before PRIMARY optional but in
// this order. UNIQUE is only a modifier here: "UNIQUE (a)" fails because PRIMARY is required. The
// constraint name must be present after CONSTRAINT but is not stored.
void TKSDBStatementGrammar::PrimaryKeyConstraint(TKSDBCreateIndex& Item) {
  if (Skip("CONSTRAINT")) Name("constraint name");
  if (Skip("UNIQUE")) Item.FUnique = true;
  if (Skip("NOCASE")) Item.FCaseInsensitive = true;
  Expect("PRIMARY", "PRIMARY");
  Expect("KEY", "KEY");
  IndexFieldList(Item, false);
  IndexOptions(Item);
}

// ---------------------------------------------------------------------------
// Table options

std::string TKSDBStatementGrammar::EvaluatedText() {
  // The tree is verified and checked to be of a string type before it is evaluated, because the
  // result is read as characters below. No rows and no field callback are supplied, so the text
  // has to come from the expression alone.
  TKSDBOwnedTree value(P.ParseExpression5(TKSDBParseOptions{}));
  V.VerifyExpression(value.get(), false, false, false);
  V.CheckStringTypes(value.get(), false);
  EvaluateExpressionTree(value.get(), nullptr, 0, TKSDBFieldValueCallback{});
  // A null result counts as empty text, so the callers need no case of their own for it.
  if (value->FIsNull || value->Value() == nullptr) return std::string();
  const char* text = reinterpret_cast<const char*>(value->Value());
  // The copy ends at the first zero byte, or at the end of the value buffer if there is none.
  return std::string(text, strnlen(text, static_cast<size_t>(value->ValueBufferSize())));
}

void TKSDBStatementGrammar::LocaleOption() {
  if (!Skip("LOCALE")) return;
  TKSDBEngineManager& engine = *KSDBGetEngineManager();
  if (Skip("CODE")) {
    if (!P.CheckToken(tkInteger)) Expected("locale code");
    int64_t id = -1;
    std::string text = P.TokenAsString();
    // Nine digits give at most 999999999, which fits int32_t, so neither stoll nor the later cast
    // can overflow. Longer text leaves id at -1 and is refused with the same message as an unknown
    // locale.
    if (text.size() <= 9) id = std::stoll(text);
    if (id < 0 || !engine.IsValidLocale(static_cast<int32_t>(id))) Expected("locale code");
    Q.FLocaleID = static_cast<int32_t>(id);
  } else {
    if (!P.TokenIsSymbol() || !engine.IsValidLocaleConstant(P.TokenAsString())) Expected("locale constant");
    Q.FLocaleID = engine.ConvertLocaleConstantToID(P.TokenAsString());
  }
  // Shared by both branches and kept last, because each of them reads the text of the current
  // token until then.
  Next();
  Q.FLocaleIDSet = true;
}

void TKSDBStatementGrammar::EncryptedOption() {
  if (!Skip("ENCRYPTED")) return;
  Expect("WITH", "WITH");
  Q.FEncryptionPassword = String("String");
  // An empty password turns FEncrypted off while FEncryptedSet still records that the clause was
  // written.
  Q.FEncrypted = !Q.FEncryptionPassword.empty();
  Q.FEncryptedSet = true;
}

// Reads the options shared by CREATE TABLE and ALTER TABLE, in one fixed order with no commas
// between them. An option out of order stays unread, and the caller's check for what must follow
// then fails.
void TKSDBStatementGrammar::TableOptions(bool Alter) {
  if (Skip("TEXT")) {
    Expect("INDEX", "INDEX");
    Q.FCreateTextIndex = std::make_unique<TKSDBCreateIndex>(&Q);
    Q.FCreateTextIndex->FTextIndex = true;
    Q.FCreateTextIndex->FLine = static_cast<uint32_t>(P.CurLine());
    Q.FCreateTextIndex->FColumn = static_cast<uint32_t>(P.CurColumn());
    IndexFieldList(*Q.FCreateTextIndex, true);
    if (Skip("STOP")) {
      Expect("WORDS", "WORDS");
      std::string words = EvaluatedText();
      Q.FStopWords.clear();
      size_t start = 0;
      // Splits at single spaces and drops empty pieces. "and  or" with two spaces has length 7: 0
      // to 3 gives "and", the piece at 4 is empty, 5 to 7 gives "or", and start becomes 8, which
      // ends the loop. Empty text gives no words, yet FStopWordsSet still becomes true.
      while (start <= words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (end > start) Q.FStopWords.push_back(words.substr(start, end - start));
        start = end + 1;
      }
      Q.FStopWordsSet = true;
    }
    auto characters = [&](TKSDBTextCharSet& set) {
      std::string text = EvaluatedText();
      // The set is replaced and not added to, so the written characters are the whole new set.
      set = TKSDBTextCharSet{};
      // Plain char may be signed; without the cast the byte 0xE9 could arrive as -23 instead of
      // 233.
      for (char c : text) set.Include(static_cast<uint8_t>(c));
    };
    if (Skip("SPACE")) {
      Expect("CHARS", "CHARS");
      characters(Q.FSpaceChars);
      Q.FSpaceCharsSet = true;
    }
    if (Skip("INCLUDE")) {
      Expect("CHARS", "CHARS");
      characters(Q.FIncludeChars);
      Q.FIncludeCharsSet = true;
    }
  }
  if (Skip("DESCRIPTION")) {
    // Any token but the end of the text is taken as the description, not just a quoted string.
    if (P.CheckToken(tkEnd)) Expected("description");
    Q.FDescription = P.TokenAsString();
    Q.FDescriptionSet = true;
    Next();
  }
  if (Skip("INDEX")) {
    Expect("PAGE", "PAGE");
    Expect("SIZE", "SIZE");
    Q.FIndexPageSize = static_cast<int32_t>(Integer(0, kMaxInt32));
    Q.FIndexPageSizeSet = true;
  }
  if (Skip("BLOB")) {
    Expect("BLOCK", "BLOCK");
    Expect("SIZE", "SIZE");
    Q.FBlobBlockSize = static_cast<int32_t>(Integer(0, kMaxInt32));
    Q.FBlobBlockSizeSet = true;
  }
  LocaleOption();
  EncryptedOption();
  // The two versions may come in either order, and one may be missing. The count is tested before
  // Skip, so a third USER is not consumed and the caller rejects it.
  for (int i = 0; i < 2 && Skip("USER"); ++i) {
    bool major = Is("MAJOR");
    if (!major && !Is("MINOR")) Expected("MAJOR or MINOR");
    Next();
    Expect("VERSION", "VERSION");
    auto version = static_cast<uint16_t>(Integer(0, std::numeric_limits<uint16_t>::max()));
    if (major) {
      Q.FUserMajorVersion = version;
      Q.FUserMajorVersionSet = true;
    } else {
      Q.FUserMinorVersion = version;
      Q.FUserMinorVersionSet = true;
    }
  }
  if (Skip("LAST")) {
    Expect("AUTOINC", "AUTOINC");
    Q.FLastAutoInc = static_cast<int32_t>(Integer(0, kMaxInt32));
    Q.FStructureAltered = true;
  }
  // Alter is tested first, so in CREATE TABLE the word is not consumed and fails at the closing
  // parenthesis.
  if (Alter && Skip("NOBACKUP")) Q.FNoBackups = true;
}

// ---------------------------------------------------------------------------
// Statements

void TKSDBStatementGrammar::CreateTable() {
  // ParseText has already consumed CREATE TABLE, so reading starts at IF or at the table name.
  Q.FOnlyIfNotExists = IfNotExists();
  Q.FResultTableName = TableName();
  P.ErrorIfNotSkipToken('(');
  // The end words are tested again after each comma. In "id INTEGER, DESCRIPTION 'x'" the comma is
  // consumed, DESCRIPTION ends the loop and TableOptions takes it for the table; without the comma
  // ColumnAttributes would take it for the column.
  while (!P.CheckToken(')') && !IsAny(kCreateListEnd)) {
    CheckColumnCount();
    Q.FCreateFields.push_back(std::make_unique<TKSDBCreateField>(&Q));
    TKSDBCreateField& field = *Q.FCreateFields.back();
    ColumnDefinition(field, true, false);
    if (!P.CheckToken(',')) ColumnAttributes(field, false);
    if (!P.CheckToken(',')) break;
    Next();
  }
  // At most one constraint is read, and the table options follow it without a comma. The position
  // passed on is that of its first word, since nothing has been consumed yet.
  if (IsAny(kConstraintStart)) PrimaryKeyConstraint(NewIndexItem(P.CurLine(), P.CurColumn()));
  TableOptions(false);
  P.ErrorIfNotSkipToken(')');
  EndOfStatement();
}

void TKSDBStatementGrammar::CreateIndex() {
  // ParseText consumed the word after CREATE and noted which one it was. After plain INDEX the
  // next token is already IF or the name; after UNIQUE or NOCASE the word INDEX is still to come.
  // "UNIQUE NOCASE INDEX" is accepted, the reverse order is not.
  bool unique = Q.FUniqueIndex, noCase = Q.FNoCaseIndex;
  if (unique && Skip("NOCASE")) noCase = true;
  if (unique || noCase) Expect("INDEX", "INDEX");
  Q.FOnlyIfNotExists = IfNotExists();
  TKSDBCreateIndex& item = NewIndexItem(P.CurLine(), P.CurColumn());
  item.FUnique = unique;
  item.FCaseInsensitive = noCase;
  item.FIndexName = Name("index name");
  Expect("ON", "ON");
  Q.FResultTableName = TableName();
  IndexFieldList(item, false);
  IndexOptions(item);
  EndOfStatement();
}

void TKSDBStatementGrammar::AlterTable() {
  Q.FOnlyIfExists = IfExists();
  Q.FResultTableName = TableName();
  // Takes a list of changes separated by commas. It may be empty, and a comma may also lead into
  // the table options: in "ADD a INTEGER, DESCRIPTION 'x'" the loop ends at DESCRIPTION and
  // TableOptions reads it.
  while (IsAny({"ADD", "REDEFINE", "DROP"})) {
    int32_t line = P.CurLine(), column = P.CurColumn();
    bool add = Is("ADD"), redefine = Is("REDEFINE");
    Next();
    if ((add || redefine) && IsAny(kConstraintStart)) {
      TKSDBCreateIndex& item = NewIndexItem(line, column);
      item.FAddIndex = add;
      item.FRedefineIndex = redefine;
      PrimaryKeyConstraint(item);
    } else if (!add && !redefine && (Is("CONSTRAINT") || Is("PRIMARY"))) {
      if (Skip("CONSTRAINT")) Name("constraint name");
      Expect("PRIMARY", "PRIMARY");
      Expect("KEY", "KEY");
      NewIndexItem(line, column).FDropIndex = true;
    } else {
      Skip("COLUMN");
      Q.FCreateFields.push_back(std::make_unique<TKSDBCreateField>(&Q));
      TKSDBCreateField& field = *Q.FCreateFields.back();
      field.FAddField = add;
      field.FRedefineField = redefine;
      field.FDropField = !add && !redefine;
      // The condition comes after the optional word COLUMN, and its form depends on the change:
      // ADD takes IF NOT EXISTS, the others IF EXISTS.
      if (add) {
        field.FOnlyIfNotExists = IfNotExists();
      } else {
        field.FOnlyIfExists = IfExists();
      }
      // ADD must give a type. REDEFINE may leave it out and may give a new name.
      ColumnDefinition(field, add, redefine);
      // DROP has no position or attributes. For the others AT must come before the attributes, and
      // its range of 0 to 32767 fits the int16_t.
      if (!field.FDropField && !P.CheckToken(',')) {
        if (Skip("AT")) field.FAtPos = static_cast<int16_t>(Integer(0, std::numeric_limits<int16_t>::max()));
        ColumnAttributes(field, true);
      }
    }
    if (!P.CheckToken(',')) break;
    Next();
  }
  TableOptions(true);
  EndOfStatement();
}

void TKSDBStatementGrammar::DropIndex() {
  Q.FOnlyIfExists = IfExists();
  Q.FResultTableName = TableName();
  // "DROP INDEX t.i" names one index. Without the dot FResultIndexName is not touched.
  if (P.CheckToken('.')) {
    Next();
    Q.FResultIndexName = Name("index name");
  }
  EndOfStatement();
}

}  // namespace ksdb
