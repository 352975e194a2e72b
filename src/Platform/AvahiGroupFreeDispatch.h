#pragma once

#include <avahi-core/core.h>

namespace KelmControl::Platform {

// libavahi-core and libavahi-client both export avahi_entry_group_free, with
// different arguments; the dynamic linker binds every caller in the process
// to one of the two, so a process holding both crashes as soon as either
// frees an entry group. This program defines the name itself (exported from
// the executable, see src/CMakeLists.txt) and hands each call to the library
// it was meant for: calls whose first argument is a known embedded server
// are avahi-core's, all others avahi-client's.
void RegisterEmbeddedServer(AvahiServer* server);
void UnregisterEmbeddedServer(AvahiServer* server);

}  // namespace KelmControl::Platform
