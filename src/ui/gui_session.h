#pragma once

#include <cstdint>

namespace me {

class PluginLookAndFeel;

// A share in the process-wide start-up of the GUI framework: the first share starts it, the
// end of the last one shuts it down. Everything that uses windows, fonts, text measurement or
// cursors holds one. Shares may start and end on any thread.
//
// A share given a look-and-feel makes it the framework's default until the last share ends.
// The change is made at once on the message thread and posted to it from any other thread, so
// a share never waits for a message thread that is busy or waits for the share's lock.
class GuiSession {
public:
    explicit GuiSession(PluginLookAndFeel* lookAndFeel = nullptr);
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
