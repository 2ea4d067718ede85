// The expression services the storage engine uses.
//
// Filters are expression trees of TKSDBExprToken nodes.  The storage engine
// builds them through a parser, checks them through a type checker and
// evaluates, folds, packs and converts through the routines of
// TKSDBExpressionServices.  All of those belong to the expression engine
// above this layer, which installs its implementation with
// KSDBSetExpressionServices; the storage engine only declares them here.
// Until one is installed, asking for the services raises 11950
// KSDB_SQLEXEC ("expression services are not available").
//
// The node itself is declared here because the storage engine reads and
// writes its fields (the filter optimizer annotates nodes with record sets
// and optimisation levels).
//
// Ownership: a tree is owned by whoever built it and freed with
// FreeExpressionTree, which frees the left, right and argument nodes.  A
// node never frees its children; its argument list only refers to them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdblb/base.h"
#include "engine/storage/ksdblb/text_names.h"

namespace ksdb {

class TKSDBSparseBitmap;
class TKSDBSessionDatabase;
struct TKSDBFunctionDefinition;

// Node kinds.
enum TKSDBExprTokenType : uint8_t {
  etNULL = 0,
  etUNARY = 1,
  etBINARY = 2,
  etCOMPARE = 3,
  etEXTBINARY = 4,
  etFIELD = 5,
  etCONST = 6,
  etTUPLE = 7,
  etFUNC = 8,
};

// Operators.
enum TKSDBExprOperator : uint8_t {
  eoNOTDEFINED = 0,
  eoISBLANK = 1,
  eoNOTBLANK = 2,
  eoEQ = 3,
  eoNE = 4,
  eoGT = 5,
  eoLT = 6,
  eoGE = 7,
  eoLE = 8,
  eoNOT = 9,
  eoAND = 10,
  eoOR = 11,
  eoTUPLE = 12,
  eoFIELD = 13,
  eoCONST = 14,
  eoMINUS = 15,
  eoPLUS = 16,
  eoADD = 17,
  eoSUB = 18,
  eoMUL = 19,
  eoDIV = 20,
  eoSUM = 21,
  eoRUNSUM = 22,
  eoCOUNT = 23,
  eoMIN = 24,
  eoMAX = 25,
  eoAVG = 26,
  eoSTDDEV = 27,
  eoLIKE = 28,
  eoIN = 29,
  eoSUBIN = 30,
  eoUPPER = 31,
  eoLOWER = 32,
  eoBETWEEN = 33,
  eoNOTBETWEEN = 34,
  eoNOTLIKE = 35,
  eoNOTIN = 36,
  eoNOTSUBIN = 37,
  eoSUBSTRING = 38,
  eoREPLACE = 39,
  eoPOS = 40,
  eoOCCURS = 41,
  eoTRIMLEADING = 42,
  eoTRIMTRAILING = 43,
  eoTRIMBOTH = 44,
  eoLENGTH = 45,
  eoLEFT = 46,
  eoRIGHT = 47,
  eoREPEAT = 48,
  eoCONCAT = 49,
  eoCAST = 50,
  eoEXTRACTYEAR = 51,
  eoEXTRACTMONTH = 52,
  eoEXTRACTWEEK = 53,
  eoEXTRACTDAY = 54,
  eoEXTRACTDAYOFWEEK = 55,
  eoEXTRACTDAYOFYEAR = 56,
  eoEXTRACTHOUR = 57,
  eoEXTRACTMINUTE = 58,
  eoEXTRACTSECOND = 59,
  eoEXTRACTMSECOND = 60,
  eoMSECSYEARS = 61,
  eoMSECSDAYS = 62,
  eoMSECSHOURS = 63,
  eoMSECSMINS = 64,
  eoMSECSSECS = 65,
  eoMSECSMSECS = 66,
  eoIF = 67,
  eoCOALESCE = 68,
  eoIFNULL = 69,
  eoABS = 70,
  eoROUND = 71,
  eoMOD = 72,
  eoACOS = 73,
  eoASIN = 74,
  eoATAN = 75,
  eoATAN2 = 76,
  eoCEILING = 77,
  eoCOS = 78,
  eoCOT = 79,
  eoDEGREES = 80,
  eoEXP = 81,
  eoFLOOR = 82,
  eoLOG = 83,
  eoLOG10 = 84,
  eoPI = 85,
  eoPOWER = 86,
  eoRADIANS = 87,
  eoRAND = 88,
  eoSIGN = 89,
  eoSIN = 90,
  eoSQRT = 91,
  eoTAN = 92,
  eoTRUNCATE = 93,
  eoTEXTSEARCH = 94,
  eoTEXTOCCURS = 95,
  eoLASTAUTOINC = 96,
  eoIDENTCURRENT = 97,
  eoCUSTOMFUNC = 98,
  eoCURDATE = 99,
  eoCURTIME = 100,
  eoCURTIMESTAMP = 101,
  eoCURGUID = 102,
  eoSUBEXISTS = 103,
  eoNOTSUBEXISTS = 104,
  eoNULLIF = 105,
  eoCASE = 106,
  eoCASEOPTION = 107,
  eoCASERESULT = 108,
  eoLIST = 109,
};

// How far a node can be answered from indexes.
// (declared with the plan texts)

// One node of an expression tree.
//
// The value buffer follows one rule: a request of 1 to 1,024 bytes makes it
// exactly 1,024 bytes, a larger request grows it (never shrinks it), 0 frees
// it; new bytes are zero.  So ordinary values never reallocate.
class TKSDBExprToken : public TKSDBBaseObject {
 public:
  TKSDBExprToken();
  ~TKSDBExprToken() override;

