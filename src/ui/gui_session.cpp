/*
 * Counts the shares in the GUI framework and the scopes that want the wait cursor. The first share
 * starts the framework; the end of the last one clears the default look-and-feel, if a share had
 * set it, and shuts the framework down, all under sessionLock. The busy count has no lock and
 * relies on its scopes staying on one thread.
 */
#include "ui/gui_session.h"

#include "platform/lock.h"
#include "ui/plugin_look_and_feel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace me {
namespace {

Mutex& sessionLock() {
    static Mutex lock;
    return lock;
}

std::int32_t sessionCount = 0;      // guarded by sessionLock
bool defaultLookAndFeelSet = false; // guarded by sessionLock
std::int32_t busyCursorCount = 0;   // used on the windows' thread only

// Called under sessionLock: never waits for the message thread.
void setDefaultLookAndFeel(juce::LookAndFeel* lookAndFeel) {
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr)
        return;
    if (manager->isThisTheMessageThread()) {
        juce::LookAndFeel::setDefaultLookAndFeel(lookAndFeel);
        return;
    }
    // The look-and-feel may be gone by the time the message thread gets to it.
    juce::MessageManager::callAsync(
        [target = juce::WeakReference<juce::LookAndFeel>(lookAndFeel), clear = !lookAndFeel] {
            // The reference is null both for a request to clear and for a look-and-feel deleted
            // meanwhile; clear, taken when posting, tells them apart.
            if (clear || target != nullptr)
                juce::LookAndFeel::setDefaultLookAndFeel(target.get());
        });
}

} // namespace

GuiSession::GuiSession(PluginLookAndFeel* lookAndFeel) {
    const ScopedLock guard = sessionLock().lock();
    // The framework starts first, because setDefaultLookAndFeel does nothing while there is no
    // message manager.
    if (sessionCount++ == 0)
        juce::initialiseJuce_GUI();
    if (lookAndFeel != nullptr) {
        defaultLookAndFeelSet = true;
        setDefaultLookAndFeel(lookAndFeel);
    }
}

GuiSession::~GuiSession() {
    release();
}

void GuiSession::release() {
    if (!active_)
        return;
    const ScopedLock guard = sessionLock().lock();
    active_ = false;
    if (--sessionCount == 0) {
        if (defaultLookAndFeelSet)
            setDefaultLookAndFeel(nullptr);
        // Reset so that a later round of shares clears the default only if one of them sets it.
        defaultLookAndFeelSet = false;
        juce::shutdownJuce_GUI();
    }
}

std::int32_t GuiSession::activeCount() {
    const ScopedLock guard = sessionLock().lock();
    return sessionCount;
}

void shutdownGuiWhenUnused() {
    const ScopedLock guard = sessionLock().lock();
    if (sessionCount == 0)
        juce::shutdownJuce_GUI();
}

BusyCursorScope::BusyCursorScope(bool showBusy) {
    if (showBusy)
        beginBusy();
}

BusyCursorScope::~BusyCursorScope() {
    // Runs before the base destructor, so the cursor is restored before that ends the share.
    endBusy();
}

void BusyCursorScope::beginBusy() {
    if (busy_)
        return;
    if (busyCursorCount == 0)
        juce::MouseCursor::showWaitCursor();
    ++busyCursorCount;
    busy_ = true;
}

void BusyCursorScope::endBusy() {
    if (!busy_)
        return;
    if (busyCursorCount > 0) {
        // With two busy scopes, the first to end takes the count from 2 to 1 and leaves the
        // cursor; the last one hides it.
        if (busyCursorCount == 1)
            juce::MouseCursor::hideWaitCursor();
        --busyCursorCount;
    }
    busy_ = false;
}

bool BusyCursorScope::isBusy() {
    return busyCursorCount > 0;
}

} // namespace me
