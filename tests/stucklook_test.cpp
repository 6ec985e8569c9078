// A look into a folder runs in a thread that holds none of the program's open
// files, so that a copy killed or crashed while a look is stuck on a share ends
// with all of them: its lock on the database is free at once, and the next start
// shows its window. The copies are the real program, looking at a share whose
// server took their request and answers nothing, in a mount namespace of their
// own.
#include "core/appstate.h"
#include "core/de.h"
#include "startup/folderprobe.h"
#include "startup/threadfiles.h"
#include "tests/support/deadshare.h"
#include "tests/support/stuckfolder.h"
#include "tests/support/syscallfilter.h"
#include "tests/support/waitfor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace lumo;
using namespace lumo::test;
using namespace std::chrono_literals;

namespace {

// What the calling thread's table of open files holds, by number: where each
// leads. The listing's own descriptor is left out.
using Files = std::map<int, std::string>;
Files threadFiles() {
    Files out;
    DIR* dir = ::opendir("/proc/thread-self/fd");
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        const int fd = std::atoi(e->d_name);
        if (fd == ::dirfd(dir)) continue;
        char target[4096];
        const QByteArray link = QByteArray("/proc/thread-self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        out[fd] = n > 0 ? std::string(target, size_t(n)) : std::string();
    }
    ::closedir(dir);
    return out;
}

const Files kOnlyNowhere{{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};

// In a thread of its own, after `before` (a filter) has run there: whether it let
// go of the program's files, and what it held then.
struct LetGo {
    bool let = false;
    Files held;
};
LetGo letGoInThread(LetGoBy way, const std::function<void()>& before = {}) {
    LetGo out;
    std::thread([&] {
        if (before) before();
        out.let = LetGoOfProgramFiles(way);
        out.held = threadFiles();
    }).join();
    return out;
}

// Files of the program that a question must not hold: one it writes, a lock it
// holds (flock, as on the database) and a pipe.
struct ProgramFiles {
    QTemporaryDir dir;
    int file = -1, lock = -1, pipe[2] = {-1, -1};
    ProgramFiles() {
        file = ::open(QFile::encodeName(dir.filePath("data")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        lock = ::open(QFile::encodeName(dir.filePath("Lumo.mdb.lock")).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        EXPECT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        EXPECT_GT(file, 2);
    }
    ~ProgramFiles() {
        for (const int fd : {file, lock, pipe[0], pipe[1]}) ::close(fd);
    }
    // Whether the program still has them, as they were: nothing closed under it.
    bool intact() const {
        for (const int fd : {file, lock, pipe[0], pipe[1]})
            if (::fcntl(fd, F_GETFD) == -1) return false;
        const int other = ::open(QFile::encodeName(dir.filePath("Lumo.mdb.lock")).constData(), O_RDWR | O_CLOEXEC);
        const bool stillLocked = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0;
        ::close(other);
        return stillLocked && ::write(pipe[1], "x", 1) == 1 && ::pwrite(file, "y", 1, 0) == 1;
    }
    // Whether `files` hold any of them.
    bool among(const Files& files) const {
        const std::string mine = QFile::encodeName(dir.path()).toStdString();
        for (const auto& [fd, target] : files)
            if (target.rfind(mine, 0) == 0 || target.rfind("pipe:", 0) == 0) return true;
        return false;
    }
};

#if defined(__x86_64__)
// A seccomp filter on the calling thread, and the threads it starts, that refuses
// each of `calls` with its error, as a sandbox or an older kernel does.
std::function<void()> refusing(std::vector<std::pair<long, int>> calls) {
    return [calls] {
        SystemCallFilter filter;
        for (const auto& [nr, error] : calls) filter.refuse(nr, error);
        ASSERT_TRUE(filter.install());
    };
}
#endif

} // namespace

TEST(StuckLook, AQuestionsThreadHoldsNoneOfTheProgramsFiles) {
    ProgramFiles program;
    ASSERT_TRUE(program.among(threadFiles()));
    const struct {
        const char* way;
        std::function<std::optional<Files>()> held;
    } cases[] = {
        {"one call", [] { return letGoInThread(LetGoBy::Any).held; }},
        {"closing what the table lists", [] { return letGoInThread(LetGoBy::Listing).held; }},
        {"closing every number", [] { return letGoInThread(LetGoBy::Numbers).held; }},
        {"a question asked in time", [] { return AskInTime<Files>("/lumo-files/question", threadFiles, 5s); }},
        {"a folder's look", [] {
             std::optional<Files> held;
             const auto listing = ListFolderInTime("/lumo-files/look", 5s, [&held](const QString&) {
                 held = threadFiles();
                 return FolderListing{};
             });
             return listing ? held : std::nullopt;
         }},
    };
    for (const auto& c : cases) {
        const std::optional<Files> held = c.held();
        ASSERT_TRUE(held.has_value()) << c.way;
        EXPECT_EQ(*held, kOnlyNowhere) << c.way;
        EXPECT_TRUE(program.intact()) << c.way;
    }
}

#if defined(__x86_64__)
// Where the one call is refused the thread gets its table as it may; where it may
// not at all, it still holds the program's files and asks nothing.
TEST(StuckLook, AThreadThatCannotLetGoOfTheProgramsFilesAsksNothing) {
    ProgramFiles program;
    const struct {
        const char* sandbox;
        std::vector<std::pair<long, int>> refused;
        bool lets;
    } cases[] = {
        {"a kernel before close_range", {{SYS_close_range, ENOSYS}}, true},
        {"a filter that refuses unshare", {{SYS_unshare, EPERM}}, true},
        {"a filter that refuses both", {{SYS_close_range, EPERM}, {SYS_unshare, EPERM}}, false},
    };
    for (const auto& c : cases) {
        const LetGo got = letGoInThread(LetGoBy::Any, refusing(c.refused));
        EXPECT_EQ(got.let, c.lets) << c.sandbox;
        if (c.lets) EXPECT_EQ(got.held, kOnlyNowhere) << c.sandbox;
        else EXPECT_TRUE(program.among(got.held)) << c.sandbox;
        EXPECT_TRUE(program.intact()) << c.sandbox;

        std::atomic<bool> ran{false};
        Asked asked = Asked::Late;
        std::thread([&] {
            refusing(c.refused)();
            asked = AskWithin("/lumo-files/sandboxed", [&ran] { ran = true; }, 5s);
        }).join();
        EXPECT_EQ(asked, c.lets ? Asked::Answered : Asked::NotAsked) << c.sandbox;
        EXPECT_EQ(ran.load(), c.lets) << c.sandbox;
    }
}
#endif

// A crash while a question may be stuck makes no core dump, which would wait for
// the share with the program's files held; the last to return gives dumps back.
TEST(StuckLook, NoCoreDumpWhileAQuestionMayBeStuck) {
    ASSERT_EQ(::prctl(PR_GET_DUMPABLE), 1) << "dumps are given back once every question has returned";
    HeldQuestion first, second;
    EXPECT_FALSE(AnswersInTime("/lumo-dump/first", first.ask(), 10ms));
    first.wasAsked.wait();
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0);
    EXPECT_FALSE(AnswersInTime("/lumo-dump/second", second.ask(), 10ms));
    second.wasAsked.wait();

    first.release->set_value();
    ASSERT_TRUE(AnswersAgain("/lumo-dump/first"));
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 0) << "the second question may still be stuck";
    second.release->set_value();
    ASSERT_TRUE(AnswersAgain("/lumo-dump/second"));
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), 1);
}

