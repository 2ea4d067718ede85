// The window layouts of resources/forms, compiled into the program.
#pragma once

namespace ks {

// Hands every layout under resources/forms to TLayoutStore by its class name
// (the file name without ".form").  Layouts added by folder still win over
// none: a name registered here is found first.
void RegisterEmbeddedLayouts();

}  // namespace ks
