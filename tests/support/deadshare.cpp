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

#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo::test {

namespace {

constexpr const char* kParentNamespace = "LUMO_PARENT_MOUNT_NAMESPACE";
constexpr int kNoNamespace = 77;

QString MountNamespace() {
    return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/mnt"));
}

// Whether the root mount passes mounts on to (or takes them from) another namespace.
bool RootMountShared() {
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return true;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 7 || fields[4] != "/") continue;
        for (qsizetype i = 6; i < fields.size() && fields[i] != "-"; ++i)
            if (fields[i].startsWith("shared:") || fields[i].startsWith("master:")) return true;
    }
    return false;
}

// The device hands out one whole request per read, into a buffer at least this big.
constexpr size_t kReadBuffer = 1 << 20 | 4096;

template <class Body> bool reply(int fd, uint64_t unique, int error, const Body* body) {
    struct {
        fuse_out_header h;
        Body b;
    } out{};
    out.h.unique = unique;
    out.h.error = error;
    size_t len = sizeof(fuse_out_header);
    if (body) {
        out.b = *body;
        len = sizeof out;
    }
    out.h.len = uint32_t(len);
    return ::write(fd, &out, len) == ssize_t(len);
}

} // namespace

DeadShare::DeadShare(const QString& dir, bool enter) : dir_(QDir::cleanPath(dir)) {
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
    bool initialised = false;
    if (!answerUntil([&] { return initialised; }, &initialised)) return;
    if (enter) {
        std::atomic<bool> done{false};
        int rc = -1;
        std::thread cd([&] {
            rc = ::chdir(QFile::encodeName(dir_).constData());
            done = true;
        });
        answerUntil([&] { return done.load(); }, nullptr);
        cd.join();
        if (rc != 0) error_ = QStringLiteral("chdir into the share failed");
        entered_ = rc == 0;
    }
}

bool DeadShare::answerUntil(const std::function<bool()>& done, bool* initialised) {
    std::vector<char> buf(kReadBuffer);
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > 5000) {
            error_ = QStringLiteral("the kernel did not ask what was expected");
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n < ssize_t(sizeof(fuse_in_header))) continue;
        fuse_in_header in;
        std::memcpy(&in, buf.data(), sizeof in);
        if (in.opcode == FUSE_INIT) {
            fuse_init_in ask;
            std::memcpy(&ask, buf.data() + sizeof in, sizeof ask);
            fuse_init_out init{};
            init.major = FUSE_KERNEL_VERSION;
            init.minor = FUSE_KERNEL_MINOR_VERSION;
            init.max_readahead = ask.max_readahead;
            init.max_write = 4096;
            init.max_background = 1;
            init.congestion_threshold = 1;
            init.time_gran = 1;
            reply(fd_, in.unique, 0, &init);
            if (initialised) *initialised = true;
        } else if (in.opcode == FUSE_GETATTR && in.nodeid == FUSE_ROOT_ID) {
            // Good for no time at all: the next look asks again, and gets no answer.
            fuse_attr_out attr{};
            attr.attr.ino = FUSE_ROOT_ID;
            attr.attr.mode = S_IFDIR | 0755;
            attr.attr.nlink = 2;
            reply(fd_, in.unique, 0, &attr);
        } else {
            // Not kept by this share: the kernel takes every other question as allowed.
            reply<int>(fd_, in.unique, -ENOSYS, nullptr);
        }
    }
    return true;
}

DeadShare::~DeadShare() {
    if (entered_) (void)::chdir("/");
    breakConnection();
    if (mounted_) ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
}

QList<uint32_t> DeadShare::takeRequests() {
    QList<uint32_t> kinds;
    if (fd_ < 0) return kinds;
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    std::vector<char> buf(kReadBuffer);
    for (;;) {
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < ssize_t(sizeof(fuse_in_header))) break;
        fuse_in_header in;
        std::memcpy(&in, buf.data(), sizeof in);
        kinds << in.opcode;
        reply<int>(fd_, in.unique, -EIO, nullptr);
    }
    ::fcntl(fd_, F_SETFL, flags);
    return kinds;
}

void DeadShare::breakConnection() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
}

QString WhyNoPrivateMounts() {
    if (::geteuid() != 0) return QStringLiteral("mounting needs root");
    if (::access("/dev/fuse", R_OK | W_OK) != 0) return QStringLiteral("no /dev/fuse");
    const QByteArray parent = qgetenv(kParentNamespace);
    if (parent.isEmpty()) return QStringLiteral("runs only in a mount namespace of its own");
    if (QString::fromLocal8Bit(parent) == MountNamespace() || RootMountShared())
        return QStringLiteral("this machine gives the test no mount namespace of its own");
    return QString();
}

bool InsideMountNamespaceRun() { return qEnvironmentVariableIsSet(kParentNamespace); }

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
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNoNamespace);
    });
    QElapsedTimer t;
    t.start();
    p.start();
    const bool ended = p.waitForFinished(limitMs);
    run.ms = t.elapsed();
    if (!ended) {
        p.kill();
        p.waitForFinished(5000);
        run.outcome = NamespaceRun::TimedOut;
    }
    run.output = QString::fromLocal8Bit(p.readAll());
    if (!ended) return run;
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
