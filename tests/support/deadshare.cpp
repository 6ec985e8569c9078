/*
 * Mounts a FUSE file system on a folder and answers the kernel's requests from /dev/fuse itself,
 * so tests can meet a share that lists a tiny tree, fails every request, holds every request
 * unanswered, or only lets this process step into it. The constructor checks that mounts stay
 * private, mounts, answers the kernel's handshake, and then serves according to `answers_`, on
 * this thread or on `server_`. `stop_`, `listed_`, `initialised_` and the held count are shared
 * between that thread and the test's calls. `takeRequests` and the destructor both stop the server
 * first, so only one thread reads the device at a time. `RunInOwnMountNamespace` reruns one test
 * in a child with a namespace of its own, where these mounts are allowed.
 */
#include "tests/support/deadshare.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::test {

namespace {

// Set only in the child run, to the parent's namespace link; its presence marks the run as the
// child.
constexpr const char* kParentNamespace = "LUMO_PARENT_MOUNT_NAMESPACE";
// Exit code of a child whose namespace could not be made; the parent reads it as Skipped.
constexpr int kNoNamespace = 77;

// Two processes in the same mount namespace get the same link text.
QString MountNamespace() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/mnt"));
}

// Whether the root mount passes mounts on to (or takes them from) another namespace.
bool RootMountShared() {
    // Unreadable mountinfo counts as shared, so the test is refused rather than let its mount
    // leak.
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return true;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Field 4 is the mount point; the optional fields run from index 6 up to the "-"
        // separator.
        if (fields.size() < 7 || fields[4] != "/") continue;
        for (qsizetype i = 6; i < fields.size() && fields[i] != "-"; ++i)
            if (fields[i].startsWith("shared:") || fields[i].startsWith("master:")) return true;
    }
    return false;
}

// The device hands out one whole request per read, into a buffer at least this big.
constexpr size_t kReadBuffer = 1 << 20 | 4096;

// Header plus body in a single write. `len` counts both, so an empty error reply is just the
// 16-byte header. The result is true only if the whole message was written.
bool reply(int fd, uint64_t unique, int error, const void* body = nullptr, size_t size = 0) {
    std::vector<char> out(sizeof(fuse_out_header) + size);
    fuse_out_header h{};
    h.len = uint32_t(out.size());
    h.error = error;
    h.unique = unique;
    std::memcpy(out.data(), &h, sizeof h);
    if (size) std::memcpy(out.data() + sizeof h, body, size);
    return ::write(fd, out.data(), out.size()) == ssize_t(out.size());
}

// The little tree of a share that answers one listing: the root, the folder
// "lumo" in it and the data file in that.
enum Node : uint64_t { kRoot = FUSE_ROOT_ID, kFolder = 2, kFile = 3 };

// The file is one byte long, mode 0644, with one link; both folders are 0755 with two links.
fuse_attr attrOf(uint64_t node) {
    fuse_attr a{};
    a.ino = node;
    a.mode = node == kFile ? S_IFREG | 0644 : S_IFDIR | 0755;
    a.nlink = node == kFile ? 1 : 2;
    a.size = node == kFile ? 1 : 0;
    a.blksize = 4096;
    return a;
}

} // namespace

// Any failure leaves its reason in `error_` and returns early; the members set so far tell the
// destructor what to undo.
DeadShare::DeadShare(const QString& dir, Answers answers) : dir_(QDir::cleanPath(dir)), answers_(answers) {
    if (const QString why = WhyNoPrivateMounts(); !why.isEmpty()) {
        error_ = why;
        return;
    }
    QDir().mkpath(dir_);
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = QStringLiteral("/dev/fuse: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    // `fd` names this device connection to the kernel; rootmode 40000 (octal) makes the root a
    // folder, and the user and group ids make root its owner.
    const QByteArray options = "fd=" + QByteArray::number(fd_) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("lumo-dead", QFile::encodeName(dir_).constData(), "fuse.lumodead", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        error_ = QStringLiteral("mount: ") + QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return;
    }
    mounted_ = true;
    // The kernel queued its handshake while mounting: answered, the share is up.
    if (!serve([this] { return initialised_; }, 5000)) return;
    // chdir blocks until the kernel's lookups are answered, so it runs on its own thread while
    // this one serves them. `entered_` tells the destructor to step back out.
    if (answers_ == Answers::Entering) {
        std::atomic<bool> done{false};
        int rc = -1;
        std::thread cd([&] {
            rc = ::chdir(QFile::encodeName(dir_).constData());
            done = true;
        });
        serve([&] { return done.load(); }, 5000);
        cd.join();
        if (rc != 0) error_ = QStringLiteral("chdir into the share failed");
        entered_ = rc == 0;
    } else if (answers_ == Answers::OneListing || answers_ == Answers::Failing) {
        // This thread ends once the folder's listing is released or `stopServing` is called.
        server_ = std::thread([this] { serve([this] { return listed_ || stop_; }, -1); });
    } else if (answers_ == Answers::Holding) {
        // Holding has no end of its own; only `stop_` ends it.
        server_ = std::thread([this] { serve([this] { return stop_.load(); }, -1); });
    }
}

// Serves until `done` returns true; a negative `limitMs` waits forever. Reads shorter than a
// request header are dropped.
bool DeadShare::serve(const std::function<bool()>& done, int limitMs) {
    std::vector<char> buf(kReadBuffer);
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (limitMs >= 0 && waited.elapsed() > limitMs) {
            error_ = QStringLiteral("the kernel did not ask what was expected");
            return false;
        }
        // Never blocked in a read: a reader holds the device open, and the
        // connection could then not be broken by closing it.
        pollfd p{fd_, POLLIN, 0};
        // The 20 ms poll means `done` and `stop_` are looked at least that often.
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n >= ssize_t(sizeof(fuse_in_header))) answer(buf.data(), size_t(n));
    }
    return true;
}

