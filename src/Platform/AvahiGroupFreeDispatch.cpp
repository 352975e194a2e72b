/*
 * Defines avahi_entry_group_free for the whole process and forwards each call after looking up its
 * first argument in a mutex-guarded set of server pointers. A hit goes to the definition in the
 * library that holds avahi_server_new, a miss to the one beside avahi_client_new. A server
 * therefore has to be registered before the first of its groups is freed, and stay registered
 * until the last one is.
 */
#include "Platform/AvahiGroupFreeDispatch.h"

#include <avahi-client/client.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_set>

namespace KelmControl::Platform {

namespace {

using ClientFree = int (*)(void* group);
using CoreFree = void (*)(void* server, void* group);

std::mutex g_mutex;
std::unordered_set<void*>* g_servers = nullptr;  // never freed: read until exit

// The definition inside the library that holds the given function.
template <typename Function>
Function Lookup(void* functionOfLibrary) {
    Dl_info info{};
    // RTLD_NOLOAD just takes a handle to the library already in memory. Searching through that
    // handle passes over this program's own definition of the name, which a default lookup could
    // return, making the call recurse without end.
    void* handle =
        dladdr(functionOfLibrary, &info) ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
    void* symbol = handle ? dlsym(handle, "avahi_entry_group_free") : nullptr;
    if (!symbol) {
        std::fprintf(stderr, "avahi_entry_group_free: an Avahi library is missing\n");
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

bool IsEmbeddedServer(void* pointer) {
    std::lock_guard lock(g_mutex);
    return g_servers && g_servers->count(pointer) > 0;
}

}  // namespace

void RegisterEmbeddedServer(AvahiServer* server) {
    std::lock_guard lock(g_mutex);
    if (!g_servers) g_servers = new std::unordered_set<void*>();
    g_servers->insert(server);
}

void UnregisterEmbeddedServer(AvahiServer* server) {
    std::lock_guard lock(g_mutex);
    if (g_servers) g_servers->erase(server);
}

}  // namespace KelmControl::Platform

extern "C" __attribute__((visibility("default"))) int avahi_entry_group_free(void* first,
                                                                             void* second) {
    using namespace KelmControl::Platform;
    if (IsEmbeddedServer(first)) {
        static const CoreFree coreFree =
            Lookup<CoreFree>(reinterpret_cast<void*>(&avahi_server_new));
        coreFree(first, second);
        return 0;
    }
    static const ClientFree clientFree =
        Lookup<ClientFree>(reinterpret_cast<void*>(&avahi_client_new));
    return clientFree(first);
}
