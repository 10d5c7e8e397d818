#include "InterfaceManagerInstance.h"

#include "InterfaceManager.h"

namespace {
InterfaceManagerInstance::Factory g_factory = nullptr;

// The do-nothing implementation for a build without a host.
// Like every implementation it is never destroyed, so its destructor stays closed.
class NoHostInterfaceManager : public InterfaceManager {
  protected:
    ~NoHostInterfaceManager() = default;
};
}  // namespace

InterfaceManagerInstance* InterfaceManagerInstance::s_instance = nullptr;

InterfaceManagerInstance::InterfaceManagerInstance()
    : m_interfaceManager(g_factory ? g_factory() : new NoHostInterfaceManager()) {}

InterfaceManagerInstance* InterfaceManagerInstance::getInstance() {
    // Created once and kept for the life of the process.
    if (!s_instance) s_instance = new InterfaceManagerInstance();
    return s_instance;
}

void InterfaceManagerInstance::setFactory(Factory factory) {
    g_factory = factory;
}

void InterfaceManagerInstance::setInterfaceManager(InterfaceManager* manager) {
    if (manager) m_interfaceManager = manager;
}
