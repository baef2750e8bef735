#include "runtime/threads/kernel_objects.h"

#include "platform/process.h"
#include "registration/release_versions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace me {
namespace {

constexpr std::string_view kNamePrefix = "ME";
// The section of a named lock's wake-up word is the lock's name with this suffix.
constexpr char kWakeSuffix[] = "-w";
// How long a waiter sleeps at most between looks, for a holder that died without a wake-up.
constexpr long kDeadHolderPollMs = 10;

std::string hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

using Clock = std::chrono::steady_clock;

// When a wait of timeoutMs ends; none for a negative time-out or one beyond what the clock can
// count, which is no limit in practice and must not overflow into an instant time-out.
std::optional<Clock::time_point> deadlineAfter(long timeoutMs) {
    if (timeoutMs < 0)
        return std::nullopt;
    const Clock::time_point now = Clock::now();
    const auto wanted = std::chrono::milliseconds(timeoutMs);
    if (wanted >=
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now))
        return std::nullopt;
    return now + wanted;
}

// Polls until done() holds or the time-out passes; the pause grows from 1 ms to 10 ms.
template <typename Done>
bool pollUntil(long timeoutMs, Done done) {
    const std::optional<Clock::time_point> deadline = deadlineAfter(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (done())
            return true;
        if (deadline && Clock::now() >= *deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(10));
    }
}

// Set once the kept events are let go, at unload or exit; plain data, so it stays readable for
// the destructors that run after.
std::atomic<bool> gKeptSectionsGone{false};

// Kept-open events, kept until the plug-in is unloaded (or the process ends): they go with the
// library's other statics, so an unload leaves nothing behind. An event closed after that is
// let go at once.
struct KeptSections {
    ~KeptSections() { gKeptSectionsGone = true; }
    std::mutex mutex;
    std::vector<std::unique_ptr<SharedSection>> sections;
};

KeptSections& keptSections() {
    static KeptSections kept;
    return kept;
}

} // namespace

std::string userNameSuffix() {
    static const std::string suffix = hex8(platform::userId());
    return suffix;
}

std::string kernelObjectName(char first, char second, ObjectNameScope scope) {
    static const std::string version = kCurrentVersion.toHexText();
    std::string name(kNamePrefix);
    name += first;
    name += second;
    name += userNameSuffix();
    if (scope.version)
        name += version;
    if (scope.process)
        name += hex8(platform::processId());
    return name;
}

NamedLock::~NamedLock() {
    file_.close();
}

bool NamedLock::create(std::string_view name) {
    name_ = name;
    if (!file_.open(name))
        return false;
    // Without the word, waiters fall back to looking every 10 ms.
    auto wake = std::make_unique<SharedSection>();
    if (wake->create(name_ + kWakeSuffix, 2 * sizeof(std::uint32_t)) &&
        wake->size() >= 2 * sizeof(std::uint32_t))
        wake_ = std::move(wake);
    else
        wake_.reset();
    return true;
}

std::uint32_t* NamedLock::wakeWord() const {
    return wake_ ? reinterpret_cast<std::uint32_t*>(wake_->view()) : nullptr;
}

ScopedLock NamedLock::tryLock(long timeoutMs) {
    const std::optional<Clock::time_point> deadline = deadlineAfter(timeoutMs);
    {
        std::unique_lock gate(gateMutex_);
        const auto free = [&] { return !gateHeld_; };
        if (!deadline)
            gateFree_.wait(gate, free);
        else if (!gateFree_.wait_until(gate, *deadline, free))
            return {};
        gateHeld_ = true;
    }
    // The file is touched only through the gate: the holder of the gate may be opening it again
    // by name, after a sweep removed it while nobody held it.
    if (file_.isOpen() && claimFile(deadline))
        return ScopedLock(this);
    openGate();
    return {};
}

bool NamedLock::claimFile(const std::optional<Clock::time_point>& deadline) {
    // The wake section holds a release count and the number of waiters, so a release with
    // nobody waiting costs no wake-up call. A peer that spoils either only slows waiters down
    // to the 10 ms look.
    std::uint32_t* word = wakeWord();
    bool waiting = false;
    const auto stopWaiting = [&] {
        if (waiting)
            std::atomic_ref<std::uint32_t>(word[1]).fetch_sub(1);
    };
    for (;;) {
        // Read before the claim: a release between the two changes the word, so the wait
        // below returns at once instead of sleeping through it.
        const std::uint32_t seen = word ? std::atomic_ref<std::uint32_t>(word[0]).load() : 0;
        const platform::ClaimResult result = file_.claim(name_, platform::ObjectLock::kExclusive);
        if (result != platform::ClaimResult::kBusy) {
            stopWaiting();
            return result == platform::ClaimResult::kClaimed;
        }
        long stepMs = kDeadHolderPollMs;
        if (deadline) {
            const Clock::time_point now = Clock::now();
            if (now >= *deadline) {
                stopWaiting();
                return false;
            }
            stepMs = std::min<long>(
                stepMs, static_cast<long>(
                            std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count()));
        }
        if (!word) {
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        } else if (!waiting) {
            // Counted before the next claim, so a release after it sees a waiter to wake.
            std::atomic_ref<std::uint32_t>(word[1]).fetch_add(1);
            waiting = true;
        } else {
            platform::waitOnSharedWord(word, seen, stepMs);
        }
    }
}

void NamedLock::openGate() {
    {
        const std::lock_guard gate(gateMutex_);
        gateHeld_ = false;
    }
    gateFree_.notify_one();
}

