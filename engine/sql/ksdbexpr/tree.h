// The expression tree node shared by table filters and SQL.
//
// A TKSDBExprToken is one node of an expression tree: an operator, a column
// reference, a constant or a function call.  The parser builds trees, the
// type checker fills in their types and sizes, the evaluator leaves each
// node's value in the node itself, and the optimizer annotates nodes with
// index levels and record-set bitmaps.
//
// Ownership: a tree belongs to whoever built it and is freed with
// FreeExpressionTree, which frees the left, right and argument nodes.  A node
// never frees its children itself; its argument list holds references only.
//
// Value buffer invariant: a node with a buffer holds at least 1024 bytes
// (requests of 1 to 1024 bytes give exactly 1024; larger requests grow the
// buffer and never shrink it), so ordinary values never reallocate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdblb/text_names.h"

namespace ksdb {

class TKSDBSparseBitmap;
struct TKSDBFunctionDefinition;

// Node kinds.  The numbers travel in the packed form and must not change.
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

// Operators.  The numbers travel in the packed form and must not change.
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

// The highest operator number; anything above it is not an operator.
inline constexpr uint8_t kKSDBLastExprOperator = eoLIST;


class TKSDBExprToken {
 public:
  // A new node: a zeroed 1024-byte buffer, no type, FOptimizeNumber -1.
  TKSDBExprToken();
  ~TKSDBExprToken();
  TKSDBExprToken(const TKSDBExprToken&) = delete;
  TKSDBExprToken& operator=(const TKSDBExprToken&) = delete;

  // The buffer rule: 1..1024 gives exactly 1024 bytes; more grows (never
  // shrinks); 0 frees.  Growth keeps old bytes and zero-fills new ones.
  void SetValueBufferSize(int32_t size);
  int32_t ValueBufferSize() const { return FValueBufferSize; }

  // Applies the buffer rule to Value when it differs from FDataSize, then
  // sets FDataSize.
  void SetDataSize(int32_t value);

  uint8_t* Value() const { return FValue; }

  void FreeBitmap();
  // Creates an empty bitmap when there is none; true when made by this call.
  bool CheckBitmap();
  TKSDBSparseBitmap* Bitmap() const { return FBitmap.get(); }

  // Shallow copy: children are shared, not duplicated (see the field list in
  // the implementation for what is and is not copied).
  void Copy(const TKSDBExprToken& source);
  // Copies the value buffer, null and invalid flags, type, subtype, size and
  // decimals only.
  void CopyValue(const TKSDBExprToken& source);
  // Node equality without looking at children.
  bool Compare(const TKSDBExprToken& other) const;
  // True when the node's value equals a raw value of the node's own type.
  bool CompareValue(const uint8_t* buffer, int32_t bufferDataSize) const;

  int32_t ArgumentCount() const { return static_cast<int32_t>(FArgumentExpTokens.size()); }
  // The argument at Index, or nullptr when Index is out of range.
  TKSDBExprToken* GetArgumentExpToken(int32_t index) const;
  // Grows the list with nullptr slots up to Index + 1 when needed.
  void SetArgumentExpToken(int32_t index, TKSDBExprToken* value);
  void AddArgumentExpToken(TKSDBExprToken* value) { FArgumentExpTokens.push_back(value); }

  // Record-field view for custom functions: strings longer than 512
  // characters and BLOBs present themselves as 8-byte BLOB references.
  uint8_t GetRecordDataType() const;
  uint8_t GetRecordSubType() const;
  int32_t GetRecordDataSize() const;
  // Writes the record form.  A reference is the 32-bit length followed by the
  // 32-bit handle under which this node's buffer is registered in
  // Handles (in-process only; addresses never leave as bytes).
  void CopyToRecordBuffer(uint8_t* dest, uint32_t referenceHandle) const;
  bool IsLongValue() const;

  // Packed node record (19 length-prefixed items).
  int32_t GetTotalPackSize() const;
  // Writes the record at Pos, growing Buffer to exactly the needed size;
  // returns the position after the record.
  int32_t CopyToBuffer(std::vector<uint8_t>& buffer, int32_t pos) const;
  // Reads a record at Pos from a buffer of Size bytes; returns the position
  // after it.  Every length and count is checked against the buffer: a
  // record that does not fit raises the engine's 15002.
  int32_t CopyFromBuffer(const uint8_t* buffer, int32_t size, int32_t pos);

  // Fields, in declaration order.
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
  std::vector<TKSDBExprToken*> FArgumentExpTokens;
  int32_t FLeftPackOffset = 0;
  int32_t FRightPackOffset = 0;
  int32_t FArgumentsPackOffset = 0;
  int32_t FPackPos = 0;
  int32_t FUnpackPos = 0;
  const TKSDBFunctionDefinition* FFunctionDefinition = nullptr;

 private:
  int32_t FValueBufferSize = 0;
  uint8_t* FValue = nullptr;
  std::unique_ptr<TKSDBSparseBitmap> FBitmap;
};

// Little-endian access to value buffers.
template <typename T>
inline T KSDBReadValue(const uint8_t* p) {
  T v;
  __builtin_memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
inline void KSDBWriteValue(uint8_t* p, T v) {
  __builtin_memcpy(p, &v, sizeof(T));
}

}  // namespace ksdb
