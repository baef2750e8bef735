/*
 * Exercises named locks, shared sections and events that threads and processes reach through files
 * in one per-user object folder. Most cases open the same name through two objects or through a
 * helper process, whose output line tells the test that the peer has reached a known state before
 * the next check. The objects live as long as somebody holds them, so scopes and the order of
 * release decide what a later open finds. The last cases cover the folder itself: which folders
 * and entries are refused, and which files a starting process removes.
 */
#include "env_override.h"
#include "helper_process.h"
#include "platform/object_file.h"
#include "platform/process.h"
#include "runtime/threads/kernel_objects.h"
#include "test_support.h"
#include "wait_until.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <thread>

namespace me {
namespace {

namespace fs = std::filesystem;

std::string helper() {
    return ME_OBJECT_HELPER;
}

// A name no other test uses, so parallel test processes and earlier cases never meet.
std::string uniqueName(const char* what) {
    static int counter = 0;
    // The process id separates parallel processes and the counter separates calls within one, as
    // in test-lock-4711-1 and then test-lock-4711-2.
    return std::string("test-") + what + "-" + std::to_string(platform::processId()) + "-" +
           std::to_string(++counter);
}

std::string hex8(std::uint32_t value) {
    // Eight digits and the terminator; smaller values are padded with zeros, so 0x3e8 becomes
    // 000003e8 and names keep a fixed length.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

TEST(KernelObjectName, PrefixLettersUserVersionProcess) {
    const std::string user = hex8(platform::userId());
    const std::string process = hex8(platform::processId());
    EXPECT_EQ(userNameSuffix(), user);
    EXPECT_EQ(kernelObjectName('A', 'D'), "MEAD" + user);
    // The version text stands before the process id, although the options name the process first.
    EXPECT_EQ(kernelObjectName('X', 'S', {.process = true, .version = true}),
              "MEXS" + user + "1A030000" + process);
    EXPECT_EQ(kernelObjectName('G', 'C', {.process = true}), "MEGC" + user + process);
    EXPECT_TRUE(platform::isValidObjectName(
        kernelObjectName('X', 'H', {.process = true, .version = true}) + "0"));
}

TEST(NamedLock, OneHolderAtATimeAndNotReentrant) {
    const std::string name = uniqueName("lock");
    NamedLock first, second;
    ASSERT_TRUE(first.create(name));
    ASSERT_TRUE(second.create(name));
    ScopedLock held = first.tryLock(0);
    ASSERT_TRUE(held.ownsLock());
    EXPECT_FALSE(second.tryLock(0).ownsLock());
    EXPECT_FALSE(first.tryLock(20).ownsLock()) << "the holder's second wait must time out";
    // The guards taken below are temporaries that release at the end of their own statement, so
    // each claim finds the lock free again.
    held.release();
    EXPECT_TRUE(second.tryLock(0).ownsLock());
    EXPECT_TRUE(first.tryLock(0).ownsLock());
}

TEST(NamedLock, WaitEndsWhenTheHolderReleases) {
    // The longest time-outs must wait like no limit, not overflow into an instant time-out.
    for (const long timeoutMs : {10000L, -1L, std::numeric_limits<long>::max()}) {
        const std::string name = uniqueName("lock");
        NamedLock first, second;
        ASSERT_TRUE(first.create(name) && second.create(name));
        ScopedLock held = first.tryLock(0);
        // The guard is released on another thread while this one is blocked in tryLock. The join
        // below must come before the end of the loop body, because the thread uses the guard by
        // reference.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            held.release();
        });
        EXPECT_TRUE(second.tryLock(timeoutMs).ownsLock()) << timeoutMs;
        releaser.join();
    }
}

TEST(NamedLock, UncreatedOrBadlyNamedLockGivesAnEmptyGuardAtOnce) {
    NamedLock never;
    // Even a wait without limit has to return at once when there is no lock to wait for; otherwise
    // this test would hang.
    EXPECT_FALSE(never.tryLock(-1).ownsLock());
    NamedLock bad;
    for (const char* name : {"", "a/b", "../x", ".hidden", "sp ace"})
        EXPECT_FALSE(bad.create(name)) << name;
    // A failed create leaves the object as if create had never been called.
    EXPECT_FALSE(bad.tryLock(-1).ownsLock());
}

TEST(NamedLock, LockOfAKilledProcessIsFreeAtOnce) {
    const std::string name = uniqueName("lock");
    test::HelperProcess holder({helper(), "lock", name});
    // Reading the line first makes sure that the helper holds the lock before this process tries
    // it.
    ASSERT_EQ(holder.readLine(), "held");
    NamedLock lock;
    ASSERT_TRUE(lock.create(name));
    EXPECT_FALSE(lock.tryLock(0).ownsLock());
    // SIGKILL cannot be caught, so no cleanup code runs in the helper and only the kernel can free
    // the lock. Waiting for its end makes sure that this has happened before the next claim.
    holder.kill(SIGKILL);
    holder.wait();
    EXPECT_TRUE(lock.tryLock(0).ownsLock());
}

TEST(NamedLock, OtherProcessSeesOurLockBusy) {
    const std::string name = uniqueName("lock");
    NamedLock lock;
    ASSERT_TRUE(lock.create(name));
    const ScopedLock held = lock.tryLock(0);
    ASSERT_TRUE(held.ownsLock());
    test::HelperProcess other({helper(), "lock", name});
    EXPECT_EQ(other.readLine(), "busy");
}

TEST(SharedSection, RefusesEmptyAndHugeSizes) {
    SharedSection section;
    EXPECT_FALSE(section.create(uniqueName("section"), 0));
    EXPECT_FALSE(section.create(uniqueName("section"), std::uint64_t{1} << 32));
    // Cut to 32 bits this size would be 16 and look valid, as the one above would be 0, so the
    // check has to use all 64 bits.
    EXPECT_FALSE(section.create(uniqueName("section"), (std::uint64_t{1} << 32) + 16));
    EXPECT_FALSE(section.isMapped());
    EXPECT_EQ(section.size(), 0u);
}

TEST(SharedSection, ExistingSectionKeepsItsSizeAndAccessIsChecked) {
    const std::string name = uniqueName("section");
    SharedSection small, large;
    ASSERT_TRUE(small.create(name, 100));
    // The second create asks for 1048576 bytes but joins the existing section and gets its 100.
    ASSERT_TRUE(large.create(name, 1 << 20));
    EXPECT_EQ(large.size(), 100u) << "the size stored is the size mapped";

    const char text[] = "shared";
    // Bytes 94 to 99 are the last six of the section, so this write just fits; the same text at 95
    // would end at 101 and is refused below.
    ASSERT_TRUE(small.write(94, text, 6));
    char seen[7] = {};
    ASSERT_TRUE(large.read(94, seen, 6));
    EXPECT_STREQ(seen, "shared");

    EXPECT_FALSE(large.write(95, text, 6));
    // An offset past the end is refused even when no byte is asked for.
    EXPECT_FALSE(large.read(101, seen, 0));
    EXPECT_TRUE(large.bytes(0, 101).empty());
    // Offset plus length wraps around to 1 here and in the next check, so a bounds test that
    // simply adds the two would accept both ranges.
    EXPECT_TRUE(large.bytes(~std::uint64_t{0}, 2).empty());
    EXPECT_TRUE(large.bytes(2, ~std::uint64_t{0}).empty());
    EXPECT_EQ(large.bytes(100, 0).size(), 0u);
}

TEST(SharedSection, EndsWithItsLastUserAndSwapsAndMoves) {
    const std::string name = uniqueName("section");
    {
        SharedSection a, b;
        ASSERT_TRUE(a.create(name, 64));
        ASSERT_TRUE(a.write(0, "x", 1));
        // The mapping moves to b, and a receives the empty state that b had.
        b.swap(a);
        EXPECT_FALSE(a.isMapped());
        ASSERT_TRUE(b.isMapped());
        EXPECT_EQ(b.size(), 64u);
        // The mapping now belongs to c alone, and the section ends with c at the close of this
        // block.
        SharedSection c(std::move(b));
        EXPECT_EQ(std::to_integer<char>(c.view()[0]), 'x');
    }
    // If the old section had survived, this create would find 64 bytes starting with 'x' instead
    // of 32 zeroed ones.
    SharedSection fresh;
    ASSERT_TRUE(fresh.create(name, 32));
    EXPECT_EQ(fresh.size(), 32u);
    EXPECT_EQ(std::to_integer<char>(fresh.view()[0]), '\0');
}

TEST(SharedSection, WriterAndReaderProcessesSeeTheSameBytes) {
    const std::string name = uniqueName("section");
    test::HelperProcess writer({helper(), "write", name, "64", "hello from the writer"});
    ASSERT_EQ(writer.readLine(), "size=64");

    // The reader asks for 4096 bytes but gets the writer's 64, and then reads the 21 characters of
    // the text.
    test::HelperProcess reader({helper(), "read", name, "4096", "21"});
    EXPECT_EQ(reader.readLine(), "size=64 text=hello from the writer");
    // 65 bytes are one more than the section has, though fewer than the 4096 that were asked for.
    test::HelperProcess overreader({helper(), "read", name, "4096", "65"});
    EXPECT_EQ(overreader.readLine(), "refused size=64");

    SharedSection ours;
    ASSERT_TRUE(ours.create(name, 64));
    char seen[6] = {};
    ASSERT_TRUE(ours.read(0, seen, 5));
    EXPECT_STREQ(seen, "hello");
}

TEST(SharedSection, OpenExistingNeverCreates) {
    const std::string name = uniqueName("section");
    SharedSection reader;
    EXPECT_FALSE(reader.openExisting(name));
    // A failed open must not leave a file behind, since a later create would take its size from
    // it.
    EXPECT_FALSE(fs::exists(platform::objectFolder() + "/" + name));
    SharedSection writer;
    ASSERT_TRUE(writer.create(name, 48));
    ASSERT_TRUE(reader.openExisting(name));
    EXPECT_EQ(reader.size(), 48u);
    ASSERT_TRUE(writer.write(0, "abc", 3));
    // The view opened before the write shows the new byte, because both objects map the same
    // memory.
    EXPECT_EQ(std::to_integer<char>(reader.view()[2]), 'c');
}

TEST(SharedSection, CreateNewReplacesAnUnusedLeftoverAndRefusesOneInUse) {
    const std::string name = uniqueName("section");
    const std::string path = platform::objectFolder() + "/" + name;
    // The stream is a temporary and closes at the end of the statement, so nobody holds the file
    // when createNew meets it.
    std::ofstream(path) << "left by a process that died";
    SharedSection fresh;
    // Unlike create, which joins what exists and keeps its size, createNew starts over with the
    // requested size and zeroed bytes.
    ASSERT_TRUE(fresh.createNew(name, 4096));
    EXPECT_EQ(fresh.size(), 4096u);
    EXPECT_EQ(std::to_integer<char>(fresh.view()[0]), '\0') << "the leftover's bytes are gone";

    SharedSection second;
    EXPECT_FALSE(second.createNew(name, 4096)) << "a section in use is never replaced";
    EXPECT_TRUE(fresh.isMapped());

    const std::string held = uniqueName("section");
    // The helper keeps its section mapped while it runs, so the use that createNew must notice
    // lies in another process.
    test::HelperProcess other({helper(), "write", held, "16", "peer"});
    ASSERT_EQ(other.readLine(), "size=16");
    EXPECT_FALSE(second.createNew(held, 64)) << "nor one that another process maps";
}

TEST(NamedEvent, ManualResetAcrossObjectsThreadsAndProcesses) {
    const std::string name = uniqueName("event");
    NamedEvent event;
    EXPECT_FALSE(event.wait(0)) << "an uncreated event is never signalled";
    ASSERT_TRUE(event.create(name));
    EXPECT_FALSE(event.wait(0));
    EXPECT_FALSE(event.wait(10));

    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        // The waiter opens the event through its own object, so the signal has to travel by name
        // and not through a shared C++ object.
        NamedEvent same;
        ASSERT_TRUE(same.create(name));
        EXPECT_TRUE(same.wait(-1));
        woken = true;
    });
    // The signal may arrive before the waiter starts to wait. Both orders work, because the event
    // stays signalled.
    test::HelperProcess signaller({helper(), "signal", name});
    ASSERT_EQ(signaller.readLine(), "signalled");
    // This wait has a limit, so a lost signal shows up here and not as a join that never ends.
    ASSERT_TRUE(test::waitUntil([&] { return woken.load(); })) << "the waiter missed the signal";
    waiter.join();
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0)) << "manual reset: it stays signalled";
}