  static constexpr int32_t kMinValueBufferSize = 1024;

  void SetValueBufferSize(int32_t size);
  // Applies the buffer rule to Size when it differs, then sets FDataSize.
  void SetDataSize(int32_t size);
  int32_t ValueBufferSize() const { return FValueBufferSize; }
  uint8_t* Value() const { return FValue; }

  // Makes FBitmap when it is missing; true when it was made by this call.
  bool CheckBitmap();
  void FreeBitmap();
  TKSDBSparseBitmap* Bitmap() const { return FBitmap; }

  // The argument at Index; nullptr beyond the count.
  TKSDBExprToken* GetArgumentExpToken(size_t index) const;
  // Grows the list to Index + 1 (new slots empty) when needed.
  void SetArgumentExpToken(size_t index, TKSDBExprToken* value);

  // True when the node's value equals a raw value of the node's own type.
  bool CompareValue(const void* buffer, int32_t bufferDataSize) const;
  // Value buffer, null and invalid flags, type, subtype, size and decimals.
  void CopyValue(const TKSDBExprToken& from);

  std::string FTokenLiteral;
  TKSDBExprTokenType FTokenType = etNULL;
  TKSDBExprOperator FTokenOperator = eoNOTDEFINED;
  TKSDBOptimizeLevel FOptimizeLevel = olNone;
  int32_t FOptimizeNumber = -1;
  int32_t FOptimizeCount = 0;
  int64_t FOptimizeCost = 0;
  int32_t FLevel = 0;
  std::string FFieldName;
  uint16_t FFieldNumber = 0;
  std::string FSourceAlias;
  void* FDataSource = nullptr;
  void* FSourceObject = nullptr;
  bool FIsParameter = false;
  bool FIsNull = false;
  bool FInvalidValue = false;
  int32_t FPartialLength = 0;
  bool FCaseInsensitive = false;
  bool FDescending = false;
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  int32_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  int32_t FLine = 0;
  int32_t FColumn = 0;
  TKSDBExprToken* FUpperExpToken = nullptr;
  TKSDBExprToken* FLeftExpToken = nullptr;
  TKSDBExprToken* FRightExpToken = nullptr;
  TKSDBExprToken* FParamExpToken = nullptr;
  std::vector<TKSDBExprToken*> FArgumentExpTokens;  // not owned
  int32_t FLeftPackOffset = 0;
  int32_t FRightPackOffset = 0;
  int32_t FArgumentsPackOffset = 0;
  int32_t FPackPos = 0;
  int32_t FUnpackPos = 0;
  TKSDBFunctionDefinition* FFunctionDefinition = nullptr;

 private:
  int32_t FValueBufferSize = 0;
  uint8_t* FValue = nullptr;
  TKSDBSparseBitmap* FBitmap = nullptr;
};

// Called with each field node of a tree being checked: false for an unknown
// column, true after filling the node's field number, type, subtype, size
// and decimals (and clearing its source alias).
using TKSDBVerifyFieldEvent = std::function<bool(TKSDBExprToken* node)>;

// Fills a field node's value, size and null flag from a record.
using TKSDBFieldValueCallback =
    std::function<void(const void* recordBuffer, TKSDBExprToken* node, void* context)>;

// The option of ParseExpression1 that allows the extended predicates of
// filters.
inline constexpr uint32_t KSDB_PARSE_EXTENDED_PREDICATES = 1;

// Scanner and parser of filter text; a cursor owns one.  Syntax errors raise
// FErrorCode with the parser's message, line and column.
class TKSDBExprParser : public TKSDBBaseObject {
 public:
  uint16_t FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  void* FObjectContext = nullptr;

