// The access layer's components as layout kinds: TKSDBEngine, TKSDBSession
// and TKSDBDatabase with the properties a layout value can carry and their
// events.  Active and Connected written in a layout take effect when the
// tree has loaded, after the other properties.
//
// Keys (the remote and server passwords) are not layout properties: a
// layout is a resource in the clear.  They come from the settings file or
// are set in code.
#pragma once

#include "platform/ui/formloader.h"

namespace ksdb {

// Registers the kinds once; a second call does nothing.
void RegisterAccessClasses(ks::TClassRegistry& registry);

}  // namespace ksdb