TEST(NamedEvent, LongestTimeOutWaitsForTheSignal) {
    const std::string name = uniqueName("event");
    NamedEvent event, same;
    ASSERT_TRUE(event.create(name) && same.create(name));
    std::thread signaller([&] {
        // The pause gives the main thread time to enter its wait, so that the signal has to wake
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        same.signal();
    });
    EXPECT_TRUE(event.wait(std::numeric_limits<long>::max()));
    signaller.join();
}

TEST(NamedEvent, SectionTooSmallForTheEventWordIsRefused) {
    const std::string name = uniqueName("event");
    const std::string folder = platform::objectFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/" + name) << "x"; // one byte, left by a peer
    NamedEvent event;
    // The existing file fixes the size at one byte, as with any section, and that cannot hold the
    // event word.
    EXPECT_FALSE(event.create(name));
    EXPECT_FALSE(event.wait(0));
    // Signalling an event that was not created must have no effect; the check is that this call
    // returns normally.
    event.signal();
}

TEST(NamedEvent, KeptOpenEventOutlivesItsObject) {
    const std::string kept = uniqueName("event");
    const std::string closed = uniqueName("event");
    {
        NamedEvent a, b;
        // The flag keeps the event open after its object is gone, so its signalled state is still
        // there for the next create of that name.
        ASSERT_TRUE(a.create(kept, true));
        ASSERT_TRUE(b.create(closed, false));
        a.signal();
        b.signal();
    }
    NamedEvent a, b;
    ASSERT_TRUE(a.create(kept));
    ASSERT_TRUE(b.create(closed));
    EXPECT_TRUE(a.wait(0));
    // The closed event was signalled too, but its state went with its last object and the name now
    // stands for a new, unsignalled event.
    EXPECT_FALSE(b.wait(0)) << "a closed event ends with its last user";
}