namespace {

// The locks the kernel lists on the file: the process of each.
QList<qint64> lockers(const QString& path) {
    struct stat st {};
    QList<qint64> out;
    QFile list(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !list.open(QIODevice::ReadOnly)) return out;
    const QByteArray ino = ':' + QByteArray::number(qulonglong(st.st_ino));
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 8 && f[1] != "->" && f[5].endsWith(ino)) out << f[4].toLongLong();
    }
    return out;
}

// Whether a start could take the file now, as the program takes it (flock and a
// record lock of the open file); let go at once.
bool lockable(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

// Whether the process's main thread waits in its event loop: its window is up.
bool inEventLoop(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return false;
    const long nr = f.readAll().split(' ').value(0).toLong();
#ifdef SYS_poll
    if (nr == SYS_poll) return true;
#endif
    return nr == SYS_ppoll;
}

// Whether a thread of the process is still there besides its main one, which has
// ended: the process has not ended, a look of it is still stuck.
bool lingers(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly) || !status.readAll().contains("\nState:\tZ")) return false;
    return QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() > 1;
}

// Where the files that the threads of the process still hold lead.
QStringList heldBy(qint64 pid) {
    QStringList out;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir fds(tasks + u'/' + task + QStringLiteral("/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
            out << fd.symLinkTarget();
    }
    return out;
}

// The program in a folder of its own with its database, which remembers the
// folder "lumo" on `share` as the place of its data file.
struct Copy {
    QTemporaryDir dir;
    QString exe = dir.filePath("lumowin"), database = dir.filePath(DE::kDatabaseFile);
    QString lock = database + ".lock";

    explicit Copy(const QString& share) {
        EXPECT_TRUE(QFile::copy(QStringLiteral(LUMOWIN_EXE), exe));
        DE::createDatabase(database);
        DE de(database);
        AppState state;
        LumoSystemRow row = de.ensureLumoSystem(state);
        row.Drive = share;
        row.Dir = share + "/lumo";
        row.File = "Lumo2026.csv";
        de.update(row);
    }
    void start(QProcess& p) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMO_AUTOCLOSE_MESSAGES", "1");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(exe, {});
        EXPECT_TRUE(p.waitForStarted(20000));
    }
    // Waits until the copy shows its window, holding the lock; false when it
    // ended (turned away, with what it said) or did not within `ms`.
    bool showsWindow(QProcess& p, int ms, QString* said) const {
        const qint64 pid = p.processId();
        QElapsedTimer waited;
        waited.start();
        while (!(lockers(lock).contains(pid) && inEventLoop(pid))) {
            if (p.waitForFinished(2)) {
                *said = QString::fromLocal8Bit(p.readAllStandardError());
                return false;
            }
            if (waited.elapsed() > ms) {
                *said = QStringLiteral("no window within %1 ms").arg(ms);
                return false;
            }
        }
        return true;
    }
};

} // namespace