// A lookup's name is NUL-terminated; `qstrnlen` bounds it by the bytes actually read.
bool DeadShare::answer(const char* request, size_t size) {
    fuse_in_header in;
    std::memcpy(&in, request, sizeof in);
    const char* arg = request + sizeof in;
    const QByteArray name = in.opcode == FUSE_LOOKUP ? QByteArray(arg, int(qstrnlen(arg, size - sizeof in)))
                                                     : QByteArray();
    const bool tree = answers_ == Answers::OneListing;
    // After the handshake every request is counted and left unanswered, and `waitUntilHolding` is
    // woken for each one.
    if (answers_ == Answers::Holding && initialised_) {
        // Forgetting a name waits for nobody; a killed caller's plea to give up
        // its request is ignored, as a server that is cut off ignores it.
        if (in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET || in.opcode == FUSE_INTERRUPT)
            return true;
        std::lock_guard lock(heldMutex_);
        ++held_;
        heldChanged_.notify_all();
        return true;
    }
    // Only the handshake is answered; every other request gets EIO.
    if (answers_ == Answers::Failing && in.opcode != FUSE_INIT) {
        // A name the kernel forgets waits for no answer.
        if (in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET) return true;
        return reply(fd_, in.unique, -EIO);
    }
    switch (in.opcode) {
    case FUSE_INIT: {
        fuse_init_in ask;
        std::memcpy(&ask, arg, sizeof ask);
        fuse_init_out init{};
        init.major = FUSE_KERNEL_VERSION;
        init.minor = FUSE_KERNEL_MINOR_VERSION;
        // The kernel's own readahead is echoed back; writes are capped at 4096 bytes.
        init.max_readahead = ask.max_readahead;
        init.max_write = 4096;
        init.max_background = 4;
        init.congestion_threshold = 4;
        init.time_gran = 1;
        initialised_ = true;
        return reply(fd_, in.unique, 0, &init, sizeof init);
    }
    case FUSE_GETATTR: {
        // Outside the tree mode only the root's attributes are given; any other node falls through
        // to ENOSYS.
        if (in.nodeid != kRoot && !tree) break;
        // Good for no time at all: the next look asks again.
        fuse_attr_out out{};
        out.attr = attrOf(in.nodeid);
        return reply(fd_, in.unique, 0, &out, sizeof out);
    }
    case FUSE_LOOKUP: {
        if (!tree) break;
        uint64_t node = 0;
        // Only root/"lumo" and lumo/"Lumo2026.csv" exist; any other name gets ENOENT.
        if (in.nodeid == kRoot && name == "lumo") node = kFolder;
        if (in.nodeid == kFolder && name == "Lumo2026.csv") node = kFile;
        if (!node) return reply(fd_, in.unique, -ENOENT);
        fuse_entry_out out{};
        out.nodeid = node;
        out.attr = attrOf(node);
        return reply(fd_, in.unique, 0, &out, sizeof out);
    }
    case FUSE_OPENDIR: {
        if (!tree) break;
        fuse_open_out out{};
        // The handle is the folder's node, so READDIR tells root from folder by `rd.fh`.
        out.fh = in.nodeid;
        return reply(fd_, in.unique, 0, &out, sizeof out);
    }
    case FUSE_READDIR: {
        if (!tree) break;
        fuse_read_in rd;
        std::memcpy(&rd, arg, sizeof rd);
        std::vector<char> entries;
        // The single entry carries offset 1, so the kernel's next read, at offset 1, gets an empty
        // body and the listing ends. For "lumo", 24 bytes of dirent plus 4 bytes of name align up
        // to 32.
        if (rd.offset == 0) {
            const bool root = rd.fh == kRoot;
            const QByteArray entryName = root ? "lumo" : "Lumo2026.csv";
            std::vector<char> e(FUSE_DIRENT_ALIGN(FUSE_NAME_OFFSET + size_t(entryName.size())));
            fuse_dirent d{};
            d.ino = root ? kFolder : kFile;
            d.off = 1;
            d.namelen = uint32_t(entryName.size());
            d.type = root ? DT_DIR : DT_REG;
            std::memcpy(e.data(), &d, FUSE_NAME_OFFSET);
            std::memcpy(e.data() + FUSE_NAME_OFFSET, entryName.constData(), size_t(entryName.size()));
            entries = e;
        }
        return reply(fd_, in.unique, 0, entries.data(), entries.size());
    }
    case FUSE_RELEASEDIR:
        if (!tree) break;
        if (in.nodeid == kFolder) listed_ = true; // the server goes now
        return reply(fd_, in.unique, 0);
    default:
        break;
    }
    // Not kept by this share: the kernel takes ACCESS, STATX and the like as
    // allowed or falls back to what it has.
    return reply(fd_, in.unique, -ENOSYS);
}

