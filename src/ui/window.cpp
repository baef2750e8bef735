/*
 * Runs plug-in windows modally over a host window. A Window first claims its thread, and only with
 * the claim does it create a WindowFrame; runModal then hands the window to the frame as content,
 * and the frame disables the owner, runs the modal loop and enables the owner again. Close
 * requests from the title bar, the Escape key or hidden content go to the window's close handler,
 * and Window::close ends the loop. The frame is deleted on dismissal, so Window holds it through a
 * pointer that then becomes null.
 */
#include "ui/window.h"

#include "assets/window_icon.h"
#include "runtime/trace/thread_trace.h"
#include "runtime/trace/trace_scope.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/ui_values.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace me {
namespace {

std::atomic<int> focusCheckMs{ui::kFocusTimerMs};
std::atomic<int> traceTouchMs{ui::kTraceTouchTimerMs};

std::mutex windowThreadLock;
std::thread::id windowThread; // guarded by windowThreadLock
int windowsOnThread = 0;      // guarded by windowThreadLock

} // namespace

WindowTimings windowTimings() {
    return {focusCheckMs.load(), traceTouchMs.load()};
}

// A frame reads the timings once, just before its loop, so a change reaches only windows run
// later.
void setWindowTimings(WindowTimings timings) {
    focusCheckMs.store(timings.focusCheckMs);
    traceTouchMs.store(timings.traceTouchMs);
}

// The calling thread's right to run windows: granted when no other thread's windows are alive,
// and the thread then becomes the framework's message thread.
class Window::ThreadClaim {
public:
    ThreadClaim() {
        const std::lock_guard guard(windowThreadLock);
        const std::thread::id self = std::this_thread::get_id();
        // Nested windows on one thread just raise the count; once it falls to zero another thread
        // may take over, whatever windowThread still holds.
        if (windowsOnThread > 0 && windowThread != self)
            return;
        windowThread = self;
        ++windowsOnThread;
        granted_ = true;
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }
    ~ThreadClaim() {
        // A refused claim never raised the count, so it must not lower it.
        if (!granted_)
            return;
        const std::lock_guard guard(windowThreadLock);
        --windowsOnThread;
    }
    bool granted() const { return granted_; }

private:
    GuiSession session_; // the framework is up before the thread binds to it
    bool granted_ = false;
};

// claim_ is declared before session_ and so is initialised first, which the session_ initialiser
// relies on. The frame gets the address of closeHandler_, so a handler set later still reaches it.
Window::Window(std::int32_t kind, PluginLookAndFeel& lookAndFeel, const juce::String& title,
               juce::Component* focusTarget)
    : lookAndFeel_(lookAndFeel), kind_(kind), claim_(std::make_unique<ThreadClaim>()),
      session_(claim_->granted() ? &lookAndFeel : nullptr), title_(title) {
    if (!claim_->granted())
        return;
    setLookAndFeel(&lookAndFeel_);
    frame_ =
        new WindowFrame(title_, lookAndFeel_.schemeColour(0), focusTarget, this, &closeHandler_);
}

Window::~Window() {
    // A frame that never ran, or whose loop has not deleted it yet, must go while the
    // framework is up.
    delete frame_.getComponent();
    setLookAndFeel(nullptr);
}

void Window::setCloseHandler(std::function<void()> handler) {
    closeHandler_ = std::move(handler);
}

void Window::setFocusTarget(juce::Component* target) {
    if (frame_ != nullptr)
        frame_->setFocusTarget(target);
}

void Window::close(int result) {
    if (frame_ != nullptr)
        frame_->exitModalState(result);
}

WindowFrame* Window::frame() const {
    return frame_.getComponent();
}

int Window::runModal(OwnerInfo owner) {
    if (frame_ == nullptr)
        return closeResult_;
    TraceScope scope("WiSh");
    // The lowest byte comes first: 29253 is 0x7245, giving 0x45 'E', 0x72 'r' and then zeros that
    // end the string.
    const char kindText[5] = {char(kind_ & 0xff), char((kind_ >> 8) & 0xff),
                              char((kind_ >> 16) & 0xff), char((kind_ >> 24) & 0xff), 0};
    scope.addCString("Ty", kindText);
    // Stored before aboutToShow so that an override can read owner().
    owner_ = owner;
    aboutToShow();
    const int result = frame_->runModal(*this, owner);
    modalFinished(result);
    return result;
}

int Window::runModalOver(juce::Component& component) {
    return runModal(ownerInfoFor(component));
}

