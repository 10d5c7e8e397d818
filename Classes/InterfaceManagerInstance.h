// Holder of the active platform-services implementation, created on first use.
//
// Which implementation it creates is the host's choice: the Android library
// installs a factory making AndroidInterfaceManager, the desktop program one
// making its desktop implementation; with none installed the do-nothing base
// class is used. Tests replace the implementation with a recording double.
#pragma once

class InterfaceManager;

class InterfaceManagerInstance {
  public:
    using Factory = InterfaceManager* (*)();

    static InterfaceManagerInstance* getInstance();
    InterfaceManager* getInterfaceManager() const { return m_interfaceManager; }

    // Chooses what the holder creates; only takes effect before the first getInstance().
    static void setFactory(Factory factory);
    // Swaps the implementation (tests and hosts); the caller keeps ownership of both.
    void setInterfaceManager(InterfaceManager* manager);

  private:
    InterfaceManagerInstance();
    InterfaceManager* m_interfaceManager;
    static InterfaceManagerInstance* s_instance;
};