  virtual void SetExpression(const std::string& text, int32_t lineOffset, int32_t columnOffset) = 0;
  virtual void NextToken() = 0;
  // The parsed tree, owned by the caller.
  virtual TKSDBExprToken* ParseExpression1(uint32_t parseOptions) = 0;
  // Raises FErrorCode when tokens are left after the parsed expression
  // ("a = 1 b = 2" must not quietly filter on "a = 1").
  virtual void CheckEndOfExpression() {}
};

// Type checker of expression trees; a cursor owns one.  Type errors raise
// FErrorCode; the root's FDataType is the result type (4 = boolean).
class TKSDBExprVerifier : public TKSDBBaseObject {
 public:
  uint16_t FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext;
  TKSDBVerifyFieldEvent FOnVerifyField;

  virtual void VerifyExpression(TKSDBExprToken* tree, bool transformBooleans, bool allowUnknownTypes,
                                bool setupParameters) = 0;
};

// Tokenizer of import text.  NextToken returns the kind of the next token:
// 0 end of text, 10 LF, 13 CR, the delimiter character itself, 1 an unquoted
// value, 3 a single-quoted and 4 a double-quoted value.
class TKSDBImportParser : public TKSDBBaseObject {
 public:
  char FFieldDelimiter = ',';
  uint16_t FErrorCode = 0;
  std::string FErrorTableName;
  std::string FErrorContext;
  const char* FTokenPtr = nullptr;

  // Text whose first line is line FirstLine of the file, as the line
  // numbers of errors say.
  virtual void SetExpression(const std::string& text, int32_t firstLine = 1) = 0;
  virtual int32_t CurLine() const = 0;
  virtual int NextToken() = 0;
  virtual bool CheckToken(int kind) const = 0;
  virtual void IncLine() = 0;
  virtual std::string TokenAsString() const = 0;
  [[noreturn]] virtual void InvalidError(const std::string& text) = 0;
  [[noreturn]] virtual void InvalidExpressionError() = 0;
  [[noreturn]] virtual void ExpectedTokenError(int kind) = 0;
};

// The routines of the expression engine.
class TKSDBExpressionServices {
 public:
  virtual ~TKSDBExpressionServices() = default;

  virtual std::unique_ptr<TKSDBExprParser> CreateParser(void* owner) = 0;
  virtual std::unique_ptr<TKSDBExprVerifier> CreateVerifier(void* owner) = 0;
  virtual std::unique_ptr<TKSDBImportParser> CreateImportParser(void* owner) = 0;

  // Evaluates Tree in place: the result is the top node's value and null
  // flag.  A field node without a callback raises 11949.
  virtual void EvaluateExpressionTree(TKSDBExprToken* tree, const void* recordBuffer, int32_t localeID,
                                      const TKSDBFieldValueCallback& fieldValue, void* context) = 0;
  // A new tree with field-free parts folded into constants; Tree stays.
  virtual TKSDBExprToken* FoldExpressionConstants(TKSDBExprToken* tree, int32_t localeID,
                                                  bool caseInsensitive, bool noPartialMatch,
                                                  const TKSDBFieldValueCallback& fieldValue,
                                                  void* context) = 0;
  virtual void FreeExpressionTree(TKSDBExprToken*& tree) = 0;
  virtual bool HasFieldReference(const TKSDBExprToken* node) = 0;
  virtual void SwapOperands(TKSDBExprToken* node) = 0;
  virtual void ReverseComparison(TKSDBExprToken* node) = 0;
  virtual void ExchangeExpressionTokens(TKSDBExprToken* a, TKSDBExprToken* b) = 0;
  // The packed form in a new std::malloc'd buffer the caller frees.
  virtual int32_t PackExpressionTree(const TKSDBExprToken* tree, void*& buffer) = 0;
  // Size bytes from a server: the tree is rebuilt only when every length
  // in the buffer fits inside them (15002 otherwise).
  virtual void UnpackExpressionTree(const void* buffer, int32_t size, TKSDBExprToken*& tree) = 0;
  virtual void DowngradeExpressionTokenTypes(TKSDBExprToken* tree) = 0;
  virtual void UpgradeExpressionTokenTypes(TKSDBExprToken* tree) = 0;
  virtual void ConvertNumericValue(uint8_t sourceType, const void* sourceValue, uint8_t targetType,
                                   bool& failed, void* targetBuffer, uint8_t targetDecimals) = 0;
  // Converts the value in Buffer in place; false when the target type cannot
  // hold it.  Never raises.  Buffer holds the larger of both sizes.
  virtual bool ConvertFieldValue(uint8_t sourceType, int32_t sourceSize, uint8_t sourceDecimals,
                                 uint8_t targetType, int32_t targetSize, uint8_t targetDecimals,
                                 void* buffer) = 0;
};

// Installs the expression engine's services (not owned; nullptr removes
// them).
void KSDBSetExpressionServices(TKSDBExpressionServices* services);
// The installed services; raises 11950 when none are installed.
TKSDBExpressionServices& KSDBGetExpressionServices();
bool KSDBHasExpressionServices();

}  // namespace ksdb
