// Custom-function declarations and how they reach the engine.
#include <string>

#include "tests/engine/access/access_test.h"

namespace kstest::access {
namespace {

using namespace ks;

// Asks for the manager at each call instead of keeping a reference, and dereferences the pointer
// unchecked, so a manager must exist by then.
const ksdb::TKSDBEngineManager& Manager() { return *ksdb::KSDBGetEngineManager(); }

// Three CreateFunction calls give three engine positions, counted from 1. Positions 1 and 2 both
// carry Score with its integer result, so the ftFloat passed with SCORE has no effect.
TEST_F(AccessTest, DeclarationsReachTheEngineAtActivation) {
  ksdb::TKSDBFunctions& functions = Engine().Functions();
  auto* score = functions.CreateFunction(ftInteger, "Score");
  score->Params().CreateFunctionParam(ftString);
  score->Params().CreateFunctionParam(ftCurrency);
  // The same name again stands for the first declaration.
  functions.CreateFunction(ftFloat, "SCORE");
  functions.CreateFunction(ftBoolean, std::string(200, 'L'));
  Engine().SetActive(true);

  ASSERT_EQ(Manager().FunctionCount(), 3);
  for (uint16_t pos : {1, 2}) {
    const ksdb::TKSDBFunctionDefinition* d = Manager().GetFunctionDefinitionByPos(pos);
    EXPECT_EQ(d->FunctionName, "Score");
    EXPECT_EQ(d->ResultType, 6);
    ASSERT_EQ(d->ParamCount, 2);
    // Parameters are stored as type and subtype pairs, so parameter i starts at slot 2 * i. The
    // ftCurrency parameter, the second one, therefore fills slots 2 and 3 with 7 and 21.
    EXPECT_EQ(d->ParamDefinitions[0], 1);
    EXPECT_EQ(d->ParamDefinitions[2], 7);
    EXPECT_EQ(d->ParamDefinitions[3], 21);
  }
  EXPECT_EQ(functions.Items(1), score);
  // The 200-character name reaches the engine cut to 128 characters, without an error.
  EXPECT_EQ(Manager().GetFunctionDefinitionByPos(3)->FunctionName, std::string(128, 'L'));
  EXPECT_EQ(functions.FunctionByName("score"), score);
  EXPECT_EQ(ErrorOf([&] { functions.FunctionByName("Nothing"); }), "Function 'Nothing' not found");

  // While active no declaration changes.
  const std::function<void()> changes[] = {
      [&] { functions.CreateFunction(ftInteger, "More"); },
      [&] { score->SetName("Other"); },
      [&] { score->SetResultType(ftFloat); },
      [&] { score->Params().Items(0)->SetDataType(ftInteger); },
      [&] { score->Params().CreateFunctionParam(ftDate); },
      [&] { functions.Assign(ksdb::TKSDBFunctions(nullptr)); },
  };
  for (const auto& change : changes) EXPECT_EQ(ErrorOf(change), ksdb::SEngineActive);
  EXPECT_EQ(functions.Count(), 3);
  // Writing the current value is no change.
  EXPECT_EQ(ErrorOf([&] { score->SetName("Score"); }), "");
}

// The declarations themselves are accepted; the faults surface when the engine is activated, which
// then stays inactive.
TEST_F(AccessTest, BadDeclarationsKeepTheEngineInactive) {
  struct Case {
    std::function<void(ksdb::TKSDBFunctions&)> declare;
    std::string error;
  };
  const Case cases[] = {
      {[](ksdb::TKSDBFunctions& f) { f.CreateFunction(ftUnknown, "NoResult"); },
       "No function result type for function 'NoResult'"},
      {[](ksdb::TKSDBFunctions& f) { f.CreateFunction(ftInteger, "NoArg")->Params().CreateFunctionParam(ftVariant); },
       "Function parameter data type missing for function 'NoArg'"},
      {[](ksdb::TKSDBFunctions& f) {
         auto* wide = f.CreateFunction(ftInteger, "Wide");
         // 65 parameters are one more than the limit, which the last part of this test meets
         // exactly with 64.
         for (int i = 0; i < 65; ++i) wide->Params().CreateFunctionParam(ftInteger);
       },
       "Too many parameters for function 'Wide'"},
  };
  for (const Case& c : cases) {
    // Removes the previous case's bad declaration, which would otherwise still be there at the
    // next activation.
    Engine().Functions().Clear();
    c.declare(Engine().Functions());
    EXPECT_EQ(ErrorOf([&] { Engine().SetActive(true); }), c.error);
    EXPECT_FALSE(Engine().Active());
  }
  // 64 arguments fit.
  Engine().Functions().Clear();
  auto* full = Engine().Functions().CreateFunction(ftInteger, "Full");
  for (int i = 0; i < 64; ++i) full->Params().CreateFunctionParam(ftSmallint);
  Engine().SetActive(true);
  EXPECT_EQ(Manager().GetFunctionDefinitionByName("full")->ParamCount, 64);
}

TEST_F(AccessTest, TheEngineTakesAtMost1023Declarations) {
  // The names run from F0 to F1023, which is 1024 declarations. Activation still succeeds, but the
  // last one is left out: F1022 is the 1023rd and is found, while F1023 is not.
  for (int i = 0; i < 1024; ++i) Engine().Functions().CreateFunction(ftInteger, "F" + std::to_string(i));
  Engine().SetActive(true);
  EXPECT_EQ(Manager().FunctionCount(), 1023);
  EXPECT_EQ(Manager().GetFunctionDefinitionByName("F1023"), nullptr);
  EXPECT_NE(Manager().GetFunctionDefinitionByName("F1022"), nullptr);
}

}  // namespace
}  // namespace kstest::access
