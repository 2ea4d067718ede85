// The photo list over the Qt backend (offscreen unless a display is set),
// over the builder's DATA folder of 5,000 sample members: the time to open
// the list on a member to shown (every member in the grid with his club
// and household, his photos in the frame), and the time to shrink one
// 1536 x 2048 photo to the frame's width (decode, area-averaged stretch,
// encode at quality 90, the row posted and the count checked).  Each time is
// the median of the runs, over different members.
//
//   bench_app_photo_list [runs] [members]     (default 7, 5000)
//
// The aims: under 1 s to open, under 200 ms to resize.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/foundation/form_manager.h"
#include "app/foundation/temp_files_in_memory.h"
#include "app/foundation/shared_routines_members.h"
#include "app/main/main_routines.h"
#include "app/members/photo_list.h"
#include "bench/bench_folder.h"
#include "bench/bench_program.h"
#include "bench/bench_qt_run.h"
#include "bench/bench_timing.h"
#include "engine/access/table.h"
#include "platform/qt/qtapp.h"
#include "platform/ui/embedded_layouts.h"
#include "platform/ui/pictures.h"

namespace {

using kbench::Clock;
using kbench::Median;
using kbench::Ms;

// A photo-sized picture with some detail for the encoder.
std::vector<uint8_t> LargePhoto() {
  ks::TBitmap b(1536, 2048);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      b.SetPixelColor(x, y, static_cast<ks::TColor>(((x * 7) & 0xFF) | (((y * 3) & 0xFF) << 8) | (((x + y) & 0xFF) << 16)));
  return ks::EncodeJpeg(b, 90);
}

void AddPhoto(int32_t aPerson, const std::vector<uint8_t>& aBytes) {
  ksdb::TKSDBTable t(nullptr);
  t.SetDatabaseName(ks::RavirDatabaseName);
  t.SetTableName("Photo");
  t.Open();
  t.Append();
  t.FieldByName("Person_ID")->SetAsInteger(aPerson);
  t.FieldByName("Image")->SetAsBytes(aBytes);
  t.FieldByName("Photo_Date")->SetAsDateTime(ks::EncodeDate(2026, 10, 1));
  t.FieldByName("Club_Year")->SetAsString("2026-2027");
  t.FieldByName("IsPrimary")->SetAsBoolean(true);
  ks::StampCreatedAndModified(&t);
  t.Post();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const int members = argc > 2 ? std::max(10, std::atoi(argv[2])) : 5000;
  const kbench::TScratchFolder scratch("ks-bench-photo-list");
  kbench::PrepareQtBench(scratch);
  ks::qt::TQtHost host(argc, argv);
  kbench::TStepDeadline steps("bench_app_photo_list", scratch.Dir().string());
  steps.Step("build the sample folder", 0, 3600);
  const ks::TTempFilesInMemory buildTemp("ks-bench");
  const std::string data = scratch.Data();
  kbench::BuildSampleFolder(data, members);
  kbench::TBenchProgram program(data, ks::EncodeDate(2026, 11, 11), ks::qt::MakeQtBackend());
  kbench::StartQtBenchProgram(program, data);
  const kbench::TUnexpectedModalWatch boxes("bench_app_photo_list", steps);
  ks::TMainWindowRoutines routines;
  ks::TFormManager manager;
  ks::SetFormManager(&manager);

  const std::vector<int32_t> clubbers = kbench::IDs(
      "select Person_ID from Person where Member_Type = 'Clubber' and Status = 'Active' and IsCheckedOut = False "
      "order by Person_ID");
  std::printf("%zu active clubbers\n", clubbers.size());
  const auto member = [&](int round) { return clubbers[static_cast<size_t>(round) * 7 % clubbers.size()]; };
  const std::vector<uint8_t> photo = LargePhoto();
  std::printf("a %zu-byte photo of 1536 x 2048\n", photo.size());
  std::vector<double> open, resize;
  for (int round = 0; round < rounds && round < static_cast<int>(clubbers.size()); ++round) {
    const int32_t id = member(round);
    steps.Step("open the photo list", id);
    AddPhoto(id, photo);
    auto t = Clock::now();
    auto* list = ks::MakeForm<ks::TFormPhotoList>(ks::Application);
    list->SetupRecord(id);
    list->Show();
    ks::Application->ProcessMessages();
    ks::qt::TurnEventLoop();
    open.push_back(Ms(Clock::now() - t));
    steps.Step("resize the photo", id);
    t = Clock::now();
    const auto result = list->ResizeToStandard(list->tblPhoto);
    resize.push_back(Ms(Clock::now() - t));
    if (result != ks::TFormPhotoList::TResizeResult::Resized) {
      std::printf("member %d: the photo was not resized\n", id);
      return 1;
    }
    steps.Step("close the photo list", id);
    list->ActionClose->Execute();
    ks::Application->ProcessMessages();
  }
  steps.Step("report");
  std::printf("open the photo list on a member:   %.1f ms\n", Median(open));
  std::printf("resize one 1536 x 2048 photo:      %.1f ms\n", Median(resize));
  ks::SetFormManager(nullptr);
  return 0;
}
