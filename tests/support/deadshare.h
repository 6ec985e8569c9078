#pragma once
// A file system that stops answering, as a network share does when its server
// is gone, and a way to run a test where mounting one harms nobody.
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lumo::test {

// A FUSE file system mounted straight through /dev/fuse, with no library and no
// server: the kernel's opening handshake is answered, and then only what
// `answers` says, so every other look at the mount waits. Closing the device
// (breakConnection, the destructor) ends every wait with an error; the mount is
// then detached.
class DeadShare {
public:
    enum class Answers {
        Handshake, // nothing after it: the server went away at once
        Entering,  // what a chdir into the share asks: it becomes the working folder
        // The share holds the folder "lumo" with the file "Lumo2026.csv", and
        // answers until that folder has been listed once: then the server goes.
        OneListing,
        // Every question is taken and never answered, as by a share's server
        // whose network went away (sshfs): a call stuck on it cannot be ended,
        // even by SIGKILL, until the connection is broken.
        Holding,
        // The server is there but its disk is not: every question gets an I/O error.
        Failing,
    };
    explicit DeadShare(const QString& dir, Answers answers = Answers::Handshake);
    ~DeadShare();
    DeadShare(const DeadShare&) = delete;
    DeadShare& operator=(const DeadShare&) = delete;

    bool mounted() const { return mounted_ && error_.isEmpty(); }
    QString error() const { return error_; }
    QString path() const { return dir_; }
    // The kinds (FUSE opcodes) of the questions waiting for the share's answer,
    // that is of the calls stuck on it. All are answered with an I/O error once
    // taken: a request taken from the device and left unanswered could no longer
    // be given up even by a killed process, whose own open device would then keep
    // it waiting for ever.
    QList<uint32_t> takeRequests();
    // Holding: waits until the share holds `count` questions unanswered, each a
    // call stuck on it; false when it does not within `limitMs`.
    bool waitUntilHolding(int count, int limitMs);
    void breakConnection();

private:
    // Answers what the share answers until `done` or until it has nothing more
    // to say; false (error_ says why) when the kernel did not ask in time.
    bool serve(const std::function<bool()>& done, int limitMs);
    bool answer(const char* request, size_t size);
    void stopServing();

    QString dir_;
    Answers answers_;
    int fd_ = -1;
    bool mounted_ = false;
    bool initialised_ = false;
    bool entered_ = false;
    std::atomic<bool> listed_{false};
    std::atomic<bool> stop_{false};
    std::thread server_;
    QString error_;
    std::mutex heldMutex_;
    std::condition_variable heldChanged_;
    int held_ = 0;
};

// Set inside a run of RunInOwnMountNamespace; a test that mounts checks it.
// Empty when this process may not mount (not root, no /dev/fuse, or a mount
// namespace shared with anything else), else the reason it may not.
QString WhyNoPrivateMounts();
bool InsideMountNamespaceRun();

struct NamespaceRun {
    enum Outcome { Passed, Failed, Skipped, TimedOut } outcome = Failed;
    QString output;
    qint64 ms = 0;
};
// Runs one test of this program again, alone, in a mount namespace of its own
// whose mounts reach no other process and vanish with it; kills it after `limitMs`.
NamespaceRun RunInOwnMountNamespace(const QString& testName, int limitMs);

} // namespace lumo::test