// Each end a copy may meet while its look is stuck: killed, ended as a session
// ends, and crashed.
TEST(StuckLookInside, EndedCopy) {
    if (!InsideMountNamespaceRun()) GTEST_SKIP() << "runs only in a mount namespace of its own";
    if (const QString why = WhyNoPrivateMounts(); !why.isEmpty()) GTEST_SKIP() << qPrintable(why);
    const struct {
        int signal;
        const char* end;
    } cases[] = {
        {SIGKILL, "killed (SIGKILL)"},
        {SIGTERM, "ended with the session (SIGTERM)"},
        {SIGSEGV, "crashed (SIGSEGV)"},
        {SIGABRT, "aborted (SIGABRT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        [&] {
            QTemporaryDir place;
            // Declared before the share, whose end (the connection broken) lets them end.
            QProcess first, next;
            DeadShare share(place.filePath("share"), DeadShare::Answers::Holding);
            ASSERT_TRUE(share.mounted()) << qPrintable(share.error());
            const Copy copy(share.path());
            QString said;

            copy.start(first);
            // The share took the copy's look at its remembered folder, and holds it.
            ASSERT_TRUE(share.waitUntilHolding(1, 20000));
            ASSERT_TRUE(copy.showsWindow(first, 20000, &said)) << qPrintable(said);
            ASSERT_FALSE(lockable(copy.lock));

            QElapsedTimer t;
            t.start();
            ASSERT_EQ(::kill(pid_t(first.processId()), c.signal), 0);
            // The lock goes with the copy's files, the look staying stuck.
            const bool freed = waitFor([&] { return lockers(copy.lock).isEmpty(); }, 10000);
            const qint64 freedMs = t.elapsed();
            EXPECT_TRUE(freed) << "the copy still holds its lock " << freedMs << " ms after it was "
                               << c.end;
            ASSERT_TRUE(waitFor([&] { return lingers(first.processId()); }, 10000)) << "no look of the copy was stuck";
            EXPECT_TRUE(lockable(copy.lock));
            // Its stuck looks hold nothing of it: not the database, its journal or the lock.
            EXPECT_TRUE(heldBy(first.processId()).filter(copy.dir.path()).isEmpty())
                << qPrintable(heldBy(first.processId()).join(u'\n'));
            EXPECT_TRUE(lockers(copy.database).isEmpty());

            copy.start(next);
            ASSERT_TRUE(copy.showsWindow(next, 20000, &said)) << qPrintable(said);
            const qint64 shownMs = t.elapsed();
            EXPECT_TRUE(lingers(first.processId()));
            std::printf("timing: copy %s with a stuck look: lock free after %lld ms, the next start's "
                        "window after %lld ms\n",
                        c.end, static_cast<long long>(freedMs), static_cast<long long>(shownMs));

            next.kill();
            share.breakConnection();
            EXPECT_TRUE(first.waitForFinished(20000));
            EXPECT_TRUE(next.waitForFinished(20000));
        }();
    }
}

TEST(StuckLook, ACopyEndedWhileALookIsStuckFreesItsLockAndTheNextStartShowsItsWindow) {
    if (::access("/dev/fuse", F_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const NamespaceRun run = RunInOwnMountNamespace(QStringLiteral("StuckLookInside.EndedCopy"), 240000);
    switch (run.outcome) {
    case NamespaceRun::Skipped: GTEST_SKIP() << qPrintable(run.output);
    case NamespaceRun::TimedOut: FAIL() << "hung: killed after " << run.ms << " ms\n" << qPrintable(run.output);
    case NamespaceRun::Failed: FAIL() << qPrintable(run.output);
    case NamespaceRun::Passed:
        for (const QString& line : run.output.split(u'\n'))
            if (line.startsWith(QStringLiteral("timing:"))) std::printf("%s\n", qPrintable(line));
        break;
    }
}