TEST(ObjectFolder, UnsafeFoldersAndPlantedFilesAreRefused) {
    const test::TempDir dir;
    const fs::path open = dir.path() / "open";
    // The chmod sets the mode exactly, whatever the umask is. 0755 lets other users look into the
    // folder, which is enough to refuse it.
    fs::create_directory(open);
    ::chmod(open.c_str(), 0755);
    const fs::path linked = dir.path() / "linked";
    fs::create_symlink(dir.path(), linked);
    for (const fs::path& folder : {open, linked}) {
        // One process sees several folders in this test, so the setting has to be read again for
        // each call and not kept from the first.
        const test::EnvOverride setting("ME_OBJECT_DIR", folder.c_str());
        EXPECT_EQ(platform::objectFolder(), "") << folder;
        NamedLock lock;
        EXPECT_FALSE(lock.create("planted")) << folder;
    }

    const fs::path safe = dir.path() / "safe";
    const test::EnvOverride setting("ME_OBJECT_DIR", safe.c_str());
    // The folder does not exist yet; asking for it creates it with access for the owner alone.
    ASSERT_EQ(platform::objectFolder(), safe.string());
    EXPECT_EQ(fs::status(safe).permissions(), fs::perms::owner_all);
    // The link points to a file that does not exist. Following it would create that file outside
    // the folder, which the last check of this test rules out.
    fs::create_symlink(dir.path() / "elsewhere", safe / "link");
    fs::create_directory(safe / "folder");
    for (const char* name : {"link", "folder"}) {
        NamedLock lock;
        EXPECT_FALSE(lock.create(name)) << name;
        SharedSection section;
        EXPECT_FALSE(section.create(name, 16)) << name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
}

TEST(ObjectFolder, NewProcessRemovesOnlyUnusedFiles) {
    const std::string leftover = uniqueName("leftover");
    const std::string inUse = uniqueName("section");
    const std::string folder = platform::objectFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder + "/" + leftover) << "left by a process that died";
    SharedSection section;
    ASSERT_TRUE(section.create(inUse, 16));

    // The new process sweeps the folder before it reports "held", so the results can be checked
    // right after that line.
    test::HelperProcess other({helper(), "lock", uniqueName("lock")});
    ASSERT_EQ(other.readLine(), "held");
    EXPECT_FALSE(fs::exists(folder + "/" + leftover));
    // This process still has the section mapped, and that use protects its file from the sweep.
    EXPECT_TRUE(fs::exists(folder + "/" + inUse));
    EXPECT_EQ(fs::status(folder + "/" + inUse).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

} // namespace
} // namespace me
