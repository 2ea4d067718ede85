/*
 * Checks full-text indexing by comparing two routes to one answer: word keys in a B-tree and a
 * direct search of the text values. The full-text tests each build their own table on in-memory
 * data and index files and assemble record images by hand. Add, update, rebuild and delete calls
 * take such an image and change the tree; the assertions then probe single keys or collect the
 * records a search finds. The last test mixes these operations at random and requires both routes
 * to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/storage/ksdbcn/types.h"
#include "engine/storage/ksdben/blobbuffer.h"
#include "engine/storage/ksdben/btree.h"
#include "engine/storage/ksdben/datafile.h"
#include "engine/storage/ksdben/engine_manager.h"
#include "engine/storage/ksdben/files.h"
#include "engine/storage/ksdben/fulltext.h"
#include "engine/storage/ksdben/indexfile.h"
#include "engine/storage/ksdben/keys.h"
#include "engine/storage/ksdben/textkeys.h"
#include "engine/storage/ksdblb/bitmap.h"
#include "tests/engine/storage/ksdben_cursor/btree_fixture.h"

namespace ksdb {
namespace {

using kstest::TTreeOwner;

// KSDBSetDataSize runs after the type and length are set because it derives DataSize from them,
// and the table lays out its offsets from that result.
TKSDBFieldDefinition Field(uint16_t num, const std::string& name, uint8_t type, uint16_t length, uint8_t subType,
                           uint16_t offset) {
  TKSDBFieldDefinition d;
  d.FieldNum = num;
  d.FieldName = name;
  d.DataType = type;
  d.SubType = subType;
  d.Length = length;
  KSDBSetDataSize(d);
  d.Offset = offset;
  return d;
}

// A table with an indexed string Name (1), an indexed memo Notes (2) and a
// string Other (3) outside the full-text index, and the full-text tree.
class TTextTable {
 public:
  explicit TTextTable(const std::string& name) : FName(name) {
    if (!KSDBGetEngineManager()->Initialized()) KSDBGetEngineManager()->Initialize("ksdb.lck");
    Params.SetDefaults(0);
    Data = std::make_unique<TKSDBDataFile>(&Owner);
    Data->SetFileName("Memory/" + name + ".dat");
    Data->SetInMemory(true);
    Index = std::make_unique<TKSDBIndexFile>(&Owner, Data.get());
    Index->SetFileName("Memory/" + name + ".idx");
    Index->SetInMemory(true);
    std::vector<TKSDBFieldDefinition> fields = {
        Field(1, "Name", KSDB_TYPE_STRING, 100, 0, KSDB_RECORD_HEADER_SIZE),
        Field(2, "Notes", KSDB_TYPE_BLOB, 0, KSDB_SUBTYPE_MEMO, 0),
        Field(3, "Other", KSDB_TYPE_STRING, 20, 0, 0)};
    // A field takes one flag byte plus DataSize bytes, so the next starts at Offset + DataSize +
    // 1. The zero offsets given for Notes and Other are overwritten here, in order, as each
    // depends on the one before.
    for (size_t i = 1; i < fields.size(); ++i)
      fields[i].Offset = static_cast<uint16_t>(fields[i - 1].Offset + fields[i - 1].DataSize + 1);
    RecordSize = fields.back().Offset + fields.back().DataSize + 1;
    Data->CreateFile();
    Data->SetFieldDefinitions(3, fields.data());
    Data->UpdateHeader(0, 1, 0, false, TKSDBDigestBytes{}, "", 1024, 512, 0);
    Data->WriteFieldDefinitions();
    Data->WriteHeader(true);
    Index->CreateFile();
    Index->SetIndexDefinition(0, TKSDBIndexDefinition::AutoPrimary());
    TKSDBIndexDefinition text = TKSDBIndexDefinition::FullText();
    text.KeyFieldCount = 2;
    text.KeyFields[0] = 1;
    text.KeyFields[1] = 2;
    Index->SetIndexDefinition(KSDB_TEXT_INDEX_POS, text);
    Index->WriteHeader(true);
    Index->WriteIndexDefinitions(true);
    TextTree = std::make_unique<TKSDBTextIndexTree>(Index.get(), Data.get(), nullptr, nullptr);
    EXPECT_TRUE(TextTree->HasFields());
    Tree = &TextTree->Tree();
    Keys = &TextTree->Keys();
    Text = std::make_unique<TKSDBFullText>(Params, 0, "Clubber");
    // Definition points into Index and Lookup captures this, so Source works only while this
    // object stays in place. The unique_ptr members rule out a copy, and the declared destructor
    // keeps a move from being generated.
    Source.Definition = &Index->GetIndexDefinition(KSDB_TEXT_INDEX_POS);
    Source.Lookup = [this](uint16_t n) -> const TKSDBFieldDefinition* { return Data->GetFieldDefinitionByNumber(n); };
  }
  ~TTextTable() {
    // The tree was built on raw pointers to both files, so it goes before they are closed.
    TextTree.reset();
    Index->CloseFile();
    Data->CloseFile();
    KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".dat", true);
    KSDBGetFileRegistry().DeleteFile("Memory/" + FName + ".idx", true);
  }
  // A record image with ID and the string fields (nullptr leaves one blank).
  std::vector<uint8_t> Record(int32_t id, const char* name, const char* other = nullptr) const {
    // The zero fill matters twice: a field whose flag byte stays 0 is blank, and text shorter than
    // its field is already terminated. The ID is written at byte 5, and the text key calls read it
    // from the image, since their only other number is the record number.
    std::vector<uint8_t> r(static_cast<size_t>(RecordSize), 0);
    KSDBPutInt32(r.data() + 5, id);
    auto put = [&](uint16_t num, const char* text) {
      if (text == nullptr) return;
      const TKSDBFieldDefinition* f = Data->GetFieldDefinitionByNumber(num);
      r[f->Offset] = 1;
      std::memcpy(r.data() + f->Offset + 1, text, std::min<size_t>(std::strlen(text), f->DataSize - 1));
    };
    put(1, name);
    put(3, other);
    return r;
  }
  // A dirty buffer of Notes with Old as its saved copy and New as contents.
  std::unique_ptr<TKSDBBlobBuffer> Memo(const std::string& oldText, const std::string& newText) const {
    auto blob = std::make_unique<TKSDBBlobBuffer>(nullptr);
    blob->SetFieldDefinition(Data->GetFieldDefinitionByNumber(2));
    blob->SetSize(static_cast<int32_t>(oldText.size()));
    if (!oldText.empty()) std::memcpy(blob->Buffer(), oldText.data(), oldText.size());
    // The saved copy must be taken while the old text is in the buffer. Updates compare it with
    // the current contents, and deletes read their words from it.
    blob->SaveBuffer();
    blob->SetSize(0);
    blob->SetSize(static_cast<int32_t>(newText.size()));
    if (!newText.empty()) std::memcpy(blob->Buffer(), newText.data(), newText.size());
    blob->SetIsDirty(true);
    return blob;
  }
  // The records the index finds for a search in field FieldNum.
  std::set<int32_t> Found(uint16_t fieldNum, const std::string& search) {
    TKSDBSparseBitmap set;
    // Callers use one number as both record ID and record number, so the bits read back as IDs;
    // they must stay below this count. If the preset bit survived the build, it would appear as an
    // extra record and fail the comparison.
    set.SetBitCount(100000);
    set.SetBit(99999);  // cleared by the build
    Text->BuildTextSearchSet(*Tree, *Keys, set, fieldNum, fieldNum == 1 ? "Name" : "Notes", search);
    std::set<int32_t> out;
    int32_t n = 0;
    while (set.NextBitSet(n)) out.insert(n);
    return out;
  }
  bool HasKey(uint16_t fieldNum, const std::string& word, int32_t id) {
    // Key building upper-cases the word, so callers may pass any case. This checks only that the
    // key exists, not which record number is stored with it.
    uint8_t key[KSDB_MAX_KEY_SIZE];
    KSDBBuildTextKey(key, fieldNum, word, id, 0);
    return Tree->IndexKeyExists(key);
  }

  TTreeOwner Owner;
  TKSDBTextIndexParams Params;
  std::unique_ptr<TKSDBDataFile> Data;
  std::unique_ptr<TKSDBIndexFile> Index;
  std::unique_ptr<TKSDBTextIndexTree> TextTree;
  TKSDBBTree* Tree = nullptr;
  const TKSDBIndexKeys* Keys = nullptr;
  std::unique_ptr<TKSDBFullText> Text;
  TKSDBTextRecordSource Source;
  int32_t RecordSize = 0;

 private:
  std::string FName;
};

TEST(TextKeys, LayoutPartsAndSearchWords) {
  uint8_t key[KSDB_TEXT_KEY_SIZE];
  // The two bytes of 0x0102 differ, so a swapped byte order would show. The record ID fills bytes
  // 64 to 67, high byte first with its sign bit flipped: 1 becomes 80 00 00 01.
  KSDBBuildTextKey(key, 0x0102, "Trek", 1, 0);
  std::vector<uint8_t> expected(KSDB_TEXT_KEY_SIZE, 0);
  expected[0] = 1;
  expected[1] = 0x01;
  expected[2] = 0x02;
  std::memcpy(expected.data() + 3, "TREK", 4);
  expected[64] = 0x80;
  expected[67] = 0x01;
  EXPECT_EQ(std::vector<uint8_t>(key, key + KSDB_TEXT_KEY_SIZE), expected);

  // Flipping the sign bit of -1 turns FF FF FF FF into 7F FF FF FF, so negative IDs sort before
  // positive ones when keys are compared as bytes.
  KSDBBuildTextKey(key, 1, std::string(70, 'x'), -1, 0);
  EXPECT_EQ(key[3 + 59], 'X');
  EXPECT_EQ(key[3 + 60], 0) << "a word keeps 60 characters and its terminator";
  EXPECT_EQ(key[64], 0x7F);

  const struct {
    int32_t position;
    TKSDBTextKeyPart part;
  } parts[] = {{0, TKSDBTextKeyPart::tkHeader},  {2, TKSDBTextKeyPart::tkHeader},
               {3, TKSDBTextKeyPart::tkWord},    {63, TKSDBTextKeyPart::tkWord},
               {64, TKSDBTextKeyPart::tkRecordID}, {67, TKSDBTextKeyPart::tkRecordID}};
  for (const auto& p : parts) EXPECT_EQ(KSDBTextKeyPartAt(p.position), p.part) << p.position;

  // PartialLength counts the characters before a trailing asterisk; it is 0 for a whole word and
  // -1 for an asterisk alone, which matches any word. An asterisk elsewhere is an ordinary
  // character, as in A*B.
  const struct {
    const char* word;
    const char* stem;
    int32_t partial;
  } words[] = {{"AB*", "AB", 2}, {"AB", "AB", 0}, {"*", "", -1}, {"A*B", "A*B", 0}, {"", "", 0}};
  for (const auto& w : words) {
    TKSDBTextSearchWord s = KSDBSplitSearchWord(w.word);
    EXPECT_EQ(s.Word, w.stem) << w.word;
    EXPECT_EQ(s.PartialLength, w.partial) << w.word;
  }
}

// A prefix search covers the prefix and nothing else, through the index and
// on the values alike.
TEST(FullText, PrefixSearchAgreesThroughIndexAndValues) {
  TTextTable t("TextPrefix");
  const char* names[] = {"ABC", "abd", "AC", "AB", "XABC", "ABZZZ"};
  for (int32_t id = 1; id <= 6; ++id) t.Text->AddTextKeys(*t.Tree, t.Source, t.Record(id, names[id - 1]).data(), id);
  // XABC stays out because AB is not at its start. Without the asterisk only record 4 equals the
  // whole word.
  EXPECT_EQ(t.Found(1, "AB*"), (std::set<int32_t>{1, 2, 4, 6}));
  EXPECT_EQ(t.Found(1, "ab"), (std::set<int32_t>{4}));
  EXPECT_EQ(t.Found(1, "*"), (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(t.Found(2, "AB*"), std::set<int32_t>{}) << "another field's keys";
  for (int32_t id = 1; id <= 6; ++id) {
    const bool inIndex = id == 1 || id == 2 || id == 4 || id == 6;
    EXPECT_EQ(t.Text->TextSearch("Name", "AB*", names[id - 1]), inIndex) << names[id - 1];
  }
}

TEST(FullText, SearchAndOccurrencesOnValues) {
  TTextTable t("TextValues");
  const std::string seventy(70, 'q');
  // A value is found when it holds every search word that is not a stop word, so a search left
  // with no words succeeds. The count adds up the matches of all search words even when the value
  // is not found: "sparks cubbies" still counts 1 for sparks.
  const struct {
    const char* name;
    std::string search, value;
    bool found;
    uint32_t occurs;
  } cases[] = {
      {"every word needed", "sparks trek", "Trek and Sparks", true, 2},
      {"one word missing", "sparks cubbies", "Trek and Sparks", false, 1},
      {"case ignored", "SPARKS", "sparks Sparks SPARKS", true, 3},
      {"stop word ignored", "the trek", "Trek", true, 1},
      {"only stop words", "the and", "Trek", true, 0},
      {"empty search", "", "Trek", true, 0},
      {"prefix counts each match", "tr*", "trek trail tr trek", true, 4},
      {"prefix skips stop words", "th*", "the", false, 0},
      {"long word compared by 60 characters", seventy + "zz", seventy + "yy", true, 1},
      {"empty value", "trek", "", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(t.Text->TextSearch("Name", c.search, c.value), c.found);
    EXPECT_EQ(t.Text->TextOccurs("Name", c.search, c.value), c.occurs);
  }
  // The count stops at 65535 when there are more matches. A 16-bit counter that wrapped would give
  // 70000 - 65536 = 4464.
  std::string many;
  for (int i = 0; i < 70000; ++i) many += "go ";
  EXPECT_EQ(t.Text->TextOccurs("Name", "go", many), 65535u);
}

TEST(FullText, OnlyStopWordsFindNoRecordThroughTheIndex) {
  TTextTable t("TextStops");
  t.Text->AddTextKeys(*t.Tree, t.Source, t.Record(1, "the trek").data(), 1);
  // With no word left to look up, the index yields an empty set, whereas TextSearch answers true
  // for the same search.
  EXPECT_TRUE(t.Found(1, "the").empty());
  EXPECT_TRUE(t.Found(1, "").empty());
  EXPECT_FALSE(t.HasKey(1, "the", 1)) << "stop words get no key";
  EXPECT_EQ(t.Found(1, "the trek"), std::set<int32_t>{1});
}

TEST(FullText, ModifyTouchesOnlyChangedWords) {
  TTextTable t("TextModify");
  auto before = t.Record(7, "alpha beta gamma", "other");
  t.Text->AddTextKeys(*t.Tree, t.Source, before.data(), 3);
  ASSERT_TRUE(t.HasKey(1, "alpha", 7));
  EXPECT_FALSE(t.HasKey(3, "other", 7)) << "a field outside the index has no keys";
  EXPECT_TRUE(KSDBIsTextIndexField(*t.Source.Definition, 1));
  EXPECT_FALSE(KSDBIsTextIndexField(*t.Source.Definition, 3));

  // A key removed behind the index's back shows whether a kept word is
  // written again.
  uint8_t key[KSDB_MAX_KEY_SIZE];
  KSDBBuildTextKey(key, 1, "alpha", 7, 0);
  t.Tree->DeleteIndexKey(key);
  auto after = t.Record(7, "ALPHA Beta delta");
  // Old and new words are compared without regard to case. Alpha and beta are in both images,
  // gamma is only in the old one and loses its key, and delta is new and gains one.
  EXPECT_TRUE(t.Text->UpdateTextKeys(*t.Tree, t.Source, after.data(), before.data(), 3));
  EXPECT_FALSE(t.HasKey(1, "alpha", 7)) << "an unchanged word was rewritten";
  EXPECT_TRUE(t.HasKey(1, "beta", 7));
  EXPECT_FALSE(t.HasKey(1, "gamma", 7));
  EXPECT_TRUE(t.HasKey(1, "delta", 7));

  auto caseOnly = t.Record(7, "alpha BETA DELTA");
  // The answer comes from comparing the two images, not from the tree: the alpha key is still
  // missing here, yet no change is reported.
  EXPECT_FALSE(t.Text->UpdateTextKeys(*t.Tree, t.Source, caseOnly.data(), after.data(), 3));

  // With a new record ID every key moves to it.
  EXPECT_TRUE(t.Text->ReplaceWordKeys(*t.Tree, 1, "Name", 3, 7, 8, "alpha beta delta", "alpha beta delta"));
  EXPECT_FALSE(t.HasKey(1, "beta", 7));
  EXPECT_TRUE(t.HasKey(1, "beta", 8));
  // Alpha no longer had a key under ID 7, so a missing old key does not keep the new one from
  // being written.
  EXPECT_TRUE(t.HasKey(1, "alpha", 8));
}

TEST(FullText, UpdateReportsAChangeOfAnyField) {
  TTextTable t("TextUpdateOr");
  auto before = t.Record(1, "cubbies");
  auto memo = t.Memo("", "sparks");
  t.Source.Blobs = {memo.get()};
  t.Text->AddTextKeys(*t.Tree, t.Source, before.data(), 1);
  ASSERT_TRUE(t.HasKey(2, "sparks", 1));

  // Name changes, the memo (last field) is opened but keeps its words.
  auto same = t.Memo("sparks", "Sparks");
  t.Source.Blobs = {same.get()};
  auto after = t.Record(1, "trek");
  // Name reports a change, while the memo compares "sparks" with "Sparks" and reports none. The
  // result has to combine the fields; passing on the last field's answer would give false.
  EXPECT_TRUE(t.Text->UpdateTextKeys(*t.Tree, t.Source, after.data(), before.data(), 1));
  EXPECT_TRUE(t.HasKey(1, "trek", 1));
  EXPECT_TRUE(t.HasKey(2, "sparks", 1));

  // A memo that is not opened keeps its keys; a blank string has none.
  t.Source.Blobs.clear();
  auto blank = t.Record(1, nullptr);
  EXPECT_TRUE(t.Text->UpdateTextKeys(*t.Tree, t.Source, blank.data(), after.data(), 1));
  EXPECT_FALSE(t.HasKey(1, "trek", 1));
  EXPECT_TRUE(t.HasKey(2, "sparks", 1));
  EXPECT_FALSE(t.Text->UpdateTextKeys(*t.Tree, t.Source, blank.data(), blank.data(), 1));

  // Deleting takes the memo's words from its saved copy (DeleteAllBlobs has
  // emptied the value).
  auto emptied = t.Memo("sparks", "");
  t.Source.Blobs = {emptied.get()};
  auto last = t.Record(1, "journey");
  // The memo's current contents are empty, so this adds only the journey key; sparks is still in
  // the tree from the first add. The delete must remove both for the count to reach 0.
  t.Text->AddTextKeys(*t.Tree, t.Source, last.data(), 2);
  t.Text->DeleteTextKeys(*t.Tree, t.Source, last.data());
  EXPECT_FALSE(t.HasKey(2, "sparks", 1));
  EXPECT_FALSE(t.HasKey(1, "journey", 1));
  EXPECT_EQ(t.Tree->RecordCount(), 0);
}

TEST(FullText, RebuildAndVerify) {
  TTextTable t("TextRebuild");
  auto record = t.Record(4, "puggles cubbies");
  // No blob buffer is listed in Source, so the memo's words come through this callback.
  t.Source.ReadMemo = [](const TKSDBFieldDefinition&, const uint8_t*, std::string& text) {
    text = "ravir clubs";
    return true;
  };
  EXPECT_FALSE(t.Text->VerifyTextKeys(*t.Tree, t.Source, record.data(), 9));
  t.Text->RebuildTextKeys(*t.Tree, t.Source, record.data(), 9);
  EXPECT_TRUE(t.HasKey(2, "clubs", 4));
  EXPECT_TRUE(t.Text->VerifyTextKeys(*t.Tree, t.Source, record.data(), 9));
  // The keys all exist but were stored with record number 9, so verification compares the stored
  // number as well as the words.
  EXPECT_FALSE(t.Text->VerifyTextKeys(*t.Tree, t.Source, record.data(), 10)) << "another record number";
}

// The index answer of random searches equals the search of every value,
// while records are added, changed and deleted.
TEST(FullText, IndexAnswerEqualsValueSearchOnRandomTexts) {
  TTextTable t("TextRandom");
  std::mt19937 rng(8);
  const std::vector<std::string> vocabulary = {"ab",  "abc", "abd", "ac",  "b",   "ba",   "bab",  "the",
                                               "and", "of",  "Cub", "cubs", "CUBBY", "t&t", "trek", "x"};
  // n must be at least 1, since n - 1 would wrap around for 0. The result runs from 0 to n - 1, so
  // randomText, with pick(7), makes 0 to 6 words and covers empty texts.
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  auto randomText = [&]() {
    std::string s;
    const size_t words = pick(7);
    for (size_t i = 0; i < words; ++i) s += vocabulary[pick(vocabulary.size())] + (pick(3) ? " " : ", ");
    return s;
  };
  // IDs 1 to 300 index these directly and slot 0 is unused. A deleted record keeps its last text
  // in names, so live decides whether it counts.
  std::vector<std::string> names(301);
  std::vector<bool> live(301, false);
  for (int32_t id = 1; id <= 300; ++id) {
    names[id] = randomText();
    t.Text->AddTextKeys(*t.Tree, t.Source, t.Record(id, names[id].c_str()).data(), id);
    live[id] = true;
  }
  for (int step = 0; step < 300; ++step) {
    const int32_t id = static_cast<int32_t>(pick(300)) + 1;
    // The old image is built before names[id] changes, because update and delete find the keys to
    // remove from its words.
    auto old = t.Record(id, names[id].c_str());
    if (!live[id]) {
      names[id] = randomText();
      t.Text->AddTextKeys(*t.Tree, t.Source, t.Record(id, names[id].c_str()).data(), id);
      live[id] = true;
    } else if (pick(4) == 0) {
      t.Text->DeleteTextKeys(*t.Tree, t.Source, old.data());
      live[id] = false;
    } else {
      names[id] = randomText();
      t.Text->UpdateTextKeys(*t.Tree, t.Source, t.Record(id, names[id].c_str()).data(), old.data(), id);
    }
  }
  for (int round = 0; round < 200; ++round) {
    std::string search;
    const size_t words = 1 + pick(2);
    for (size_t i = 0; i < words; ++i) {
      std::string w = vocabulary[pick(vocabulary.size())];
      // About one word in three becomes a prefix of at least one character: trek cut to two gives
      // tr*, and an uncut word gives trek*.
      if (pick(3) == 0) w = w.substr(0, 1 + pick(w.size())) + "*";
      search += w + " ";
    }
    TKSDBLocaleStringList searchWords;
    t.Text->BuildTextWordList("Name", true, false, searchWords, search);
    // A prefix has a nonzero PartialLength, so "the*" does not count as a stop word and its search
    // is still compared. A search without any words leaves the flag true and is skipped too.
    bool onlyStopWords = true;
    for (int i = 0; i < searchWords.Count(); ++i)
      onlyStopWords &= KSDBSplitSearchWord(searchWords.Get(i)).PartialLength == 0 &&
                       t.Text->IsStopWord(searchWords.Get(i));
    if (onlyStopWords) continue;  // true on every value, no record through the index
    std::set<int32_t> expected;
    for (int32_t id = 1; id <= 300; ++id)
      if (live[id] && t.Text->TextSearch("Name", search, names[id])) expected.insert(id);
    ASSERT_EQ(t.Found(1, search), expected) << search;
  }
}

}  // namespace
}  // namespace ksdb
