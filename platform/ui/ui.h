// The desktop layer in one include: component model, controls, forms,
// layouts, application, dialogs, canvas, font metrics and the headless
// backend.
#pragma once

#include "platform/ui/actions.h"
#include "platform/ui/application.h"
#include "platform/ui/canvas.h"
#include "platform/ui/containers.h"
#include "platform/ui/controls.h"
#include "platform/ui/crashreporter.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/editors.h"
#include "platform/ui/fontmetrics.h"
#include "platform/ui/formloader.h"
#include "platform/ui/forms.h"
#include "platform/ui/headless.h"
#include "platform/ui/imglist.h"
#include "platform/ui/layoutprops.h"
#include "platform/ui/menus.h"
#include "platform/ui/stdctrls.h"
#include "platform/ui/timers.h"
#include "platform/ui/uitypes.h"
