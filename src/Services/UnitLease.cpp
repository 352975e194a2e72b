/*
 * Runs the release callback at most once, on Detach or at destruction.
 */
#include "Services/UnitLease.h"

namespace KelmControl::Services {

UnitLease::UnitLease(std::shared_ptr<Model::IKelmDevice> device, Release release)
    : m_device(std::move(device)), m_release(std::move(release)) {}

UnitLease::~UnitLease() { Detach(); }

void UnitLease::Detach() {
    if (!m_release) return;
    auto release = std::move(m_release);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly, and before
    // the call, so that a nested Detach returns early.
    m_release = nullptr;
    release();
}

}  // namespace KelmControl::Services
