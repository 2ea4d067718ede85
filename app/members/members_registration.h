#pragma once

// The member windows, dialogs and people lists, registered with the window
// manager by class name or list number so that OpenForm, OpenList and the
// Show...Dialog operations can make them.
namespace ks {

// Registers every window of this folder; the program calls it once at
// start, before the main window is made.
void RegisterMemberWindows();

// Each group registers its own windows.
void RegisterMemberWindow();       // TFormMember and its own dialogs
void RegisterRegistrationWindows(); // registration, contacts, visitors, small dialogs
void RegisterRecordDialogs();       // the record dialogs of a member's rows
void RegisterPeopleLists();         // the clubber, leader, contact and household lists
void RegisterPhotoList();           // TFormPhotoList

}  // namespace ks
