#pragma once

#include <cstdint>

namespace me {

// A share in the process-wide start-up of the GUI framework: the first share starts it, the
// end of the last one shuts it down. Everything that uses windows, fonts, text measurement or
// cursors holds one. Shares may start and end on any thread.
class GuiSession {
public:
    GuiSession();
    virtual ~GuiSession();
    GuiSession(const GuiSession&) = delete;
    GuiSession& operator=(const GuiSession&) = delete;

    // Ends the share now; the destructor then does nothing.
    void release();

    // Shares alive in the process.
    static std::int32_t activeCount();

private:
    bool active_ = true;
};

// Shuts the GUI framework down when no share holds it: for the end of the plug-in's own use
// of the framework while a host window may still hold a share.
void shutdownGuiWhenUnused();

// A share that, when busy, also shows the framework's wait cursor while any busy scope lives.
// Busy scopes live on the thread that runs the plug-in's windows.
class BusyCursorScope : public GuiSession {
public:
    explicit BusyCursorScope(bool showBusy);
    ~BusyCursorScope() override;

    void beginBusy();
    void endBusy();
    static bool isBusy();

private:
    bool busy_ = false;
};

} // namespace me
