#include "ui/owner_windows.h"

#include <X11/Xlib.h>
#include <atomic>
#include <mutex>

namespace me {
namespace {

// X has no owner that a window can disable or raise for another client; the frame becomes a
// transient window of the owner, which is all a window manager needs to keep it on top.
class X11OwnerWindows final : public OwnerWindows {
public:
    ~X11OwnerWindows() override {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }

    void setEnabled(void*, bool) override {}
    void bringToForeground(void*) override {}

    void setOwner(juce::Component& frame, void* owner) override {
        auto* peer = frame.getPeer();
        if (owner == nullptr || peer == nullptr)
            return;
        const std::lock_guard guard(lock_);
        if (display_ == nullptr)
            display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr)
            return;
        XSetTransientForHint(display_,
                             ::Window(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle())),
                             ::Window(reinterpret_cast<std::uintptr_t>(owner)));
        XFlush(display_);
    }

private:
    std::mutex lock_;
    Display* display_ = nullptr;
};

std::atomic<OwnerWindows*> installed{nullptr};

} // namespace

OwnerWindows& ownerWindows() {
    static X11OwnerWindows system;
    OwnerWindows* windows = installed.load();
    return windows != nullptr ? *windows : system;
}

void setOwnerWindows(OwnerWindows* windows) {
    installed.store(windows);
}

} // namespace me