void NamedLock::unlock() {
    file_.unlock();
    if (std::uint32_t* word = wakeWord()) {
        std::atomic_ref<std::uint32_t>(word[0]).fetch_add(1);
        if (std::atomic_ref<std::uint32_t>(word[1]).load() != 0)
            platform::wakeSharedWord(word);
    }
    openGate();
}

SharedSection& SharedSection::operator=(SharedSection&& other) noexcept {
    if (this != &other) {
        unmap();
        swap(other);
    }
    return *this;
}

bool SharedSection::create(std::string_view name, std::uint64_t size) {
    return map(name, size, platform::OpenMode::kOpenOrCreate);
}

bool SharedSection::openExisting(std::string_view name) {
    return map(name, 0, platform::OpenMode::kExistingOnly);
}

bool SharedSection::createNew(std::string_view name, std::uint64_t size) {
    return map(name, size, platform::OpenMode::kCreateNew);
}

bool SharedSection::map(std::string_view name, std::uint64_t size, platform::OpenMode mode) {
    unmap();
    if (mode != platform::OpenMode::kExistingOnly && (size == 0 || size > kMaxSize))
        return false;
    // A shared claim is refused only while a remover holds the file for a moment.
    platform::ClaimResult claim = platform::ClaimResult::kBusy;
    pollUntil(1000, [&] {
        claim = file_.claim(name, platform::ObjectLock::kShared, mode);
        return claim != platform::ClaimResult::kBusy;
    });
    if (claim != platform::ClaimResult::kClaimed) {
        file_.close();
        return false;
    }
    struct stat st {};
    if (::fstat(file_.fd(), &st) != 0) {
        file_.close();
        return false;
    }
    // A new section is sized by its creator; an existing one is taken as it is. Growing only
    // (never truncating) keeps two creators racing on a new section from shrinking each other.
    if (st.st_size == 0 && mode != platform::OpenMode::kExistingOnly &&
        (::posix_fallocate(file_.fd(), 0, static_cast<off_t>(size)) != 0 ||
         ::fstat(file_.fd(), &st) != 0)) {
        file_.close();
        return false;
    }
    const auto mapped = static_cast<std::uint64_t>(st.st_size);
    if (st.st_size <= 0 || mapped > kMaxSize) {
        file_.close();
        return false;
    }
    void* view = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, file_.fd(), 0);
    if (view == MAP_FAILED) {
        file_.close();
        return false;
    }
    view_ = static_cast<std::byte*>(view);
    size_ = mapped;
    return true;
}

void SharedSection::unmap() {
    if (view_)
        ::munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    file_.close();
}

void SharedSection::swap(SharedSection& other) noexcept {
    std::swap(view_, other.view_);
    std::swap(size_, other.size_);
    std::swap(file_, other.file_);
}

bool SharedSection::contains(std::uint64_t offset, std::uint64_t length) const {
    return view_ && offset <= size_ && length <= size_ - offset;
}

std::span<std::byte> SharedSection::bytes(std::uint64_t offset, std::uint64_t length) const {
    if (!contains(offset, length))
        return {};
    return {view_ + offset, static_cast<std::size_t>(length)};
}

bool SharedSection::read(std::uint64_t offset, void* out, std::uint64_t length) const {
    if (!contains(offset, length))
        return false;
    if (length)
        std::memcpy(out, view_ + offset, static_cast<std::size_t>(length));
    return true;
}

bool SharedSection::write(std::uint64_t offset, const void* data, std::uint64_t length) {
    if (!contains(offset, length))
        return false;
    if (length)
        std::memcpy(view_ + offset, data, static_cast<std::size_t>(length));
    return true;
}

bool NamedEvent::create(std::string_view name, bool keepOpen) {
    close();
    keepOpen_ = keepOpen;
    // An existing section is taken at the size a peer gave it; one too small for the word
    // would be read past its end.
    if (!section_.create(name, sizeof(std::uint32_t)))
        return false;
    if (section_.size() < sizeof(std::uint32_t)) {
        section_.unmap();
        return false;
    }
    return true;
}

void NamedEvent::signal() {
    if (!section_.isMapped())
        return;
    auto* word = reinterpret_cast<std::uint32_t*>(section_.view());
    std::atomic_ref<std::uint32_t>(*word).store(1, std::memory_order_release);
    platform::wakeSharedWord(word);
}

bool NamedEvent::wait(long timeoutMs) const {
    if (!section_.isMapped())
        return false;
    auto* word = reinterpret_cast<std::uint32_t*>(section_.view());
    const std::atomic_ref<std::uint32_t> state(*word);
    const std::optional<Clock::time_point> deadline = deadlineAfter(timeoutMs);
    for (;;) {
        if (state.load(std::memory_order_acquire) != 0)
            return true;
        long left = -1;
        if (deadline) {
            const auto now = Clock::now();
            if (now >= *deadline)
                return false;
            left = static_cast<long>(
                std::chrono::ceil<std::chrono::milliseconds>(*deadline - now).count());
        }
        platform::waitOnSharedWord(word, 0, left);
    }
}

void NamedEvent::close() {
    if (!section_.isMapped())
        return;
    if (keepOpen_ && !gKeptSectionsGone) {
        KeptSections& kept = keptSections();
        const std::lock_guard lock(kept.mutex);
        kept.sections.push_back(std::make_unique<SharedSection>(std::move(section_)));
    } else {
        section_.unmap();
    }
}

} // namespace me
