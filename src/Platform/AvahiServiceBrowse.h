#pragma once

#include <avahi-client/lookup.h>
#include <avahi-core/lookup.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "Platform/AvahiStack.h"
#include "Platform/DeviceWatcher.h"

namespace KelmControl::Platform {

// Receives what a browse finds, on the Avahi thread.
class IDnssdBrowseSink {
public:
    // A resolved instance; again is true when the same instance resolved before.
    virtual void OnResolved(const QString& id, const DevicePropertySet& properties, bool again) = 0;
    virtual void OnGone(const QString& id) = 0;
    virtual void OnAllForNow() = 0;
    virtual void OnBrowseFailed(const QString& reason) = 0;

protected:
    ~IDnssdBrowseSink() = default;
};

// Service browsing with a resolver per instance found, on whichever stack is
// ready. The address is resolved over IPv4. With a list of interface names,
// the daemon is asked for one browser per interface present (the embedded
// stack is limited to them by its own configuration). Make and free it on
// the Avahi thread, never inside one of its own callbacks.
class AvahiServiceBrowse {
public:
    // Throws std::runtime_error when the stack refuses a browser.
    AvahiServiceBrowse(AvahiStack& stack, const QString& type, const QString& domain,
                       IDnssdBrowseSink& sink, const QStringList& interfaces = {});
    ~AvahiServiceBrowse();

    AvahiServiceBrowse(const AvahiServiceBrowse&) = delete;
    AvahiServiceBrowse& operator=(const AvahiServiceBrowse&) = delete;

private:
    struct Instance {
        AvahiServiceBrowse* owner = nullptr;
        QString id;
        AvahiServiceResolver* clientResolver = nullptr;
        AvahiSServiceResolver* coreResolver = nullptr;
        bool reported = false;
    };

    static void OnClientBrowse(AvahiServiceBrowser*, AvahiIfIndex interfaceIndex,
                               AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                               const char* type, const char* domain, AvahiLookupResultFlags,
                               void* self);
    static void OnCoreBrowse(AvahiSServiceBrowser*, AvahiIfIndex interfaceIndex,
                             AvahiProtocol protocol, AvahiBrowserEvent event, const char* name,
                             const char* type, const char* domain, AvahiLookupResultFlags,
                             void* self);
    static void OnClientResolve(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                                AvahiResolverEvent event, const char* name, const char* type,
                                const char* domain, const char* hostName,
                                const AvahiAddress* address, uint16_t port, AvahiStringList* text,
                                AvahiLookupResultFlags, void* instance);
    static void OnCoreResolve(AvahiSServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                              AvahiResolverEvent event, const char* name, const char* type,
                              const char* domain, const char* hostName, const AvahiAddress* address,
                              uint16_t port, AvahiStringList* text, AvahiLookupResultFlags,
                              void* instance);

    void OnBrowse(AvahiIfIndex interfaceIndex, AvahiProtocol protocol, AvahiBrowserEvent event,
                  const char* name, const char* type, const char* domain, const char* error);
    void Resolve(Instance& instance, AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                 const char* name, const char* type, const char* domain);
    void OnResolve(Instance& instance, bool found, const char* name, const char* type,
                   const char* hostName, const AvahiAddress* address, uint16_t port,
                   const AvahiStringList* text);
    static void Free(Instance& instance);

    AvahiClient* m_client;
    AvahiServer* m_server;
    IDnssdBrowseSink& m_sink;
    std::vector<AvahiServiceBrowser*> m_clientBrowsers;
    // Browsers that have not yet said "all for now".
    std::size_t m_enumerating = 0;
    AvahiSServiceBrowser* m_coreBrowser = nullptr;
    std::map<QString, std::unique_ptr<Instance>> m_instances;
};

}  // namespace KelmControl::Platform