WindowFrame::WindowFrame(const juce::String& title, juce::Colour background,
                         juce::Component* focusTarget, juce::Component* window,
                         std::function<void()>* closeHandler)
    : DialogWindow(title, background, true, true, 1.0f), focusTarget_(focusTarget), window_(window),
      closeHandler_(closeHandler) {
    if (window_ != nullptr)
        setLookAndFeel(&window_->getLookAndFeel());
}

WindowFrame::~WindowFrame() {
    stopTimer(kFocusTimer);
    stopTimer(kTraceTimer);
    if (window_ != nullptr)
        window_->removeComponentListener(this);
    // The content was set as non-owned, so this only detaches it.
    clearContentComponent();
    setLookAndFeel(nullptr);
}

int WindowFrame::runModal(juce::Component& content, OwnerInfo owner) {
    setUsingNativeTitleBar(true);
    setAlwaysOnTop(false);
    // Resizes the frame to the content, so it has to precede the centring, which uses the frame's
    // size.
    setContentNonOwned(&content, true);
    centreAroundComponent(owner.centreOn, getWidth(), getHeight());
    setResizable(false, false);
    // Unattached: on X a native parent would embed the frame inside the host's window.
    addToDesktop(getDesktopWindowStyleFlags());
    OwnerWindows& windows = ownerWindows();
    windows.setEnabled(owner.nativeHandle, false);
    windows.setOwner(*this, owner.nativeHandle);
    setDropShadowEnabled(false);
    applyIcon();
    if (auto* peer = getPeer())
        peer->setAlwaysOnTop(false);
    if (window_ == nullptr)
        window_ = &content;
    window_->addComponentListener(this);
    // The last argument makes the framework delete the frame on dismissal.
    enterModalState(true, nullptr, true);
    const WindowTimings timings = windowTimings();
    if (focusTarget_ != nullptr)
        startTimer(kFocusTimer, timings.focusCheckMs);
    startTimer(kTraceTimer, timings.traceTouchMs);
    // The framework deletes this frame inside the loop: no member is used after it.
    const int result = runModalLoop();
    windows.setEnabled(owner.nativeHandle, true);
    windows.bringToForeground(owner.nativeHandle);
    return result;
}

void WindowFrame::applyIcon() {
    setIcon(windowIcon());
    if (auto* peer = getPeer())
        peer->setIcon(windowIcon());
}

// Nothing is closed here: the loop goes on unless the handler ends it, and with an empty handler
// the request has no effect.
void WindowFrame::requestClose() {
    if (closeHandler_ != nullptr && *closeHandler_)
        (*closeHandler_)();
}

void WindowFrame::closeButtonPressed() {
    requestClose();
}

void WindowFrame::userTriedToCloseWindow() {
    requestClose();
}

bool WindowFrame::escapeKeyPressed() {
    requestClose();
    return true;
}

int WindowFrame::getDesktopWindowStyleFlags() const {
    return DialogWindow::getDesktopWindowStyleFlags() &
           ~(juce::ComponentPeer::windowAppearsOnTaskbar |
             juce::ComponentPeer::windowHasDropShadow);
}

void WindowFrame::componentVisibilityChanged(juce::Component& component) {
    // Content that hides itself asks to close.
    if (&component == getContentComponent() && !component.isVisible())
        requestClose();
}

void WindowFrame::timerCallback(int timerId) {
    if (timerId == kTraceTimer) {
        touchThreadTraceBuffer();
        return;
    }
    // The focus timer repeats until the frame is on screen, then stops after one attempt; the
    // trace timer keeps running until the frame is destroyed.
    if (timerId == kFocusTimer && isShowing()) {
        stopTimer(kFocusTimer);
        if (focusTarget_ != nullptr)
            focusTarget_->grabKeyboardFocus();
    }
}

const juce::Image& windowIcon() {
    static const juce::Image icon =
        juce::ImageFileFormat::loadFrom(assets::kWindowIcon, sizeof(assets::kWindowIcon));
    return icon;
}

// The handle is null when the top-level component has no native window.
OwnerInfo ownerInfoFor(juce::Component& component) {
    juce::Component* top = component.getTopLevelComponent();
    return {top != nullptr ? top->getWindowHandle() : nullptr, &component};
}

void restoreOwnerWindow(void* nativeHandle) {
    OwnerWindows& windows = ownerWindows();
    windows.setEnabled(nativeHandle, true);
    windows.bringToForeground(nativeHandle);
}

} // namespace me