// `serve` sees `stop_` within one poll, so the join waits at most about 20 ms plus any request in
// hand.
void DeadShare::stopServing() {
    stop_ = true;
    if (server_.joinable()) server_.join();
}

// The server is stopped before the device is closed, and the process leaves the share before the
// lazy unmount, which detaches the mount even while it is busy.
DeadShare::~DeadShare() {
    stopServing();
    if (entered_) (void)::chdir("/");
    breakConnection();
    if (mounted_) ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
}

// Returns the opcodes of the requests queued on the device, in order, leaving out forgets, and
// then fails each one with EIO.
QList<uint32_t> DeadShare::takeRequests() {
    stopServing();
    QList<uint32_t> kinds;
    if (fd_ < 0) return kinds;
    // Non-blocking, so the loop ends at an empty queue, when the read fails; the old flags are put
    // back afterwards.
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    std::vector<char> buf(kReadBuffer);
    QList<uint64_t> taken;
    for (;;) {
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < ssize_t(sizeof(fuse_in_header))) break;
        fuse_in_header in;
        std::memcpy(&in, buf.data(), sizeof in);
        // The kernel forgetting a name waits for nobody, and gets no answer.
        if (in.opcode == FUSE_FORGET || in.opcode == FUSE_BATCH_FORGET) continue;
        kinds << in.opcode;
        taken << in.unique;
    }
    ::fcntl(fd_, F_SETFL, flags);
    // Answered once all are taken: what the askers try next is not counted.
    for (uint64_t unique : taken) reply(fd_, unique, -EIO);
    return kinds;
}

// False if fewer than `count` requests are held after `limitMs`.
bool DeadShare::waitUntilHolding(int count, int limitMs) {
    std::unique_lock lock(heldMutex_);
    return heldChanged_.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return held_ >= count; });
}

// Calling it twice is harmless: the second call finds `fd_` at -1.
void DeadShare::breakConnection() {
    stopServing();
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

// An empty string means the share may be mounted here; otherwise it gives the first reason found.
QString WhyNoPrivateMounts() {
    if (::geteuid() != 0) return QStringLiteral("mounting needs root");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return QStringLiteral("no /dev/fuse");
    const QByteArray parent = qgetenv(kParentNamespace);
    if (parent.isEmpty()) return QStringLiteral("runs only in a mount namespace of its own");
    // The same namespace as the parent means unshare did not take effect; a still-shared root
    // mount would pass the test's mounts on to others.
    if (QString::fromLocal8Bit(parent) == MountNamespace() || RootMountShared())
        return QStringLiteral("this machine gives the test no mount namespace of its own");
    return QString();
}

bool InsideMountNamespaceRun() { return qEnvironmentVariableIsSet(kParentNamespace); }

// Reruns this test binary, filtered to `testName`, with the parent's namespace in its environment
// and stdout and stderr merged into `output`.
NamespaceRun RunInOwnMountNamespace(const QString& testName, int limitMs) {
    NamespaceRun run;
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({QStringLiteral("--gtest_filter=") + testName});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kParentNamespace), MountNamespace());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // Between fork and exec the child is one thread, as unshare needs; its mounts
    // then reach no other namespace and end with it.
    p.setChildProcessModifier([] {
        // MS_REC | MS_PRIVATE on "/" stops mounts propagating in either direction.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoNamespace);
    });
    QElapsedTimer t;
    t.start();
    p.start();
    const bool ended = p.waitForFinished(limitMs);
    run.ms = t.elapsed();
    // A run that outlives `limitMs` is killed and given 5 s to end; its output is still collected.
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
        run.outcome = NamespaceRun::TimedOut;
    }
    run.output = QString::fromLocal8Bit(p.readAll());
    if (!ended) return run;
    // Any other ending, such as a failure or a crash, keeps the outcome `run` started with.
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == kNoNamespace) {
        run.outcome = NamespaceRun::Skipped;
        run.output = QStringLiteral("this machine gives the test no mount namespace of its own");
    } else if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               run.output.contains(QStringLiteral("[  SKIPPED ] 1 test"))) {
        run.outcome = NamespaceRun::Skipped;
    } else if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) {
        run.outcome = NamespaceRun::Passed;
    }
    return run;
}

} // namespace lumo::test
