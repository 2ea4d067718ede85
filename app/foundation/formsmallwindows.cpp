/*
 * Puts the program's version into the about box's label at creation.
 */
#include "app/foundation/formsmallwindows.h"

#include "app/foundation/session_state.h"

namespace ks {

void TFormAboutBox::Created() { lblVersion->SetCaption("Version: " + Version()); }

}  // namespace ks
