/*
 * Browses for one service type over IPv4, keeps a resolver open for each instance found and passes
 * the results to a sink. A new browser event makes an entry in m_instances, keyed by id; its
 * resolver gets a pointer to that entry, which leads back to the owner and the id. The client and
 * core APIs have their own static callbacks, which fetch the error text or drop a failed resolver
 * and then meet in OnBrowse and OnResolve. No lock guards m_instances, so all use belongs on
 * Avahi's thread.
 */
#include "Platform/AvahiServiceBrowse.h"

#include <avahi-common/error.h>
#include <net/if.h>

#include <stdexcept>

#include "Platform/AvahiReport.h"

namespace KelmControl::Platform {

AvahiServiceBrowse::AvahiServiceBrowse(AvahiStack& stack, const QString& type,
                                       const QString& domain, IDnssdBrowseSink& sink,
                                       const QStringList& interfaces)
    : m_client(stack.Client()), m_server(stack.Server()), m_sink(sink) {
    const QByteArray typeText = type.toUtf8();
    const QByteArray domainText = domain.toUtf8();
    if (m_client) {
        std::vector<AvahiIfIndex> indexes;
        // No names means one browser for all interfaces; otherwise each name that exists now gets
        // its own.
        if (interfaces.isEmpty()) indexes.push_back(AVAHI_IF_UNSPEC);
        for (const QString& name : interfaces) {
            // An interface that is absent now is looked up again by the next browse.
            const unsigned index = if_nametoindex(name.toUtf8().constData());
            if (index != 0) indexes.push_back(static_cast<AvahiIfIndex>(index));
        }
        for (const AvahiIfIndex index : indexes) {
            AvahiServiceBrowser* browser = avahi_service_browser_new(
                m_client, index, AVAHI_PROTO_INET, typeText.constData(), domainText.constData(),
                AvahiLookupFlags(0), &OnClientBrowse, this);
            if (!browser) {
                // The text is copied before the browsers are freed, since those calls may change
                // the client's error number.
                const QString reason =
                    QString::fromUtf8(avahi_strerror(avahi_client_errno(m_client)));
                // A constructor that throws gets no destructor call, so the browsers made so far
                // must be freed by hand.
                for (AvahiServiceBrowser* made : m_clientBrowsers) avahi_service_browser_free(made);
                m_clientBrowsers.clear();
                throw std::runtime_error(reason.toStdString());
            }
            m_clientBrowsers.push_back(browser);
        }
        // Two names with one interface absent give one browser and a count of 1. If all the named
        // ones are absent, there is no browser, the count is 0 and OnAllForNow is not called, yet
        // construction succeeds.
        m_enumerating = m_clientBrowsers.size();
    } else if (m_server) {
        // The interface names play no part in this branch: the one browser covers all interfaces
        // the server works on.
        m_coreBrowser = avahi_s_service_browser_new(m_server, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET,
                                                    typeText.constData(), domainText.constData(),
                                                    AvahiLookupFlags(0), &OnCoreBrowse, this);
        if (!m_coreBrowser) {
            throw std::runtime_error(avahi_strerror(avahi_server_errno(m_server)));
        }
        m_enumerating = 1;
    } else {
        throw std::runtime_error("the DNS-SD stack is not ready");
    }
}

AvahiServiceBrowse::~AvahiServiceBrowse() {
    // Resolvers go first because their callbacks hold pointers to the entries, which are destroyed
    // with the map after this body.
    for (auto& [id, instance] : m_instances) Free(*instance);
    for (AvahiServiceBrowser* browser : m_clientBrowsers) avahi_service_browser_free(browser);
    if (m_coreBrowser) avahi_s_service_browser_free(m_coreBrowser);
}

// Clearing both pointers makes a second call harmless and marks the entry as having no resolver.
void AvahiServiceBrowse::Free(Instance& instance) {
    if (instance.clientResolver) avahi_service_resolver_free(instance.clientResolver);
    if (instance.coreResolver) avahi_s_service_resolver_free(instance.coreResolver);
    instance.clientResolver = nullptr;
    instance.coreResolver = nullptr;
}

void AvahiServiceBrowse::OnClientBrowse(AvahiServiceBrowser*, AvahiIfIndex interfaceIndex,
                                        AvahiProtocol protocol, AvahiBrowserEvent event,
                                        const char* name, const char* type, const char* domain,
                                        AvahiLookupResultFlags, void* self) {
    auto* browse = static_cast<AvahiServiceBrowse*>(self);
    // The error number means something only right after a failure, so other events pass null.
    const char* error = event == AVAHI_BROWSER_FAILURE
                            ? avahi_strerror(avahi_client_errno(browse->m_client))
                            : nullptr;
    browse->OnBrowse(interfaceIndex, protocol, event, name, type, domain, error);
}

void AvahiServiceBrowse::OnCoreBrowse(AvahiSServiceBrowser*, AvahiIfIndex interfaceIndex,
                                      AvahiProtocol protocol, AvahiBrowserEvent event,
                                      const char* name, const char* type, const char* domain,
                                      AvahiLookupResultFlags, void* self) {
    auto* browse = static_cast<AvahiServiceBrowse*>(self);
    const char* error = event == AVAHI_BROWSER_FAILURE
                            ? avahi_strerror(avahi_server_errno(browse->m_server))
                            : nullptr;
    browse->OnBrowse(interfaceIndex, protocol, event, name, type, domain, error);
}

void AvahiServiceBrowse::OnBrowse(AvahiIfIndex interfaceIndex, AvahiProtocol protocol,
                                  AvahiBrowserEvent event, const char* name, const char* type,
                                  const char* domain, const char* error) {
    switch (event) {
        case AVAHI_BROWSER_NEW: {
            const QString id = MakeDnssdInstanceId(interfaceIndex, protocol, name, type, domain);
            auto& slot = m_instances[id];
            if (!slot) {
                // The entry lives on the heap, so the address handed to its resolver stays valid
                // while the map changes around it.
                slot = std::make_unique<Instance>();
                slot->owner = this;
                slot->id = id;
            }
            // A repeated event for an instance with a live resolver changes nothing. One whose
            // resolver failed gets a new one, and since the entry is kept, its next answer still
            // counts as a repeat if it was reported before.
            if (!slot->clientResolver && !slot->coreResolver) {
                Resolve(*slot, interfaceIndex, protocol, name, type, domain);
            }
            break;
        }
        case AVAHI_BROWSER_REMOVE: {
            const QString id = MakeDnssdInstanceId(interfaceIndex, protocol, name, type, domain);
            const auto it = m_instances.find(id);
            // An id that is not in the map is ignored, so the sink hears of a removal once.
            if (it == m_instances.end()) break;
            // The resolver must end before the entry it points to. The sink is told even when the
            // instance was never resolved, so OnGone can come without an earlier OnResolved.
            Free(*it->second);
            m_instances.erase(it);
            m_sink.OnGone(id);
            break;
        }
        // With two browsers the count goes from 2 to 1 to 0 and the sink is told on the second
        // event. At 0 further ones are ignored, so the count cannot drop below zero.
        case AVAHI_BROWSER_ALL_FOR_NOW:
            // Each browser says it once; the enumeration is complete with the last.
            if (m_enumerating > 0 && --m_enumerating == 0) m_sink.OnAllForNow();
            break;
        // Nothing is freed here: the browsers stay until the destructor.
        case AVAHI_BROWSER_FAILURE:
            m_sink.OnBrowseFailed(QString::fromUtf8(error ? error : "browse failed"));
            break;
        // This says only that the cached answers have been delivered; the enumeration ends with
        // the event for all results.
        case AVAHI_BROWSER_CACHE_EXHAUSTED:
            break;
    }
}

// The resolver stays open after its first answer, so later changes arrive through the same
// callback. If it cannot be made, the pointer stays null and nothing is reported; the next new
// event for the same id tries again.
void AvahiServiceBrowse::Resolve(Instance& instance, AvahiIfIndex interfaceIndex,
                                 AvahiProtocol protocol, const char* name, const char* type,
                                 const char* domain) {
    // IPv4 addresses only: the units are controlled over IPv4.
    if (m_client) {
        instance.clientResolver = avahi_service_resolver_new(
            m_client, interfaceIndex, protocol, name, type, domain, AVAHI_PROTO_INET,
            AvahiLookupFlags(0), &OnClientResolve, &instance);
    } else {
        instance.coreResolver = avahi_s_service_resolver_new(
            m_server, interfaceIndex, protocol, name, type, domain, AVAHI_PROTO_INET,
            AvahiLookupFlags(0), &OnCoreResolve, &instance);
    }
}

void AvahiServiceBrowse::OnClientResolve(AvahiServiceResolver* resolver, AvahiIfIndex,
                                         AvahiProtocol, AvahiResolverEvent event, const char* name,
                                         const char* type, const char*, const char* hostName,
                                         const AvahiAddress* address, uint16_t port,
                                         AvahiStringList* text, AvahiLookupResultFlags,
                                         void* data) {
    auto* instance = static_cast<Instance*>(data);
    if (event != AVAHI_RESOLVER_FOUND) {
        // Freeing a resolver from its own callback is how Avahi means it.
        avahi_service_resolver_free(resolver);
        // Cleared so that Free does not release it a second time and OnBrowse sees that a new
        // resolver is needed.
        instance->clientResolver = nullptr;
    }
    instance->owner->OnResolve(*instance, event == AVAHI_RESOLVER_FOUND, name, type, hostName,
                               address, port, text);
}

void AvahiServiceBrowse::OnCoreResolve(AvahiSServiceResolver* resolver, AvahiIfIndex, AvahiProtocol,
                                       AvahiResolverEvent event, const char* name, const char* type,
                                       const char*, const char* hostName,
                                       const AvahiAddress* address, uint16_t port,
                                       AvahiStringList* text, AvahiLookupResultFlags, void* data) {
    auto* instance = static_cast<Instance*>(data);
    // A resolver that found its instance is left open; a failed one is freed with the core
    // library's own function and forgotten.
    if (event != AVAHI_RESOLVER_FOUND) {
        avahi_s_service_resolver_free(resolver);
        instance->coreResolver = nullptr;
    }
    instance->owner->OnResolve(*instance, event == AVAHI_RESOLVER_FOUND, name, type, hostName,
                               address, port, text);
}

void AvahiServiceBrowse::OnResolve(Instance& instance, bool found, const char* name,
                                   const char* type, const char* hostName,
                                   const AvahiAddress* address, uint16_t port,
                                   const AvahiStringList* text) {
    if (!found) return;  // the browser reports it again should it come back
    // The first answer passes false, later ones true. The flag belongs to the entry, so it
    // outlasts a failed resolver, but an instance that is removed and comes back counts as first
    // again.
    const bool again = instance.reported;
    instance.reported = true;
    const auto order = m_client ? TextListOrder::WireOrder : TextListOrder::Reversed;
    // Values are not compared with the previous answer, so a repeat with the same contents is
    // passed on too.
    m_sink.OnResolved(instance.id,
                      MakeDnssdProperties(name, type, hostName, address, port, text, order), again);
}

}  // namespace KelmControl::Platform
