/*
 * Builds the shared image lists, the actions for new records and the two colour combos, all inside
 * the constructor. The image lists come first because the action list and both combos store
 * pointers to them, and the action list must exist before the actions join it. Each action checks
 * that its window class is registered and only then goes through the form manager to open it. A
 * picture's position in a list is its index, so the lists are filled with blanks wherever there is
 * no picture.
 */
#include "app/main/dm_actions_and_images.h"

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/foundation/dm1.h"
#include "app/foundation/form_manager.h"
#include "app/foundation/program_folders.h"
#include "app/foundation/messages.h"
#include "engine/access/table.h"
#include "platform/ui/dialogs.h"

namespace ks {

namespace {

// Set as the constructor's last step, so nobody can reach a half-built module, and cleared by the
// destructor only while it still points to that module.
TDMActionsAndImages* GModule = nullptr;

// The last index a window names; every index up to it holds a picture,
// empty where the program has none, so no index raises.
constexpr int kLastImageIndex = ImageHomepageNotes;

// Rgb is 0xRRGGBB. Index is used as an unchecked subscript in Pictures, so a new swatch must stay
// below the smallest Count passed there, which is 16.
struct TSwatch {
  int Index;
  uint32_t Rgb;
};
// "None" (index 1) stays blank.
constexpr TSwatch kSwatches[] = {{2, 0xFF0000},  {3, 0xFFFF00},  {4, 0x008000},  {5, 0x0000FF},  {6, 0x800080},
                                 {7, 0xC0C0C0},  {8, 0x00FFFF},  {9, 0xFFA500},  {10, 0xFFC0CB}, {11, 0xFFD700},
                                 {12, 0x808080}, {13, 0xA52A2A}, {14, 0x000000}, {15, 0xFFFFFF}};

// Appends the lowest bytes of v, low byte first as bitmap headers require: 54 in 4 bytes becomes
// 36 00 00 00 in hexadecimal. At most 4 bytes may be asked for, since a longer shift of a 32-bit
// value is undefined.
void PutLE(std::vector<uint8_t>& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A square of the colour inside a dark grey frame, as a 24-bit bitmap.
TPicture Swatch(int Size, uint32_t Rgb) {
  // Bitmap rows are padded to a multiple of 4 bytes. A size of 15 needs 45 bytes and gets 48; the
  // sizes used here, 16 and 24, give 48 and 72 without padding.
  const int rowBytes = (Size * 3 + 3) / 4 * 4;
  const auto pixels = static_cast<uint32_t>(rowBytes * Size);
  std::vector<uint8_t> b;
  b.reserve(54 + pixels);
  b.push_back('B');
  b.push_back('M');
  // File header: total size, reserved bytes, then the offset of the pixels, 54, which is 14 bytes
  // of file header plus 40 of info header.
  PutLE(b, 54 + pixels, 4);
  PutLE(b, 0, 4);
  PutLE(b, 54, 4);
  // Info header. The positive height means that rows are stored bottom up, which makes no
  // difference here because the framed square is symmetric.
  PutLE(b, 40, 4);
  PutLE(b, static_cast<uint32_t>(Size), 4);
  PutLE(b, static_cast<uint32_t>(Size), 4);
  PutLE(b, 1, 2);
  PutLE(b, 24, 2);
  PutLE(b, 0, 4);
  PutLE(b, pixels, 4);
  PutLE(b, 2835, 4);
  PutLE(b, 2835, 4);
  PutLE(b, 0, 4);
  PutLE(b, 0, 4);
  for (int y = 0; y < Size; ++y) {
    for (int x = 0; x < Size; ++x) {
      const bool frame = x == 0 || y == 0 || x == Size - 1 || y == Size - 1;
      const uint32_t c = frame ? 0x404040 : Rgb;
      // Pixels are stored blue, green, red: orange 0xFFA500 is written as 00 A5 FF.
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
      b.push_back(static_cast<uint8_t>(c >> 16));
    }
    for (int pad = Size * 3; pad < rowBytes; ++pad) b.push_back(0);
  }
  TPicture p;
  p.SetBytes(std::move(b));
  return p;
}

// A picture of the resources, empty when the file is not there: a missing
// icon must not stop the program.
TPicture ResourcePicture(const char* FileName) {
  // The error_code form of the test returns false for a path that cannot be examined instead of
  // throwing. Only the file's presence is tested; its content is left to LoadFromFile.
  TPicture p;
  const std::string path = ProgramResourceFolder() + "/forms/images/" + FileName;
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) p.LoadFromFile(path);
  return p;
}

// Starts from Count empty pictures and overwrites the swatch positions, so every other index stays
// valid but blank.
std::vector<TPicture> Pictures(int Size, int Count) {
  std::vector<TPicture> out(static_cast<size_t>(Count));
  for (const TSwatch& s : kSwatches) out[static_cast<size_t>(s.Index)] = Swatch(Size, s.Rgb);
  return out;
}

// A new record, without a member, in the record dialog of the class.
void NewInDialog(const char* aClassName, const char* aWhat, bool (TFormManager::*Show)(int, int)) {
  // The member pointer selects the dialog and aWhat completes the sentence: "award dialog" gives
  // "The award dialog is not available in this version."
  if (WindowClassAvailable(aClassName, std::string("The ") + aWhat + " is not available in this version."))
    (FormManager()->*Show)(0, 0);
}

// The same text fills the first and last fields with the picture index between them; the braces
// depend on the field order of TGridImageComboItem.
TGridImageComboItem Item(const std::string& Value, int ImageIndex) { return {Value, ImageIndex, Value}; }

}  // namespace

bool WindowClassAvailable(const std::string& aClassName, const std::string& aMissingText) {
  if (TFormManager::FormClassRegistered(aClassName) || TFormManager::DialogClassRegistered(aClassName)) return true;
  ShowInformationMessage(aMissingText);
  return false;
}

TDMActionsAndImages* DMActionsAndImages() { return GModule; }

TDMActionsAndImages::TDMActionsAndImages(TComponent* Owner) : TDataModule(Owner) {
  SetName("DMActionsAndImages");
  FillImageLists();
  ActionManager1 = new TActionList(this);
  ActionManager1->SetName("ActionManager1");
  ActionManager1->Images = ImageList24px;
  using M = TDMActionsAndImages;
  ActionNewMember = NewAction("ActionNewMember", "Member", &M::ActionNewMemberExecute);
  ActionNewFee = NewAction("ActionNewFee", "Fee", &M::ActionNewFeeExecute);
  ActionNewAward = NewAction("ActionNewAward", "Award", &M::ActionNewAwardExecute);
  ActionNewEvent = NewAction("ActionNewEvent", "Event", &M::ActionNewEventExecute);
  ActionNewContact = NewAction("ActionNewContact", "Contact", &M::ActionNewContactExecute);
  ActionNewDonation = NewAction("ActionNewDonation", "Donation", &M::ActionNewDonationExecute);
  ActionNewService = NewAction("ActionNewService", "Leadership Service", &M::ActionNewServiceExecute);
  ActionNewTraining = NewAction("ActionNewTraining", "Leadership Training", &M::ActionNewTrainingExecute);
  ActionNewItem = NewAction("ActionNewItem", "Inventory Item", &M::ActionNewItemExecute);
  ActionNewOrder = NewAction("ActionNewOrder", "Order", &M::ActionNewOrderExecute);
  ActionManagePhotos = NewAction("ActionManagePhotos", "Manage Photos", &M::ActionManagePhotosExecute);
  FillEditRepository();
  GModule = this;
}

TDMActionsAndImages::~TDMActionsAndImages() {
  if (GModule == this) GModule = nullptr;
}

// The handler captures this, so an action must not outlive the module; making the module its owner
// ties the two lifetimes together.
TAction* TDMActionsAndImages::NewAction(const char* Name, const char* Caption,
                                        void (TDMActionsAndImages::*Execute)(TPersistent*)) {
  auto* a = new TAction(this);
  a->SetName(Name);
  a->SetCaption(Caption);
  a->Category = "New";
  a->SetActionList(ActionManager1);
  a->OnExecute = [this, Execute](TPersistent* Sender) { (this->*Execute)(Sender); };
  return a;
}

void TDMActionsAndImages::FillImageLists() {
  ImageList16px = new TImageList(this);
  ImageList16px->SetName("ImageList16px");
  ImageList24px = new TImageList(this);
  ImageList24px->SetName("ImageList24px");
  ImageList24px->Width = 24;
  ImageList24px->Height = 24;
  // 202 entries, indices 0 to 201. The named icons below all lie above the swatches, so they
  // replace blanks only.
  std::vector<TPicture> small = Pictures(16, kLastImageIndex + 1);
  small[ImagePrimaryDatabase] = ResourcePicture("database_primary.png");
  small[ImageSecondaryDatabase] = ResourcePicture("database_secondary.png");
  small[ImageStayOnTopOff] = ResourcePicture("stay_on_top_off.png");
  small[ImageStayOnTopOn] = ResourcePicture("stay_on_top_on.png");
  small[ImageHomepageNotes] = ResourcePicture("homepage_notes.png");
  for (const TPicture& p : small) ImageList16px->Add(p);
  // This list ends at index 15, so the database, stay-on-top and notes icons exist in the 16-pixel
  // list only.
  for (const TPicture& p : Pictures(24, ImageColorWhite + 1)) ImageList24px->Add(p);
}

void TDMActionsAndImages::FillEditRepository() {
  cxEditRepository = new TGridEditRepository(this);
  cxEditRepository->SetName("cxEditRepository");
  teamColorComboBox = new TGridEditRepositoryItem(this);
  teamColorComboBox->SetName("teamColorComboBox");
  TGridEditorProperties& team = teamColorComboBox->Properties;
  team.Kind = TGridEditorKind::ekImageComboBox;
  team.Images = ImageList16px;
  team.DefaultDescription = "None";
  team.DefaultImageIndex = ImageTeamColorNone;
  team.ClearKey = ShortCut(VK_DELETE, 0);
  team.DropDownRows = 14;
  team.ImmediatePost = true;
  // Numbers the names in sequence, "None" 1, "Red" 2, up to "Brown" 13. The order of
  // TeamColorNames must therefore match the swatch indices, or names would show the wrong colour.
  int index = ImageTeamColorNone;
  for (const char* name : TeamColorNames) team.ImageItems.push_back(Item(name, index++));

  flagComboBox = new TGridEditRepositoryItem(this);
  flagComboBox->SetName("flagComboBox");
  TGridEditorProperties& flag = flagComboBox->Properties;
  flag.Kind = TGridEditorKind::ekImageComboBox;
  flag.Images = ImageList16px;
  // Flags reuse the team swatches but not in sequence: black and white are 14 and 15, beyond the
  // last team colour, so each index is given explicitly.
  flag.ImageItems = {Item("Red", 2),   Item("Yellow", 3),           Item("Green", 4),
                     Item("Blue", 5), Item("Black", ImageColorBlack), Item("White", ImageColorWhite)};
}

// ---- the actions ------------------------------------------------------------

void TDMActionsAndImages::ActionNewMemberExecute(TPersistent*) {
  if (!WindowClassAvailable("TFormMember", "The member window is not available in this version.")) return;
  // The shared table is opened only if closed and is left open. Without any session record the
  // member window is not opened and the user is told how to create them.
  auto& sessions = *DM1()->tblClub_Session;
  if (!sessions.Active()) sessions.Open();
  if (sessions.IsEmpty()) {
    ShowWarningMessage(
        std::string("A set of Club Session records must be created before you can enter Members. Open the "
                    "Administration form and use the New Year Setup procedure to create a set of records for the "
                    "current Club Year. ") +
        LineBreak + LineBreak +
        "Note: If you have just purged the sample data, be sure to customize the database by using the various "
        "sections of the Administration form.");
    return;
  }
  FormManager()->OpenForm("TFormMember", 0);
}

void TDMActionsAndImages::ActionNewFeeExecute(TPersistent*) {
  // ShowFeeDialog takes three numbers, so it does not fit the two-argument member pointer of
  // NewInDialog.
  if (WindowClassAvailable("TFormFeeDlg", "The fee dialog is not available in this version."))
    FormManager()->ShowFeeDialog(0, 0, 0);
}
void TDMActionsAndImages::ActionNewAwardExecute(TPersistent*) {
  NewInDialog("TFormAwardDlg", "award dialog", &TFormManager::ShowAwardDialog);
}
void TDMActionsAndImages::ActionNewEventExecute(TPersistent*) {
  NewInDialog("TFormEventDlg", "event dialog", &TFormManager::ShowEventDialog);
}
void TDMActionsAndImages::ActionNewContactExecute(TPersistent*) {
  NewInDialog("TFormContactDlg", "contact dialog", &TFormManager::ShowContactDialog);
}
void TDMActionsAndImages::ActionNewDonationExecute(TPersistent*) {
  NewInDialog("TFormDonationDlg", "donation dialog", &TFormManager::ShowDonationDialog);
}
void TDMActionsAndImages::ActionNewServiceExecute(TPersistent*) {
  NewInDialog("TFormServiceDlg", "leader service dialog", &TFormManager::ShowServiceDialog);
}
void TDMActionsAndImages::ActionNewTrainingExecute(TPersistent*) {
  NewInDialog("TFormTrainingDlg", "leader training dialog", &TFormManager::ShowTrainingDialog);
}
void TDMActionsAndImages::ActionNewItemExecute(TPersistent*) {
  // Inventory items and orders open as record windows by class name, not through a dialog method,
  // hence OpenForm here.
  if (WindowClassAvailable("TFormInventory", "The inventory item window is not available in this version."))
    FormManager()->OpenForm("TFormInventory", 0);
}
void TDMActionsAndImages::ActionNewOrderExecute(TPersistent*) {
  if (WindowClassAvailable("TFormOrder", "The supply order window is not available in this version."))
    FormManager()->OpenForm("TFormOrder", 0);
}

void TDMActionsAndImages::ActionManagePhotosExecute(TPersistent*) {
  if (!WindowClassAvailable(PhotoListDialogClass, "The photo list is not available in this version.")) return;
  TForm* dialog = TFormManager::CreateDialog(PhotoListDialogClass, Application);
  if (dialog == nullptr) return;
  // The setup must precede the modal display. If it throws, ShowModalAndFree is never reached, so
  // the dialog is released here before the exception goes on. A dialog without the IPhotoList
  // interface is shown without setup.
  if (auto* photos = dynamic_cast<IPhotoList*>(dialog)) {
    try {
      photos->SetupRecord(-1);
    } catch (...) {
      dialog->Release();
      throw;
    }
  }
  ShowModalAndFree(dialog);
}

}  // namespace ks
