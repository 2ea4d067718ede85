// The widgets of the core's controls (see qtbackend.h for the promises).
// Internal to the Qt backend.
#pragma once

#include <QWidget>

#include "platform/ui/forms.h"

namespace ks::qt {

// Makes the widgets of `form` and of every control on it that has none yet.
void AttachForm(TForm& form);
// Writes the core state of the form's controls to their widgets, making the
// widgets of controls added since, and puts Qt's focus where the core's is.
void SyncForm(TForm& form);
// Writes the controls marked changed since the last call (see
// TControl::MarkChanged) on shown windows to their widgets, and nothing else.
void SyncMarkedControls();
// How often a control's widget was written from the core, and how often any
// widget was (for tests and benchmarks).
int PeerSyncCount(const TControl* control);
int64_t PeerSyncTotal();
// The widget of a control; for a form, its top-level window.
QWidget* PeerWidget(const TControl* control);

// Key codes and shift state of a Qt key event, as the core names them.
TKey KeyOf(int qtKey, const QString& text);
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers);

}  // namespace ks::qt
