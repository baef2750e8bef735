#pragma once

#include "ui/owner_windows.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/window.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace me::test {

// Records what windows do to their owner.
class RecordingOwnerWindows final : public OwnerWindows {
public:
    RecordingOwnerWindows() { setOwnerWindows(this); }
    ~RecordingOwnerWindows() override { setOwnerWindows(nullptr); }

    void setEnabled(void* owner, bool enabled) override {
        add(std::string(enabled ? "enable " : "disable ") + name(owner));
    }
    void setOwner(juce::Component&, void* owner) override { add("owner " + name(owner)); }
    void bringToForeground(void* owner) override { add("foreground " + name(owner)); }

    std::vector<std::string> calls() const {
        const std::lock_guard guard(lock_);
        return calls_;
    }
    void add(std::string call) {
        const std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }

private:
    static std::string name(void* owner) { return owner == nullptr ? "none" : "host"; }

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

// A fake host window handle; the recording owner windows never dereference it.
inline void* hostWindow() {
    static int window;
    return &window;
}

// Runs fn on a thread of its own and waits for it.
inline void onThread(const std::function<void()>& fn) {
    std::thread thread(fn);
    thread.join();
}

// Short window timers for the fixture's life.
class ShortWindowTimings : public ::testing::Test {
protected:
    explicit ShortWindowTimings(WindowTimings timings = {5, 20}) { setWindowTimings(timings); }
    ~ShortWindowTimings() override { setWindowTimings(saved_); }

private:
    WindowTimings saved_ = windowTimings();
};

// A bare window with buttons that close it with their index.
class ButtonWindow : public Window {
public:
    ButtonWindow(PluginLookAndFeel& lookAndFeel, int buttons)
        : Window(kMessageBox, lookAndFeel, "Test", nullptr), buttons_(std::size_t(buttons)) {
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            buttons_[i].setButtonText(juce::String(int(i)));
            buttons_[i].setBounds(10 + int(i) * 60, 10, 50, 24);
            buttons_[i].onClick = [this, i] { close(int(i) + 10); };
            addAndMakeVisible(buttons_[i]);
        }
        setSize(220, 60);
    }

private:
    std::vector<juce::TextButton> buttons_;
};

} // namespace me::test
