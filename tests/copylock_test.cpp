// One running copy per database, however starts meet: several users, pauses at
// any step, copies that close, crash or stop meanwhile.
#include "core/copylock.h"
#include "core/de.h"
#include "tests/support/asuser.h"
#include "tests/support/fixture.h"
#include "tests/support/syscallfilter.h"
#include "tests/support/waitfor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace lumo;

// Failures show texts as texts.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using test::AsUser;
using test::kNobody;
using test::kSharedGroup;
using test::kUserA;
using test::kUserB;
using test::lstatOf;
using test::waitFor;

// The lock file that keeps a second copy of the program off a database.
QString copyLockOf(const QString& databasePath) {
    return QFileInfo(databasePath).canonicalFilePath() + ".lock";
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Whether the process has the file open.
bool hasOpen(qint64 pid, const QString& path) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd :
         fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == path) return true;
    return false;
}

// The process that holds the file with flock, as the kernel lists it; 0 for none.
// Where the list names the file's device otherwise than stat does (btrfs), a lock
// on its number counts where the process has the file open.
qint64 flockHolder(const QString& path) {
    struct stat st;
    QFile locks("/proc/locks");
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray file = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':' +
                            QByteArray::number(qulonglong(st.st_ino));
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() > 5 && f[1] == "FLOCK" && f[3] == "WRITE" &&
            (f[5] == file || (f[5].endsWith(':' + QByteArray::number(qulonglong(st.st_ino))) &&
                              hasOpen(f[4].toLongLong(), path))))
            return f[4].toLongLong();
    }
    return 0;
}

// Runs `first` in the child, then goes on as the user `uid`.
std::function<void()> asUser(uid_t uid, const std::function<void()>& first = {}) {
    return [uid, first] {
        if (first) first();
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(127);
    };
}

// The program copied into its own folder, with an empty database beside it.
struct InstalledProgram {
    QTemporaryDir dir;
    QString exe, database, lock;
    // In a new folder of `in`, the system's temporary folder by default.
    explicit InstalledProgram(const QString& in = QDir::tempPath()) : dir(in + "/lumo-XXXXXX") {
        exe = dir.filePath("lumowin");
        database = dir.filePath("Lumo.mdb");
        EXPECT_TRUE(QFile::copy(QStringLiteral(LUMOWIN_EXE), exe));
        DE::createDatabase(database);
        lock = copyLockOf(database);
    }
    // A folder that other users share, with a database they may all write.
    void share(mode_t folder) const {
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), folder), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0666), 0);
    }
    // `settings` are NAME=value pairs added to the environment; the copy runs as
    // `uid` (another user when root starts it) under `umask`, after `inChild` has
    // run in its process, and under the command `wrapper` when one is given.
    void start(QProcess& p, const QStringList& settings = {}, uid_t uid = ::geteuid(),
               mode_t mask = 022, const std::function<void()>& inChild = {},
               const QStringList& wrapper = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LUMO_AUTOCLOSE_MESSAGES", "1");
        for (const QString& s : settings)
            env.insert(s.section('=', 0, 0), s.section('=', 1));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        const std::function<void()> then = uid != ::geteuid() ? asUser(uid, inChild) : inChild;
        p.setChildProcessModifier([mask, then] {
            ::umask(mask);
            if (then) then();
        });
        if (wrapper.isEmpty())
            p.start(exe, {});
        else
            p.start(wrapper[0], wrapper.mid(1) << exe);
        EXPECT_TRUE(p.waitForStarted(20000));
    }
    // Waits until the copy running as `p` holds the database.
    bool heldBy(const QProcess& p) const {
        return waitFor([&] {
            return p.state() != QProcess::Running || flockHolder(lock) == p.processId();
        }) && p.state() == QProcess::Running;
    }
    // Whether the copy ended by itself within `ms`, saying that another copy runs.
    bool turnedAway(QProcess& p, int ms = 20000) const {
        return (p.state() == QProcess::NotRunning || p.waitForFinished(ms)) &&
               p.exitStatus() == QProcess::NormalExit && p.exitCode() == 1 &&
               QString::fromLocal8Bit(p.readAllStandardError())
                   .contains("LUMO is already running with the database " + database +
                             ".\r\n\r\nOnly one copy of LUMO can work with it at a time.");
    }
    // What the copy said as it ended by itself, refused.
    QString refusal(QProcess& p) const {
        if ((p.state() != QProcess::NotRunning && !p.waitForFinished(20000)) || p.exitCode() != 1)
            return "still running";
        return QString::fromLocal8Bit(p.readAllStandardError());
    }
};

void stop(QProcess& p) {
    p.kill();
    p.waitForFinished(20000);
}

const QString kRunning = QStringLiteral(
    ".\r\n\r\nOnly one copy of LUMO can work with it at a time. Use the LUMO window that is "
    "already open, or close it, then start LUMO again.");

// What a start is told of a lock file that the-office-pc's note names and that no
// copy here holds: start and close LUMO there first; empty it only for a computer
// that is gone, and only while it still names that computer; where this user may
// not write it, ask who may.
QString officeRunning(const QString& database, const QString& lock, bool mayWrite = true) {
    return "LUMO is already running with the database " + database +
           " on the computer the-office-pc" + kRunning +
           "\r\n\r\nIf LUMO is not running there, start LUMO on the computer the-office-pc and "
           "close it, then start LUMO here again. Only if the-office-pc no longer works with this "
           "database, " +
           (mayWrite ? "empty the file " + lock
                     : "ask the owner of the file " + lock + " or an administrator to empty it") +
           " with the command\r\n\r\n[ \"$(sed -n 3p '" + lock +
           "' | tr -d '[:space:]')\" = 'the-office-pc' ] && truncate -s 0 '" + lock +
           "'\r\n\r\nwhich empties it only while it names the-office-pc, then start LUMO here "
           "again.";
}

// The advice for a lock file this user may not open or, where only a file open to
// write can be locked, may only read: never to delete it, but to open it to every
// user, by its owner (`owner`, as the message names them) or an administrator, or
// by this user where it is theirs (`owner` empty).
QString openToAll(const QString& lock, const QString& owner) {
    const QString command = "\r\n\r\nchmod a+rw '" + lock + "'\r\n\r\n";
    if (owner.isEmpty())
        return "\r\n\r\nEvery user of LUMO needs the right to read and write this file, and it is "
               "yours: give every user that right with the command" +
               command + "Then start LUMO again.";
    return "\r\n\r\nEvery user of LUMO needs the right to read and write this file. Ask its owner (" +
           owner + ") or an administrator to give every user that right with the command" + command +
           "or ask its owner to start LUMO once, which gives it. Then start LUMO again.";
}

// The lock of a database taken as a start takes it, in a process of its own that
// holds it until closed; `inChild` runs in that process first.
struct Holder {
    QProcess p;
    explicit Holder(const QString& database, const std::function<void()>& inChild = {}) {
        if (inChild) p.setChildProcessModifier(inChild);
        p.start(QStringLiteral(LUMO_LOCKHOLDER_EXE), {database});
        EXPECT_TRUE(p.waitForStarted(20000));
    }
    ~Holder() {
        if (p.state() != QProcess::NotRunning) stop(p);
    }
    bool held() {
        while (!p.canReadLine() && p.waitForReadyRead(20000)) {
        }
        return p.readLine() == "held\n";
    }
    // What it said as it ended by itself, refused.
    QString refusal() {
        if (!p.waitForFinished(20000) || p.exitCode() != 1) return "still running or held";
        return QString::fromLocal8Bit(p.readAllStandardError());
    }
    // Closes as a copy closes; true when it closed well.
    bool close() {
        p.closeWriteChannel();
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }
};

// A file system that gives no file a second name and has no unnamed files, as a
// FAT stick or an exFAT card, and here not even removing or renaming: those calls
// are refused in the child before it runs the program. Also, with LockOnlyToWrite,
// flock is refused as a share refuses it for a file open only to read; with
// NoNewFile, a new file is refused as FAT through FUSE refuses it on a full disk.
enum Also { Nothing = 0, LockOnlyToWrite = 1, NoNewFile = 2 };
std::function<void()> confinedFileSystem(int also = Nothing) {
#if defined(__x86_64__)
    test::SystemCallFilter filter;
    for (const long nr : {SYS_link, SYS_linkat, SYS_unlink, SYS_unlinkat, SYS_rename, SYS_renameat,
                          SYS_renameat2, SYS_symlink, SYS_symlinkat})
        filter.refuse(nr, EPERM);
    filter.refuse(SYS_openat2, ENOSYS);
    if (also & LockOnlyToWrite) filter.refuse(SYS_flock, EBADF);
    // An unnamed file, or a new one, is asked for by a flag of open (its second
    // argument) or openat (its third).
    std::vector<std::pair<__u32, int>> refused{{O_TMPFILE & ~O_DIRECTORY, EOPNOTSUPP}};
    if (also & NoNewFile) refused.push_back({O_CREAT, EPERM});
    for (const auto& [nr, flags] : {std::pair{SYS_open, 1}, std::pair{SYS_openat, 2}})
        filter.refuseWhere(nr, flags, refused);
    return filter.installer();
#else
    return {};
#endif
}

// A sandbox whose filter refuses questions about rights with EPERM: a call to
// faccessat2, as a filter written before it was added may; or, `writing`, every
// question whether a file may be written (access, faccessat and faccessat2 with
// W_OK), as one that must not let anything learn what it may write. Other
// questions pass: Qt finds its plugins by them.
std::function<void()> refusingQuestions(bool writing) {
#if defined(__x86_64__)
#ifdef SYS_faccessat2
    const long faccessat2 = SYS_faccessat2;
#else
    const long faccessat2 = 439;
#endif
    test::SystemCallFilter filter;
    if (!writing) {
        filter.refuse(faccessat2, EPERM);
    } else {
        // The mode is access's second argument, the others' third.
        for (const auto& [nr, mode] :
             {std::pair{long(SYS_access), 1}, std::pair{long(SYS_faccessat), 2}, std::pair{faccessat2, 2}})
            filter.refuseWhere(nr, mode, {{W_OK, EPERM}});
    }
    return filter.installer();
#else
    (void)writing;
    return {};
#endif
}

// The command that starts a program as the user `uid` in the group of the folder
// that users of LUMO share, besides their own.
QStringList asMember(uid_t uid) {
    return {"setpriv", QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
            QStringLiteral("--groups=%1").arg(kSharedGroup)};
}

// A copy of the user `uid`'s, of the shared group too, that ends while it saves
// changes to the database: SQLite has begun its journal, and written some of the
// changes, when the process is killed. Whether it got that far.
bool crashWhileSaving(const QString& database, uid_t uid) {
    const QByteArray path = QFile::encodeName(database);
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(127);
        ::umask(022);
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db,
                         "PRAGMA cache_size = 2; BEGIN; CREATE TABLE unfinished(x); "
                         "INSERT INTO unfinished WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                         "SELECT i + 1 FROM n WHERE i < 2000) SELECT randomblob(500) FROM n;",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        if (::write(ready[1], "w", 1) != 1) ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c;
    const bool wrote = child > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return wrote;
}

// The kernel's list of locks as a container may mask it: an empty file stands over
// it in the child's own view of the file systems, which nobody but root may read,
// or, `readable`, anyone may.
std::function<void()> listOfLocksMasked(const QTemporaryDir& dir, bool readable = false) {
    const QByteArray cover = QFile::encodeName(dir.filePath(readable ? "empty-locks" : "no-locks"));
    QFile f(QFile::decodeName(cover));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(::chmod(cover.constData(), readable ? 0444 : 0), 0);
    return [cover] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(cover.constData(), "/proc/locks", nullptr, MS_BIND, nullptr) != 0)
            ::_exit(125);
    };
}

// Whether `command` runs to its end and succeeds after `inChild` in its process: the
// confinements below need what some machines do not allow.
bool runs(const QStringList& command, const std::function<void()>& inChild = {}) {
    QProcess p;
    if (inChild) p.setChildProcessModifier(inChild);
    p.start(command[0], command.mid(1));
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A user as messages name them.
QString called(uid_t uid) {
    const struct passwd* pw = ::getpwuid(uid);
    return pw ? "the user " + QString::fromLocal8Bit(pw->pw_name)
              : QStringLiteral("the user number %1").arg(uid);
}

// Does what a refusal says to do, as the user `uid`: runs each command it gives (the
// paragraph after "with the command") through sh exactly as written; where it gives
// none but says to delete or move the lock file, deletes it, as a user would. What
// it did, and whether all of it succeeded.
struct Done {
    QString what;
    bool ok = true;
};
Done doAsTold(const QString& said, const QString& lock, uid_t uid = ::geteuid()) {
    Done done;
    auto run = [&](const QStringList& command) {
        QProcess p;
        if (uid != ::geteuid()) p.setChildProcessModifier(asUser(uid));
        p.start(command[0], command.mid(1));
        const bool ok =
            p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        done.ok = done.ok && ok;
        done.what += "ran " + command.join(' ') +
                     (ok ? QString("; ") : " (failed: " + p.readAllStandardError() + "); ");
    };
    const QStringList paragraphs = said.split("\r\n\r\n");
    for (qsizetype i = 1; i < paragraphs.size(); ++i)
        if (paragraphs[i - 1].endsWith("with the command")) run({"sh", "-c", paragraphs[i]});
    if (done.what.isEmpty() && (said.contains("delete", Qt::CaseInsensitive) ||
                                said.contains("move it", Qt::CaseInsensitive)))
        run({"rm", "-rf", "--", lock});
    if (done.what.isEmpty()) done.what = "nothing to do";
    return done;
}

// Does what a refusal says to do, as an administrator would; what it did, for the
// trace.
QString follow(const QString& said, const QString& lock) {
    const Done done = doAsTold(said, lock);
    EXPECT_TRUE(done.ok) << done.what.toStdString();
    return done.what;
}

// A start paused at `step` until the test lets it go on (see release).
QStringList pausedAt(const QString& step) {
    return {"LUMO_LOCK_PAUSE_FD=0", "LUMO_LOCK_PAUSE_AT=" + step};
}

// Lets a start paused at its step go on.
void release(QProcess& paused) {
    paused.closeWriteChannel();
}

} // namespace

TEST(CopyLock, ADatabaseInUseByAnotherCopyIsNotOpenedUntilThatCopyLetsGo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    test::ScriptedPrompt prompt;
    const mode_t was = ::umask(077);
    auto first = DE::initialize(dir.path(), "lumowin", prompt);
    ::umask(was);
    ASSERT_NE(first, nullptr);
    // Whatever the umask of the user who made it, every user may open it.
    EXPECT_EQ(lstatOf(copyLockOf(path)).st_mode & 07777, 0666u);
    EXPECT_EQ(bytesOf(copyLockOf(path)).split('\n').value(0).toLongLong(), ::getpid());
    EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "LUMO is already running with the database " + path + kRunning);
    EXPECT_EQ(prompt.shown[0].icon, PromptIcon::Exclamation);
    // A copy that closes leaves the file where it is, its note cleared.
    const ino_t file = lstatOf(copyLockOf(path)).st_ino;
    first.reset();
    EXPECT_EQ(lstatOf(copyLockOf(path)).st_ino, file);
    EXPECT_EQ(bytesOf(copyLockOf(path)), QByteArray());
    EXPECT_NE(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
    EXPECT_EQ(prompt.shown.size(), 1);

    // A copy on another computer cannot be seen from here: the message says where
    // it runs and how to start when it does not.
    // However old its file, it is never taken over: its kernel lock is not seen here.
    const QByteArray elsewhere = "4242\nlumowin\nthe-office-pc\n";
    for (const qint64 age : {0, 3600, 86400}) {
        SCOPED_TRACE(age);
        QFile lock(copyLockOf(path));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(elsewhere);
        ASSERT_TRUE(lock.flush());
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                                     QFileDevice::FileModificationTime));
        lock.close();
        const qsizetype shown = prompt.shown.size();
        EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
        ASSERT_EQ(prompt.shown.size(), shown + 1);
        EXPECT_EQ(prompt.shown.back().text, officeRunning(path, copyLockOf(path)));
        EXPECT_GE(QFileInfo(lock).lastModified().secsTo(QDateTime::currentDateTime()), age);
        EXPECT_EQ(bytesOf(copyLockOf(path)), elsewhere);
    }

    // An empty lock is taken over, unless a copy holds it open.
    for (const bool heldOpen : {true, false}) {
        SCOPED_TRACE(heldOpen ? "held open" : "left behind");
        QFile empty(copyLockOf(path));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (heldOpen) {
            ASSERT_EQ(flock(empty.handle(), LOCK_EX | LOCK_NB), 0);
        }
        const qsizetype shown = prompt.shown.size();
        auto de = DE::initialize(dir.path(), "lumowin", prompt);
        EXPECT_EQ(de == nullptr, heldOpen);
        ASSERT_EQ(prompt.shown.size(), shown + (heldOpen ? 1 : 0));
        if (heldOpen) {
            EXPECT_EQ(prompt.shown.back().text,
                      "LUMO is already running with the database " + path + kRunning);
        }
    }
}

// A lock left behind that names this computer, whatever the letter case of its name,
// or that no copy wrote (no process number first), or whose computer's name was cut
// short as it was written, is taken over, and then holds this copy's note, which
// goes as the copy closes.
TEST(CopyLock, ALeftLockNamingThisComputerOrNoCopyIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray contents[] = {
        "99999999\nlumowin\n" + host.toUpper() + "\n",
        "99999999\nlumowin\n" + host.toLower() + "\n",
        "some notes\nkept in\nthe-office-pc\nby hand\n",
        "\x01\x02\n\xff\nthe-office-pc\n\n",
        "4242\nlumowin\nthe-office-pc",
        "4242\nlumowin\nthe-off",
        "99999999\nlumowin\n" + host + "\nand a longer note of an older copy than this one\n",
    };
    for (const QByteArray& left : contents) {
        SCOPED_TRACE(left.toStdString());
        writeFile(copyLockOf(path), left);
        test::ScriptedPrompt prompt;
        auto de = DE::initialize(dir.path(), "lumowin", prompt);
        EXPECT_NE(de, nullptr);
        EXPECT_EQ(prompt.texts(), QStringList());
        EXPECT_EQ(bytesOf(copyLockOf(path)),
                  QByteArray::number(::getpid()) + "\n" +
                      QCoreApplication::applicationName().toUtf8() + "\n" + host + "\n");
        de.reset();
        EXPECT_EQ(bytesOf(copyLockOf(path)), QByteArray());
    }
}

// Only a plain file of one name is ever taken: a link, a file of more names, a
// folder or a pipe in its place is left as it is, and the message says what to do,
// also to a start while another looks at it.
TEST(CopyLock, WhatIsNoPlainFileOfOneNameIsNeitherWrittenNorRemoved) {
    InstalledProgram program;
    const QTemporaryDir& dir = program.dir;
    const QString path = program.database;
    const QString lock = copyLockOf(path), notes = dir.filePath("notes.txt");
    const QString backup = lock + ".backup";
    const QString office = dir.filePath("office.lock");
    writeFile(notes, "line one\nline two\n");
    writeFile(office, "4242\nlumowin\nthe-office-pc\n");
    const QString start = "LUMO could not start: the file " + lock +
                          ", which keeps a second copy of LUMO off the database, ";
    const QString quotedLock = "'" + lock + "'";
    const QString hardLink =
        start +
        "has 2 names (hard links): what LUMO writes to it would change the file under its other "
        "names too. LUMO neither writes to it nor removes it.\r\n\r\nRemove the name " +
        lock + " (the file stays under its other names) with the command\r\n\r\n( exec 9< " +
        quotedLock + " && flock -ns 9 && find " + quotedLock +
        " -maxdepth 0 -type f -links +1 -delete )\r\n\r\nwhich removes it only while the file has "
        "other names and no copy of LUMO holds it, then start LUMO again.";
    const QString link = ". LUMO neither writes through a link nor removes it.\r\n\r\nRemove the "
                         "link (what it leads to stays as it is) with the command\r\n\r\nfind " +
                         quotedLock +
                         " -maxdepth 0 -type l -delete\r\n\r\nwhich removes it only while it is a "
                         "link, then start LUMO again.";
    const struct {
        const char* name;
        std::function<bool()> make;
        QString said;
    } cases[] = {
        {"link to a file", [&] { return QFile::link(notes, lock); },
         start + "is a link to " + notes + link},
        {"link to nowhere", [&] { return QFile::link(dir.filePath("nowhere"), lock); },
         start + "is a link to " + dir.filePath("nowhere") + link},
        {"hard link to a file",
         [&] { return ::link(QFile::encodeName(notes), QFile::encodeName(lock)) == 0; }, hardLink},
        // A user's own copy of the file under a name of the same start.
        {"hard link named as a backup of it",
         [&] {
             return ::link(QFile::encodeName(notes), QFile::encodeName(backup)) == 0 &&
                    ::link(QFile::encodeName(notes), QFile::encodeName(lock)) == 0;
         },
         QString(hardLink).replace("has 2 names", "has 3 names")},
        {"hard link to the database",
         [&] { return ::link(QFile::encodeName(path), QFile::encodeName(lock)) == 0; }, hardLink},
        // A copy there may hold it where this computer cannot see its lock.
        {"hard link to another computer's lock file",
         [&] { return ::link(QFile::encodeName(office), QFile::encodeName(lock)) == 0; },
         officeRunning(path, lock)},
        {"another computer's lock file", [&] { return QFile::copy(office, lock); },
         officeRunning(path, lock)},
        {"folder", [&] { return QDir().mkdir(lock); },
         start +
             "is a folder. LUMO does not remove it.\r\n\r\nMove anything it holds elsewhere "
             "and remove it with the command\r\n\r\nrmdir " +
             quotedLock +
             "\r\n\r\nwhich removes it only while it is an empty folder, then start LUMO again."},
        {"pipe", [&] { return ::mkfifo(QFile::encodeName(lock), 0644) == 0; },
         start +
             "is not a plain file but a pipe. LUMO does not remove it.\r\n\r\nRemove it with "
             "the command\r\n\r\nfind " +
             quotedLock +
             " -maxdepth 0 -type p -delete\r\n\r\nwhich removes it only while it is a pipe, then "
             "start LUMO again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray database = bytesOf(path), before = bytesOf(notes) + bytesOf(office);
        ASSERT_TRUE(c.make());
        const struct stat there = lstatOf(lock);
        const struct stat notesWere = lstatOf(notes), officeWas = lstatOf(office);
        // The other start pauses once it holds what it looks at, if it ever does; a
        // start that reads the kernel's list of locks holds the folder shared.
        const int reading = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(reading, LOCK_SH | LOCK_NB), 0);
        QProcess looking;
        program.start(looking, pausedAt("held"));
        ASSERT_TRUE(waitFor([&] {
            return looking.state() == QProcess::NotRunning || looking.waitForFinished(5) ||
                   flockHolder(lock) == looking.processId();
        }));
        test::ScriptedPrompt prompt;
        EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
        release(looking);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, c.said);
        EXPECT_EQ(prompt.shown[0].icon, c.said.startsWith("LUMO is already running")
                                             ? PromptIcon::Exclamation
                                             : PromptIcon::Critical);
        EXPECT_TRUE(program.refusal(looking).contains(c.said));
        const struct stat after = lstatOf(lock);
        EXPECT_EQ(after.st_ino, there.st_ino);
        EXPECT_EQ(after.st_mode, there.st_mode);
        EXPECT_EQ(after.st_nlink, there.st_nlink);
        EXPECT_EQ(bytesOf(path), database);
        EXPECT_EQ(bytesOf(notes) + bytesOf(office), before);
        EXPECT_EQ(lstatOf(notes).st_mtim.tv_nsec, notesWere.st_mtim.tv_nsec);
        EXPECT_EQ(lstatOf(office).st_mtim.tv_nsec, officeWas.st_mtim.tv_nsec);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));
        ::close(reading);
        ASSERT_TRUE(QFileInfo(lock).isDir() ? QDir().rmdir(lock) : QFile::remove(lock));
        if (QFileInfo::exists(backup)) {
            EXPECT_EQ(bytesOf(backup), bytesOf(notes));
            ASSERT_TRUE(QFile::remove(backup));
        }
    }
}

// A user who may not write Lumo.mdb, or make its journal in its folder, is told so
// at once, and nothing is made or taken: in a folder as the build leaves it (the
// builder's, with Lumo.mdb and the lock file of the builder's first start), and
// where Lumo.mdb beside the program is a link to a database in a folder that this
// user may not write, which the message names.
TEST(CopyLock, AUserWhoMayNotWriteTheDatabaseOrItsFolderIsToldAtTheStart) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start as another user";
    const QString rights = QStringLiteral(
        "Every user of LUMO needs the right to write the folder %1 and the file Lumo.mdb in it. Ask "
        "an administrator to give you these rights, then start LUMO again.");
    const QString journal = QStringLiteral(
        "While LUMO saves changes to the database Lumo.mdb, it keeps a file beside it from which it "
        "can undo them if it is stopped halfway. ");
    enum Shut { Database, Folder, LinkedFolder };
    const struct {
        const char* name;
        Shut shut;
        mode_t folder, database;
        bool leftLock;
    } cases[] = {
        {"as the build leaves it", Database, 0755, 0644, true},
        {"database shut, folder shared", Database, 0777, 0644, false},
        {"folder shut, database shared", Folder, 0755, 0666, true},
        {"a link to a database in a shut folder", LinkedFolder, 0777, 0666, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString program = dir.filePath("program");
        const QString shared = c.shut == LinkedFolder ? dir.filePath("shared") : program;
        ASSERT_TRUE(QDir().mkdir(program) && QDir().mkpath(shared));
        const QString database = shared + "/Lumo.mdb";
        DE::createDatabase(database);
        if (c.shut == LinkedFolder) {
            ASSERT_TRUE(QFile::link(database, program + "/Lumo.mdb"));
        }
        if (c.leftLock) writeFile(database + ".lock", QByteArray(), 0666);
        ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), c.database), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), c.folder), 0);
        if (c.shut == LinkedFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0555), 0);
        }
        const QStringList before = QDir(shared).entryList(QDir::Files | QDir::Hidden);
        const QByteArray bytes = bytesOf(database);
        const struct stat lockWas = lstatOf(database + ".lock");
        test::ScriptedPrompt prompt;
        std::unique_ptr<DE> de;
        {
            const AsUser nobody(kNobody);
            ASSERT_TRUE(nobody.ok());
            de = DE::initialize(program, "lumowin", prompt);
        }
        EXPECT_EQ(de, nullptr);
        const QString said =
            c.shut == Database
                ? "the database " + database + " cannot be written: " + qt_error_string(EACCES) +
                      ".\r\n\r\n"
                : "no file can be made in the folder " + shared + ": " + qt_error_string(EACCES) +
                      ".\r\n\r\n" + journal;
        EXPECT_EQ(prompt.texts(), QStringList{"LUMO could not start: " + said + rights.arg(shared)});
        EXPECT_EQ(prompt.shown.value(0).icon, PromptIcon::Critical);
        EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_EQ(bytesOf(database), bytes);
        EXPECT_EQ(lstatOf(database + ".lock").st_mtim.tv_nsec, lockWas.st_mtim.tv_nsec);
        ::chmod(QFile::encodeName(shared).constData(), 0755);
    }

    // The program itself ends at once, before any window.
    InstalledProgram program;
    ASSERT_EQ(::chmod(QFile::encodeName(program.dir.path()).constData(), 0755), 0);
    writeFile(program.lock, QByteArray(), 0666);
    QProcess start;
    program.start(start, {}, kNobody);
    const QString said = program.refusal(start);
    EXPECT_TRUE(said.contains("LUMO could not start: the database " + program.database +
                              " cannot be written: " + qt_error_string(EACCES) + ".\r\n\r\n" +
                              rights.arg(program.dir.path())))
        << said.toStdString();
}

TEST(CopyLock, OneRunningCopyPerDatabaseAndACrashedOrStoppedCopyChangesNothing) {
    InstalledProgram program;
    QProcess first;
    program.start(first);
    ASSERT_TRUE(program.heldBy(first)) << first.readAllStandardError().toStdString();
    // However long the first copy has been running, it still holds the database.
    QFile lock(program.lock);
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                 QFileDevice::FileModificationTime));
    lock.close();
    const QByteArray before = bytesOf(program.database);

    // A second start says so and ends, changing nothing, also while the first copy
    // is stopped.
    auto secondStart = [&] {
        QProcess second;
        program.start(second);
        EXPECT_TRUE(program.turnedAway(second));
    };
    secondStart();
    ::kill(pid_t(first.processId()), SIGSTOP);
    secondStart();
    ::kill(pid_t(first.processId()), SIGCONT);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(bytesOf(program.database), before);

    // A copy that crashed leaves its lock behind, which the next start takes over.
    stop(first);
    ASSERT_TRUE(QFile::exists(program.lock));
    QProcess third;
    program.start(third);
    EXPECT_TRUE(program.heldBy(third)) << third.readAllStandardError().toStdString();
    secondStart();
    EXPECT_EQ(third.state(), QProcess::Running);
    stop(third);
}

// Another user starts the program in a folder they share with root, where root's
// copy ended without closing, or still runs. A file that user may read is taken
// over as it stands; what the user may not open is reported at once, never
// removed, and never called one to delete: its owner's start may take it meanwhile.
// Another computer's file is to be freed there first; the advice to empty it says
// who may: its owner or an administrator, where this user may not write it.
TEST(CopyLock, AnotherUsersLeftLockIsTakenOverWhereverThisUserMayReadIt) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start a copy as another user";
    enum Left { File, EmptyFile, OwnFile, RunningCopy, OfficeFile };
    const QString unheld = "LUMO could not start: the file %2, which keeps a second copy of LUMO "
                           "off the database, could not be opened: " +
                           qt_error_string(EACCES) + ". No copy of LUMO on this computer holds it now.";
    const QString runs, turnedAway = "turned away";
    const struct {
        const char* name;
        mode_t folder;
        Left left;
        mode_t lockMode;
        QString said; // runs when empty; %1 the database, %2 the lock file
    } cases[] = {
        {"root's file, sticky folder", 01777, File, 0644, runs},
        {"root's file, shared folder", 0777, File, 0644, runs},
        {"root's file for all, sticky folder", 01777, File, 0666, runs},
        {"root's empty file, sticky folder", 01777, EmptyFile, 0644, runs},
        {"the user's own file it may only read", 0777, OwnFile, 0444, runs},
        {"root's running copy", 01777, RunningCopy, 0644, turnedAway},
        {"root's running copy, unreadable file", 01777, RunningCopy, 0600, turnedAway},
        {"root's unreadable file, sticky folder", 01777, File, 0600,
         unheld + openToAll("%2", "the user root")},
        {"root's unreadable file, shared folder", 0777, File, 0600,
         unheld + openToAll("%2", "the user root")},
        {"the user's own file shut to all, sticky folder", 01777, OwnFile, 0000,
         unheld + openToAll("%2", "")},
        {"another computer's file, sticky folder", 01777, OfficeFile, 0644,
         officeRunning("%1", "%2", false)},
        {"another computer's file for all, sticky folder", 01777, OfficeFile, 0666,
         officeRunning("%1", "%2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledProgram program;
        program.share(c.folder);
        const QByteArray note = c.left == OfficeFile
                                    ? QByteArray("4242\nlumowin\nthe-office-pc\n")
                                    : "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QProcess root;
        if (c.left == RunningCopy) {
            program.start(root);
            ASSERT_TRUE(program.heldBy(root)) << root.readAllStandardError().toStdString();
            ASSERT_EQ(::chmod(QFile::encodeName(program.lock).constData(), c.lockMode), 0);
        } else {
            writeFile(program.lock, c.left == EmptyFile ? QByteArray() : note, c.lockMode);
            if (c.left == OwnFile) {
                ASSERT_EQ(::chown(QFile::encodeName(program.lock).constData(), kNobody, kNobody), 0);
            }
        }
        const struct stat before = lstatOf(program.lock);
        const QByteArray held = bytesOf(program.lock);
        QProcess other;
        program.start(other, {}, kNobody);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(program.heldBy(other)) << other.readAllStandardError().toStdString();
            // A file the user may write holds that user's note; its own is opened
            // to every user again.
            const QByteArray now = bytesOf(program.lock);
            if (c.lockMode == 0666)
                EXPECT_TRUE(now.startsWith(QByteArray::number(other.processId()) + "\n"));
            else
                EXPECT_EQ(now, held);
            EXPECT_EQ(lstatOf(program.lock).st_mode & 07777, c.left == OwnFile ? 0666u : c.lockMode);
            stop(other);
        } else if (c.left == RunningCopy) {
            EXPECT_TRUE(program.turnedAway(other));
            EXPECT_TRUE(program.heldBy(root));
            stop(root);
        } else {
            QElapsedTimer told;
            told.start();
            const QString said = program.refusal(other);
            const QString expected =
                QString(c.said).replace("%1", program.database).replace("%2", program.lock);
            EXPECT_TRUE(said.contains(expected)) << said.toStdString();
            EXPECT_EQ(bytesOf(program.lock), held);
            // Told at once: nothing is waited for that the advice does not need.
            EXPECT_LT(told.elapsed(), 1500);
        }
        EXPECT_EQ(lstatOf(program.lock).st_ino, before.st_ino);
        EXPECT_EQ(lstatOf(program.lock).st_uid, before.st_uid);
    }
}

// A start on a busy computer can stop between any two of its steps. Two other
// users meet on a leftover lock file, or on none, with one of them paused at a
// step and the other starting meanwhile: exactly one copy runs.
TEST(CopyLock, StartsOfTwoUsersPausedAtAnyStepLeaveExactlyOneCopyRunning) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start copies as other users";
    enum Left { None, RootsFile, PausedUsersOwnFile };
    const struct {
        const char* name;
        Left left;
        const char* step;
        bool pausedRuns;
        mode_t folder = 0777;
        mode_t mask = 022; // the paused user's
        bool mayNotOpen = false; // the start that ends is told so, not that a copy runs
    } cases[] = {
        // A start that has not yet locked the file it made, or the one there, gives
        // way to the start meanwhile, which its umask does not keep out; one that
        // holds it keeps it.
        {"no file, made, not yet held", None, "made", false, 0777, 077},
        {"no file, sticky folder, made, not yet held", None, "made", false, 01777, 077},
        {"root's file, opened, not yet held", RootsFile, "opened", false},
        {"root's file, held, not yet noted", RootsFile, "held", true},
        {"root's file, sticky folder, opened", RootsFile, "opened", false, 01777},
        {"root's file, sticky folder, held", RootsFile, "held", true, 01777},
        // Its file shut to others by the umask of an older copy: the user meanwhile
        // may not open it and is told so at once, without advice to delete it.
        {"own unreadable file, opened, not yet held", PausedUsersOwnFile, "opened", true, 0777, 077,
         true},
        {"own unreadable file, held", PausedUsersOwnFile, "held", true, 0777, 077},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledProgram program;
        program.share(c.folder);
        if (c.left != None) {
            writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n",
                      c.left == RootsFile ? 0644 : 0600);
            if (c.left == PausedUsersOwnFile) {
                ASSERT_EQ(::chown(QFile::encodeName(program.lock).constData(), kNobody, kNobody), 0);
            }
        }
        QProcess paused, meanwhile;
        program.start(paused, pausedAt(c.step), kNobody, c.mask);
        // Paused at its step: a file made or opened but not yet held, or held.
        const QString step = c.step;
        ASSERT_TRUE(waitFor([&] {
            if (step == "held") return flockHolder(program.lock) == paused.processId();
            return hasOpen(paused.processId(), program.lock) && flockHolder(program.lock) == 0;
        })) << paused.readAllStandardError().toStdString();
        // The paused start goes on only once the other has ended or holds the file,
        // however long that takes on a busy computer.
        program.start(meanwhile, {}, kUserA);
        EXPECT_TRUE(waitFor([&] {
            return meanwhile.state() == QProcess::NotRunning || meanwhile.waitForFinished(5) ||
                   flockHolder(program.lock) == meanwhile.processId();
        }));
        release(paused);
        QProcess& runs = c.pausedRuns ? paused : meanwhile;
        QProcess& ends = c.pausedRuns ? meanwhile : paused;
        if (c.mayNotOpen) {
            const QString said = program.refusal(ends);
            EXPECT_TRUE(said.contains(openToAll(program.lock, "the user nobody"))) << said.toStdString();
        } else {
            EXPECT_TRUE(program.turnedAway(ends)) << ends.readAllStandardError().toStdString();
        }
        EXPECT_TRUE(program.heldBy(runs)) << runs.readAllStandardError().toStdString();
        // Once taken, its file is open to every user.
        EXPECT_TRUE(waitFor([&] { return (lstatOf(program.lock).st_mode & 0444) == 0444; }));
        stop(runs);
        stop(ends);
    }
}

// The folder copied as hard links while a copy runs (a backup snapshot): the copy
// that closes leaves its file as it is, so the snapshot's name keeps what it had.
TEST(CopyLock, ACopyWhoseFileGotAnotherNameLeavesItAsItIsWhenItCloses) {
    QTemporaryDir dir, snapshot;
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    CopyLockResult running = LockDatabase(path);
    ASSERT_NE(running.lock, nullptr);
    const QString copied = snapshot.filePath("Lumo.mdb.lock");
    ASSERT_EQ(::link(QFile::encodeName(copyLockOf(path)), QFile::encodeName(copied)), 0);
    const QByteArray note = bytesOf(copied);
    const struct stat was = lstatOf(copied);
    running.lock.reset();
    EXPECT_TRUE(note.startsWith(QByteArray::number(::getpid()) + "\n"));
    EXPECT_EQ(bytesOf(copied), note);
    EXPECT_EQ(lstatOf(copied).st_mtim.tv_nsec, was.st_mtim.tv_nsec);
}

// A copy whose note names another computer, as after this computer was renamed, or
// from a container of another name: a start is never told to delete a file held now.
TEST(CopyLock, AFileHeldNowIsNeverToBeDeletedWhateverComputerItNames) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    CopyLockResult running = LockDatabase(path);
    ASSERT_NE(running.lock, nullptr);
    writeFile(copyLockOf(path), "1\nLUMO\nthe-old-name\n", 0666);
    const CopyLockResult second = LockDatabase(path);
    EXPECT_EQ(second.found, LockFound::Running);
    EXPECT_EQ(CopyLockMessage(second),
              "LUMO is already running with the database " + path + " on the computer the-old-name" +
                  kRunning);
}

// A copy closing clears its note while it still holds the file: a start meanwhile
// is turned away, and the copy that starts next keeps its own note.
TEST(CopyLock, ACopyPausedAsItClosesLeavesTheNextCopysNote) {
    InstalledProgram program;
    if (::getuid() == 0) program.share(0777);
    CopyLockResult closing = LockDatabase(program.database);
    ASSERT_NE(closing.lock, nullptr);
    // Paused as it closes until the start meanwhile has been told.
    int gate[2];
    ASSERT_EQ(::pipe2(gate, O_CLOEXEC), 0);
    qputenv("LUMO_LOCK_PAUSE_FD", QByteArray::number(gate[0]));
    qputenv("LUMO_LOCK_PAUSE_AT", "closing");
    std::thread closes([&] { closing.lock.reset(); });
    const bool cleared = waitFor([&] { return QFileInfo(program.lock).size() == 0; });
    QProcess meanwhile;
    if (cleared) program.start(meanwhile, {}, ::getuid() == 0 ? kNobody : ::getuid());
    const bool turnedAway = cleared && program.turnedAway(meanwhile);
    ::close(gate[1]);
    closes.join();
    ::close(gate[0]);
    qunsetenv("LUMO_LOCK_PAUSE_FD");
    qunsetenv("LUMO_LOCK_PAUSE_AT");
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(turnedAway) << meanwhile.readAllStandardError().toStdString();
    QProcess next;
    program.start(next);
    ASSERT_TRUE(program.heldBy(next));
    EXPECT_TRUE(waitFor([&] {
        return bytesOf(program.lock).startsWith(QByteArray::number(next.processId()) + "\n");
    }));
    stop(next);
}

TEST(CopyLock, StartsAtOnceLeaveExactlyOneCopyRunning) {
    InstalledProgram program;
    const QByteArray before = bytesOf(program.database);
    const bool root = ::getuid() == 0;
    if (root) program.share(0777);
    // Each round's copy is killed, so the next round also meets a crashed copy's
    // lock; the last rounds are of two other users on root's leftover file.
    for (int round = 0; round < (root ? 5 : 3); ++round) {
        SCOPED_TRACE(round);
        const bool others = round >= 3;
        const int starts = others ? 10 : 20;
        if (others)
            writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        std::vector<std::unique_ptr<QProcess>> copies;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < starts; ++i) {
            copies.push_back(std::make_unique<QProcess>());
            program.start(*copies.back(), {}, others ? (i % 2 ? kNobody : kUserA) : ::geteuid());
        }
        // Every start but one ends by itself within ten seconds.
        int ended = 0;
        while (ended < starts - 1 && clock.elapsed() < 10000) {
            ended = 0;
            for (auto& p : copies)
                if (p->state() == QProcess::NotRunning || p->waitForFinished(10)) ++ended;
        }
        QProcess* running = nullptr;
        int turnedAway = 0;
        for (auto& p : copies) {
            if (p->state() == QProcess::Running)
                running = running ? nullptr : p.get();
            else if (program.turnedAway(*p, 0))
                ++turnedAway;
        }
        EXPECT_EQ(turnedAway, starts - 1);
        ASSERT_NE(running, nullptr);
        EXPECT_TRUE(program.heldBy(*running));
        for (auto& p : copies)
            stop(*p);
    }
    EXPECT_EQ(bytesOf(program.database), before);
}

// The lock file and another file of the same number on another file system, which
// some process holds: a user who may not open the lock file is not told that a copy
// runs. A read-only or full file system gives its reason, and advice that fits it.
TEST(CopyLock, OtherFileSystemsAreToldApart) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
    QTemporaryDir mounts;
    const QString here = mounts.filePath("here"), there = mounts.filePath("there");
    ASSERT_TRUE(QDir().mkpath(here) && QDir().mkpath(there));
    if (::mount("lumo-here", QFile::encodeName(here), "tmpfs", 0, "mode=0777") != 0)
        GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_EQ(::mount("lumo-there", QFile::encodeName(there), "tmpfs", 0, "mode=0777"), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(mounts.path()).constData(), 0755), 0);
    {
        InstalledProgram program(here);
        program.share(0777);
        writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n",
                  0600);
        // Files are numbered alike on both: the one of the lock file's number is held.
        const ino_t number = lstatOf(program.lock).st_ino;
        QFile twin;
        for (int i = 0; i < 100 && lstatOf(twin.fileName()).st_ino != number; ++i) {
            twin.setFileName(there + QStringLiteral("/file%1").arg(i));
            writeFile(twin.fileName(), "x");
        }
        ASSERT_EQ(lstatOf(twin.fileName()).st_ino, number);
        ASSERT_TRUE(twin.open(QIODevice::ReadOnly));
        ASSERT_EQ(::flock(twin.handle(), LOCK_EX | LOCK_NB), 0);
        QProcess other;
        program.start(other, {}, kNobody);
        const QString said = program.refusal(other);
        EXPECT_TRUE(said.contains("No copy of LUMO on this computer holds it now")) << said.toStdString();
        twin.close();

        // Read-only, the database may not be written there.
        ASSERT_TRUE(QFile::remove(program.lock));
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(here), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        test::ScriptedPrompt prompt;
        EXPECT_EQ(DE::initialize(program.dir.path(), "lumowin", prompt), nullptr);
        EXPECT_EQ(prompt.texts(),
                  QStringList{"LUMO could not start: the database " + program.database +
                              " cannot be written: " + qt_error_string(EROFS) +
                              ".\r\n\r\nThe folder " + program.dir.path() +
                              " is on a disk that may only be read. Copy the program together with "
                              "the database Lumo.mdb to a folder on a disk that may be written to, "
                              "and start LUMO from there."});
        EXPECT_FALSE(QFileInfo::exists(program.lock));
        ::mount(nullptr, QFile::encodeName(here), nullptr, MS_REMOUNT, nullptr);
    }
    ::umount(QFile::encodeName(here));
    ::umount(QFile::encodeName(there));

    // Full: no file more can be made there.
    ASSERT_EQ(::mount("lumo-full", QFile::encodeName(here), "tmpfs", 0, "mode=0777,nr_inodes=16"), 0);
    {
        const QString database = here + "/Lumo.mdb";
        DE::createDatabase(database);
        for (int i = 0; QFile(here + QStringLiteral("/filler%1").arg(i)).open(QIODevice::WriteOnly); ++i)
            ASSERT_LT(i, 16);
        test::ScriptedPrompt prompt;
        EXPECT_EQ(DE::initialize(here, "lumowin", prompt), nullptr);
        EXPECT_EQ(prompt.texts(),
                  QStringList{"LUMO could not start: the file " + database +
                              ".lock, which keeps a second copy of LUMO off the database, could not "
                              "be created: " +
                              qt_error_string(ENOSPC) +
                              ".\r\n\r\nMake room on the disk that holds the folder " + here +
                              ", then start LUMO again."});
    }
    ::umount(QFile::encodeName(here));

    // Full, where the file system says that a new file is not allowed.
    ASSERT_EQ(::mount("lumo-full", QFile::encodeName(here), "tmpfs", 0, "mode=0777,size=256k"), 0);
    {
        const QString database = here + "/Lumo.mdb";
        DE::createDatabase(database);
        QFile filler(here + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'x')) == 4096 && filler.flush()) {
        }
        filler.close();
        const std::function<void()> full = confinedFileSystem(NoNewFile);
        if (runs({"true"}, full)) {
            Holder start(database, full);
            EXPECT_EQ(start.refusal(),
                      "LUMO could not start: the file " + database +
                          ".lock, which keeps a second copy of LUMO off the database, could not "
                          "be created: " +
                          qt_error_string(EPERM) +
                          ".\r\n\r\nMake room on the disk that holds the folder " + here +
                          ", then start LUMO again.");
        }
    }
    ::umount(QFile::encodeName(here));
}

// On a file system that gives no file a second name and has no unnamed files, as a
// FAT stick or an exFAT card, and here allows no removing or renaming either: the
// program runs, starts at once beside it are told so, and the file stays where it
// is, taken over after a crash, its note cleared by a copy that closes.
TEST(CopyLock, WhereFilesCannotBeLinkedRemovedOrRenamedOneCopyRunsAndItsFileStays) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the confinement is written for x86-64";
#endif
    const std::function<void()> confined = confinedFileSystem();
    if (!runs({"true"}, confined)) GTEST_SKIP() << "system calls cannot be refused here";
    InstalledProgram program;
    QProcess ln;
    ln.setChildProcessModifier(confined);
    ln.start("ln", {program.database, program.dir.filePath("other")});
    ASSERT_TRUE(ln.waitForFinished(20000));
    ASSERT_NE(ln.exitCode(), 0) << "the confinement lets a second name be made";

    QProcess first;
    program.start(first, {}, ::geteuid(), 077, confined);
    ASSERT_TRUE(program.heldBy(first)) << first.readAllStandardError().toStdString();
    const struct stat made = lstatOf(program.lock);
    EXPECT_EQ(made.st_mode & 07777, 0666u);
    EXPECT_TRUE(bytesOf(program.lock).startsWith(QByteArray::number(first.processId()) + "\n"));
    std::vector<std::unique_ptr<Holder>> starts;
    for (int i = 0; i < 6; ++i)
        starts.push_back(std::make_unique<Holder>(program.database, confined));
    for (auto& start : starts)
        EXPECT_EQ(start->refusal(), "LUMO is already running with the database " + program.database + kRunning);
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);

    Holder next(program.database, confined);
    ASSERT_TRUE(next.held()) << next.p.readAllStandardError().toStdString();
    EXPECT_TRUE(bytesOf(program.lock).startsWith(QByteArray::number(next.p.processId()) + "\n"));
    EXPECT_TRUE(next.close());
    EXPECT_EQ(bytesOf(program.lock), QByteArray());
    EXPECT_EQ(lstatOf(program.lock).st_ino, made.st_ino);
    EXPECT_EQ(QDir(program.dir.path())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList({"Lumo.mdb", "Lumo.mdb.lock", "lumowin"}));
}

// A lock file deleted just as a start locks it (as a message advises, or by hand)
// keeps nobody off: the start meanwhile makes a new one, and of the two one runs.
TEST(CopyLock, ALockFileDeletedJustAsAStartLocksItLeavesOneCopyRunning) {
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "a file left by a crash" : "no file");
        InstalledProgram program;
        if (left) writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        QProcess paused, meanwhile;
        program.start(paused, pausedAt("held"));
        ASSERT_TRUE(waitFor([&] { return flockHolder(program.lock) == paused.processId(); }));
        ASSERT_TRUE(QFile::remove(program.lock));
        program.start(meanwhile);
        EXPECT_TRUE(program.heldBy(meanwhile)) << meanwhile.readAllStandardError().toStdString();
        release(paused);
        EXPECT_TRUE(program.turnedAway(paused)) << paused.readAllStandardError().toStdString();
        EXPECT_EQ(meanwhile.state(), QProcess::Running);
        stop(paused);
        stop(meanwhile);
    }
}

// Where the kernel's list of locks cannot be read, or reads empty as a container
// may show it, a start never says that no copy holds a file it may not open, nor
// advises deleting it: done as it says, one copy runs. A file of more names is
// still neither locked nor written: whether a copy holds it is asked of the kernel
// directly.
TEST(CopyLock, AListOfLocksThatCannotBeReadNeverSaysThatNoCopyHoldsTheFile) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to hide the list and start as another user";
    const QTemporaryDir cover;
    if (!runs({"true"}, listOfLocksMasked(cover))) GTEST_SKIP() << "cannot hide the list here";
    const QString unknown = ", which keeps a second copy of LUMO off the database, could not be "
                            "opened: " +
                            qt_error_string(EACCES) +
                            ". LUMO cannot tell whether a copy of LUMO holds it.";
    enum Left { Unreadable, TwoNames };
    const struct {
        const char* name;
        Left left;
        bool copyRuns;
    } cases[] = {
        {"unreadable, held by a copy", Unreadable, true},
        {"unreadable, held by none", Unreadable, false},
        {"of two names, held by a copy", TwoNames, true},
        {"of two names, held by none", TwoNames, false},
    };
    for (const bool readable : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(readable ? "the list reads empty" : "the list cannot be read");
            InstalledProgram program;
            program.share(0777);
            const QString snapshot = program.dir.filePath("snapshot.lock");
            QProcess root, other, again;
            if (c.copyRuns) {
                program.start(root);
                ASSERT_TRUE(program.heldBy(root)) << root.readAllStandardError().toStdString();
            } else {
                writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n");
            }
            if (c.left == Unreadable) {
                ASSERT_EQ(::chmod(QFile::encodeName(program.lock).constData(), 0600), 0);
            } else {
                ASSERT_EQ(::link(QFile::encodeName(program.lock), QFile::encodeName(snapshot)), 0);
            }
            const QByteArray held = bytesOf(program.lock);
            const struct stat was = lstatOf(program.lock);
            const std::function<void()> masked = listOfLocksMasked(program.dir, readable);
            program.start(other, {}, kNobody, 022, masked);
            const QString said = program.refusal(other);
            EXPECT_FALSE(said.contains("No copy of LUMO on this computer holds it")) << said.toStdString();
            if (c.left == Unreadable) {
                EXPECT_FALSE(said.contains("delete", Qt::CaseInsensitive)) << said.toStdString();
                EXPECT_TRUE(said.contains("LUMO could not start: the file " + program.lock + unknown +
                                          openToAll(program.lock, "the user root")))
                    << said.toStdString();
            } else if (c.copyRuns) {
                EXPECT_TRUE(said.contains("LUMO is already running with the database " +
                                          program.database + kRunning))
                    << said.toStdString();
            } else {
                EXPECT_TRUE(said.contains("has 2 names (hard links)")) << said.toStdString();
            }
            EXPECT_EQ(bytesOf(program.lock), held);
            EXPECT_EQ(lstatOf(program.lock).st_mtim.tv_nsec, was.st_mtim.tv_nsec);
            if (c.left == Unreadable) {
                // Done as it says, the next start runs only where no copy does.
                SCOPED_TRACE(follow(said, program.lock).toStdString());
                program.start(again, {}, kNobody, 022, masked);
                if (c.copyRuns)
                    EXPECT_TRUE(program.turnedAway(again)) << again.readAllStandardError().toStdString();
                else
                    EXPECT_TRUE(program.heldBy(again)) << again.readAllStandardError().toStdString();
            }
            if (c.copyRuns) {
                EXPECT_TRUE(program.heldBy(root));
            }
            stop(again);
            stop(root);
        }
}

// Where a share carries only record locks, they are the lock: a file on which
// another holds one is not taken over, also by a user who may only read it, and
// every copy holds one, on a file it made as on one it took over.
TEST(CopyLock, AFileOnWhichAnotherHoldsARecordLockIsNotTakenOver) {
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    const QString lock = copyLockOf(path);
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        int command;
        short type;
        bool mayOnlyRead;
    } cases[] = {
        {"an open file's write lock", F_OFD_SETLK, F_WRLCK, false},
        {"a process's write lock", F_SETLK, F_WRLCK, false},
        {"an open file's read lock, met by a user who may only read", F_OFD_SETLK, F_RDLCK, true},
        {"a process's write lock, met by a user who may only read", F_SETLK, F_WRLCK, true},
    };
    const QByteArray note = "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.mayOnlyRead && !root) continue;
        writeFile(lock, note);
        QFile other(lock);
        ASSERT_TRUE(other.open(QIODevice::ReadWrite));
        struct flock whole = {};
        whole.l_type = c.type;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(::fcntl(other.handle(), c.command, &whole), 0);
        const gid_t group = ::getegid();
        if (c.mayOnlyRead) {
            ASSERT_TRUE(::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0);
        }
        const CopyLockResult taken = LockDatabase(path);
        if (c.mayOnlyRead) {
            ASSERT_TRUE(::seteuid(0) == 0 && ::setegid(group) == 0);
        }
        EXPECT_EQ(taken.found, LockFound::Running);
        EXPECT_EQ(taken.lock, nullptr);
        EXPECT_EQ(bytesOf(lock), note);
    }

    // Held, its record lock shows to every other open file.
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "made" : "taken over");
        if (made) ASSERT_TRUE(QFile::remove(lock));
        else writeFile(lock, note);
        CopyLockResult taken = LockDatabase(path);
        ASSERT_NE(taken.lock, nullptr);
        QFile other(lock);
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        struct flock first = {};
        first.l_type = F_RDLCK;
        first.l_whence = SEEK_SET;
        first.l_len = 1;
        ASSERT_EQ(::fcntl(other.handle(), F_OFD_GETLK, &first), 0);
        EXPECT_EQ(first.l_type, F_WRLCK);
    }
}

// A copy that holds a file this user may not open is seen from a container with a
// list of locks of its own, where only the copy's record lock shows, and where
// Lumo.mdb is bound into the program's folder from another file system.
TEST(CopyLock, ACopyIsSeenFromAContainerAndThroughADatabaseBoundFromElsewhere) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root for namespaces and mounts";
    if (!runs({"unshare", "--pid", "--fork", "--mount-proc", "true"}))
        GTEST_SKIP() << "cannot make a container here";
    for (const bool container : {true, false}) {
        SCOPED_TRACE(container ? "from a container" : "a database bound from elsewhere");
        QTemporaryDir elsewhere;
        InstalledProgram program;
        const QByteArray bound = QFile::encodeName(program.database);
        if (!container) {
            if (::mount("lumo-elsewhere", QFile::encodeName(elsewhere.path()), "tmpfs", 0, "mode=0777") != 0)
                GTEST_SKIP() << "cannot mount a file system here";
            DE::createDatabase(elsewhere.filePath("Lumo.mdb"));
            ASSERT_EQ(::mount(QFile::encodeName(elsewhere.filePath("Lumo.mdb")), bound, nullptr,
                              MS_BIND, nullptr), 0);
        }
        program.share(0777);
        QProcess root, other;
        program.start(root);
        ASSERT_TRUE(program.heldBy(root)) << root.readAllStandardError().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(program.lock).constData(), 0600), 0);
        if (container)
            program.start(other, {}, ::geteuid(), 022, {},
                          {"unshare", "--pid", "--fork", "--mount-proc", "--", "setpriv",
                           QStringLiteral("--reuid=%1").arg(kNobody),
                           QStringLiteral("--regid=%1").arg(kNobody), "--clear-groups"});
        else
            program.start(other, {}, kNobody);
        EXPECT_TRUE(program.turnedAway(other)) << other.readAllStandardError().toStdString();
        EXPECT_TRUE(program.heldBy(root));
        stop(root);
        if (!container) {
            ::umount(bound.constData());
            ::umount(QFile::encodeName(elsewhere.path()));
        }
    }
}

// On a share that locks only a file open to write (NFS), a user who may only read
// the lock file is told so, not that the folder cannot lock files; a copy that
// holds it there is still seen by its record lock.
TEST(CopyLock, WhereOnlyAFileOpenToWriteCanBeLockedTheAdviceSaysSo) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the confinement is written for x86-64";
#endif
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start as another user";
    if (!runs({"true"}, confinedFileSystem(LockOnlyToWrite))) GTEST_SKIP() << "system calls cannot be refused here";
    QTemporaryDir dir;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    const QString lock = copyLockOf(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    writeFile(lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n", 0644);
    const std::function<void()> share = asUser(kNobody, confinedFileSystem(LockOnlyToWrite));
    {
        Holder reader(path, share);
        EXPECT_EQ(reader.refusal(),
                  "LUMO could not start: the file " + lock +
                      ", which keeps a second copy of LUMO off the database, could not be locked: " +
                      qt_error_string(EBADF) +
                      ". Here a file can be locked only by a user who may write it, and you may "
                      "only read this one." +
                      openToAll(lock, "the user root"));
    }
    Holder copy(path);
    ASSERT_TRUE(copy.held());
    Holder reader(path, share);
    EXPECT_EQ(reader.refusal(), "LUMO is already running with the database " + path + kRunning);
    EXPECT_TRUE(copy.close());
}

// A lock file this user may not open, or on a share where only a file open to write
// can be locked may only read, whose owner's copy crashed: the owner starts LUMO
// between the refusal and the next step of the user who was refused, or had already
// opened it and stalled before locking it. Done as the refusal says, whatever it
// says, the refused user's next start finds the owner's copy running.
TEST(CopyLock, FollowingTheAdviceOfARefusalNeverLeavesTwoCopiesRunning) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start copies as other users";
    const std::function<void()> share = confinedFileSystem(LockOnlyToWrite);
    const bool confines = runs({"true"}, share);
    enum Way { OwnerStartsAfter, OwnerStalledBefore, ShareLocksOnlyToWrite };
    const struct {
        const char* name;
        Way way;
        mode_t lockMode;
    } cases[] = {
        {"unreadable, its owner starts after the refusal", OwnerStartsAfter, 0600},
        {"unreadable, its owner's start stalled between opening and locking", OwnerStalledBefore, 0600},
        {"readable only, on a share that locks only files open to write", ShareLocksOnlyToWrite, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.way == ShareLocksOnlyToWrite && !confines) continue;
        InstalledProgram program;
        program.share(0777);
        writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n",
                  c.lockMode);
        ASSERT_EQ(::chown(QFile::encodeName(program.lock).constData(), kNobody, kNobody), 0);
        QProcess owner, refused, again;
        if (c.way == OwnerStalledBefore) {
            program.start(owner, pausedAt("opened"), kNobody);
            ASSERT_TRUE(waitFor([&] {
                return hasOpen(owner.processId(), program.lock) && flockHolder(program.lock) == 0;
            }));
        }
        program.start(refused, {}, kUserA, 022, c.way == ShareLocksOnlyToWrite ? share : nullptr);
        const QString said = program.refusal(refused);
        ASSERT_TRUE(said.contains("LUMO could not start: the file " + program.lock))
            << said.toStdString();
        if (c.way == OwnerStalledBefore)
            release(owner);
        else
            program.start(owner, {}, kNobody);
        ASSERT_TRUE(program.heldBy(owner)) << owner.readAllStandardError().toStdString();
        SCOPED_TRACE(follow(said, program.lock).toStdString());
        // Where this user may write the file, such a share locks it: no confinement.
        program.start(again, {}, kUserA);
        EXPECT_TRUE(program.turnedAway(again)) << again.readAllStandardError().toStdString();
        EXPECT_TRUE(program.heldBy(owner));
        stop(again);
        stop(owner);
    }
}

// On btrfs the kernel's list of locks names files by a device that stat does not
// give, at the top of the file system as in a subvolume: a copy that holds a file
// that another user may not open is still seen.
TEST(CopyLock, OnBtrfsACopyThatHoldsAFileThisUserMayNotOpenIsSeen) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
    QTemporaryDir work;
    ASSERT_EQ(::chmod(QFile::encodeName(work.path()).constData(), 0755), 0);
    const QString image = work.filePath("btrfs.img"), top = work.filePath("btrfs");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(qint64(160) << 20));
    }
    ASSERT_TRUE(QDir().mkdir(top));
    ASSERT_TRUE(runs({"mkfs.btrfs", "-q", image})) << "mkfs.btrfs (btrfs-progs) is needed";
    if (!runs({"mount", "-o", "loop", image, top}))
        GTEST_SKIP() << "no loop device, or no btrfs in this kernel";
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(top)};
    ASSERT_TRUE(runs({"btrfs", "subvolume", "create", top + "/subvolume"}));
    for (const QString& in : {top, top + "/subvolume"}) {
        SCOPED_TRACE(in.toStdString());
        ASSERT_EQ(::chmod(QFile::encodeName(in).constData(), 0755), 0);
        InstalledProgram program(in);
        program.share(0777);
        QProcess root, other;
        program.start(root);
        ASSERT_TRUE(program.heldBy(root)) << root.readAllStandardError().toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(program.lock).constData(), 0600), 0);
        program.start(other, {}, kNobody);
        EXPECT_TRUE(program.turnedAway(other)) << other.readAllStandardError().toStdString();
        EXPECT_TRUE(program.heldBy(root));
        stop(root);
    }
}

// A sandbox whose filter refuses faccessat2 (glibc's faccessat asks it first), or
// every question whether a file may be written, with EPERM: the start goes on
// where the rights allow it, to the lock and the database, and is refused where the
// file's rights themselves deny writing.
TEST(CopyLock, ARefusedQuestionAboutRightsRefusesAStartOnlyWhereTheRightsDeny) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the confinement is written for x86-64";
#endif
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start as other users";
    if (!runs({"true"}, refusingQuestions(true))) GTEST_SKIP() << "system calls cannot be refused here";
    enum Who { Root, Nobody, GroupMember };
    const QString database = "LUMO could not start: the database %1 cannot be written: ";
    const QString folder = "LUMO could not start: no file can be made in the folder %2: ";
    const struct {
        const char* name;
        bool writing;
        Who who;
        mode_t folder, database;
        QString said; // runs when empty; %1 the database, %2 its folder
    } cases[] = {
        {"faccessat2, root", false, Root, 0755, 0644, {}},
        {"faccessat2, a user of a shared folder", false, Nobody, 0777, 0666, {}},
        // The system's own reason, where it can give one.
        {"faccessat2, a user who may not write the database", false, Nobody, 0777, 0644,
         database + qt_error_string(EACCES) + "."},
        {"writing, root", true, Root, 0755, 0644, {}},
        {"writing, a user of a shared folder", true, Nobody, 0777, 0666, {}},
        {"writing, a user of the folder's group", true, GroupMember, 0770, 0660, {}},
        {"writing, a user who may not write the database", true, Nobody, 0777, 0644,
         database + qt_error_string(EPERM) + "."},
        {"writing, a user who may not write the folder", true, Nobody, 0755, 0666,
         folder + qt_error_string(EPERM) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledProgram program;
        ASSERT_EQ(::chown(QFile::encodeName(program.dir.path()).constData(), 0, kSharedGroup), 0);
        ASSERT_EQ(::chown(QFile::encodeName(program.database).constData(), 0, kSharedGroup), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(program.dir.path()).constData(), c.folder), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(program.database).constData(), c.database), 0);
        QProcess start;
        const std::function<void()> sandbox = refusingQuestions(c.writing);
        if (c.who == GroupMember)
            program.start(start, {}, ::geteuid(), 022, sandbox, asMember(kNobody));
        else
            program.start(start, {}, c.who == Root ? ::geteuid() : kNobody, 022, sandbox);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(program.heldBy(start)) << start.readAllStandardError().toStdString();
        } else {
            const QString said = program.refusal(start);
            EXPECT_TRUE(said.contains(QString(c.said)
                                          .replace("%1", program.database)
                                          .replace("%2", program.dir.path())))
                << said.toStdString();
            EXPECT_TRUE(said.contains("Ask an administrator to give you these rights")) << said.toStdString();
        }
        stop(start);
    }
}

// A copy of one user's ended while it saved changes, and left a journal that SQLite
// must undo, and then remove, before anyone can read the database: in a shared folder
// without the bit that gives new files its group, another user may not write it; in
// a sticky folder open to all, another user may not remove it, and the folder's owner
// may do so but undo it only where the file's rights let them write it. Another
// user's start names the journal, beside the database itself where Lumo.mdb is a
// link to it, says who may free it and how, changes nothing and lets the lock go;
// once that is done, that start runs, the unfinished changes undone. While a copy
// holds the lock, a journal is that copy's of the moment: a start is told that it runs.
TEST(CopyLock, AJournalACrashLeftThatThisUserMayNotUndoIsNamedAtTheStart) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start copies as other users";
    enum Remedy { OwnerStarts, AdministratorShares, AdministratorStarts, FolderOwnerStarts };
    enum Said { MayNotWrite, MayNotRemove, MayNotRemoveFolderOwnerMay };
    // SQLite gives the journal the database's rights, and the group of the user
    // whose copy made it.
    const struct {
        const char* name;
        mode_t folder;
        uid_t folderOwner;
        mode_t database;
        bool linked; // Lumo.mdb beside the program is a link to the database
        Said said;
        Remedy remedy;
    } cases[] = {
        {"a group's folder, its owner starts", 0775, 0, 0664, false, MayNotWrite, OwnerStarts},
        {"a group's folder, an administrator shares it", 0775, 0, 0664, false, MayNotWrite,
         AdministratorShares},
        {"a group's folder reached by a link, its owner starts", 0775, 0, 0664, true, MayNotWrite,
         OwnerStarts},
        {"a sticky folder, its owner starts", 01777, 0, 0666, false, MayNotRemove, OwnerStarts},
        {"another user's sticky folder, a journal of the group's, an administrator starts", 01777,
         kUserB, 0664, false, MayNotRemove, AdministratorStarts},
        {"another user's sticky folder, the folder's owner starts", 01777, kUserB, 0666, false,
         MayNotRemoveFolderOwnerMay, FolderOwnerStarts},
        {"a sticky folder reached by a link, an administrator starts", 01777, 0, 0666, true,
         MayNotRemove, AdministratorStarts},
    };
    auto round = [&](const auto& c) {
        InstalledProgram program;
        QTemporaryDir elsewhere;
        const QString folder = c.linked ? elsewhere.path() : program.dir.path();
        const QString database = folder + "/Lumo.mdb";
        if (c.linked) {
            DE::createDatabase(database);
            ASSERT_TRUE(QFile::remove(program.database));
            ASSERT_TRUE(QFile::link(database, program.database));
            ASSERT_EQ(::chmod(QFile::encodeName(program.dir.path()).constData(), 0755), 0);
            program.lock = copyLockOf(database);
        }
        const QByteArray dir = QFile::encodeName(folder), db = QFile::encodeName(database);
        ASSERT_EQ(::chown(dir.constData(), c.folderOwner, kSharedGroup), 0);
        ASSERT_EQ(::chown(db.constData(), 0, kSharedGroup), 0);
        ASSERT_EQ(::chmod(dir.constData(), c.folder), 0);
        ASSERT_EQ(::chmod(db.constData(), c.database), 0);
        const QString journal = database + "-journal";
        const QByteArray before = bytesOf(database);
        ASSERT_TRUE(crashWhileSaving(database, kNobody));
        ASSERT_GT(QFileInfo(journal).size(), 0);
        ASSERT_EQ(lstatOf(journal).st_uid, kNobody);
        const QByteArray crashed = bytesOf(database), left = bytesOf(journal);
        ASSERT_NE(crashed, before) << "the crash should have written some of its changes";

        {
            Holder running(database);
            ASSERT_TRUE(running.held());
            QProcess meanwhile;
            program.start(meanwhile, {}, ::geteuid(), 022, {}, asMember(kUserA));
            EXPECT_TRUE(program.turnedAway(meanwhile)) << meanwhile.readAllStandardError().toStdString();
            EXPECT_TRUE(running.close());
        }

        test::ScriptedPrompt prompt;
        std::unique_ptr<DE> de;
        {
            const AsUser other(kUserA, {kSharedGroup});
            ASSERT_TRUE(other.ok());
            de = DE::initialize(program.dir.path(), "lumowin", prompt);
        }
        EXPECT_EQ(de, nullptr);
        const QString quotedDb = "'" + database + "'", file = "'" + journal + "'";
        const QString crash =
            "LUMO could not start: a copy of LUMO that ended without closing while "
            "it was saving changes to the database " +
            database + " left the file " + journal + " behind, and you may not ";
        const QString undone =
            ".\r\n\r\nThe database cannot be opened until the changes that copy "
            "had not finished saving are undone. Ask the user nobody, whose copy "
            "it was, to start LUMO once: that undoes them and removes the file. ";
        EXPECT_EQ(
            prompt.texts(),
            QStringList{
                c.said == MayNotWrite
                    ? crash + "write that file: " + qt_error_string(EACCES) + undone +
                          "Or ask an administrator to give the file the same owner and rights "
                          "as the database with the command\r\n\r\nchown --reference=" +
                          quotedDb + " " + file + " && chmod --reference=" + quotedDb + " " + file +
                          "\r\n\r\nThen start LUMO again."
                    : crash + "remove that file: in the folder " + folder +
                          " only the owner of a file, the owner of the folder or an "
                          "administrator may remove it" +
                          undone + "Or ask " +
                          (c.said == MayNotRemoveFolderOwnerMay
                               ? "the owner of the folder (" + called(kUserB) + ") or "
                               : "") +
                          "an administrator to start LUMO once, which does the same. Then "
                          "start LUMO again."});
        EXPECT_EQ(prompt.shown.value(0).icon, PromptIcon::Critical);
        EXPECT_EQ(bytesOf(journal), left);
        EXPECT_EQ(bytesOf(database), crashed);
        // The lock went with the start, its note cleared.
        EXPECT_EQ(flockHolder(program.lock), 0);
        EXPECT_EQ(bytesOf(program.lock), QByteArray());

        if (c.remedy == AdministratorShares) {
            SCOPED_TRACE(follow(prompt.lastText(), program.lock).toStdString());
        } else {
            QProcess frees;
            if (c.remedy == AdministratorStarts)
                program.start(frees);
            else
                program.start(frees, {}, ::geteuid(), 022, {},
                              asMember(c.remedy == OwnerStarts ? kNobody : kUserB));
            EXPECT_TRUE(program.heldBy(frees)) << frees.readAllStandardError().toStdString();
            EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(journal); }));
            stop(frees);
        }
        QProcess other;
        program.start(other, {}, ::geteuid(), 022, {}, asMember(kUserA));
        EXPECT_TRUE(program.heldBy(other)) << other.readAllStandardError().toStdString();
        EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(journal); }));
        stop(other);
        EXPECT_EQ(bytesOf(database), before);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        round(c);
    }
}

// Two program folders whose Lumo.mdb is a link to one database: the lock lives
// beside the database itself, so a copy started in one keeps a start in the other
// off.
TEST(CopyLock, ProgramFoldersLinkedToOneDatabaseRunOneCopy) {
    QTemporaryDir shared;
    const QString database = shared.filePath("Lumo.mdb");
    DE::createDatabase(database);
    InstalledProgram first, second;
    for (InstalledProgram* program : {&first, &second}) {
        ASSERT_TRUE(QFile::remove(program->database));
        ASSERT_TRUE(QFile::link(database, program->database));
        program->lock = copyLockOf(database);
    }
    QProcess running, start;
    first.start(running);
    ASSERT_TRUE(first.heldBy(running)) << running.readAllStandardError().toStdString();
    second.start(start);
    EXPECT_TRUE(second.turnedAway(start)) << start.readAllStandardError().toStdString();
    EXPECT_TRUE(first.heldBy(running));
    stop(running);
}

// A program that a copy starts (lp, to print) does not inherit its lock: once the
// copy ends, the next start gets it while that program still runs.
TEST(CopyLock, AProgramACopyStartsDoesNotKeepTheLock) {
    for (const bool made : {true, false}) {
        SCOPED_TRACE(made ? "a file it made" : "a file it took over");
        QTemporaryDir dir;
        const QString path = dir.filePath("Lumo.mdb");
        DE::createDatabase(path);
        if (!made) writeFile(copyLockOf(path), "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        CopyLockResult copy = LockDatabase(path);
        ASSERT_NE(copy.lock, nullptr);
        QProcess printing;
        printing.start("sleep", {"30"});
        ASSERT_TRUE(printing.waitForStarted(20000));
        copy.lock.reset();
        const CopyLockResult next = LockDatabase(path);
        EXPECT_EQ(next.found, LockFound::Held) << CopyLockMessage(next).toStdString();
        EXPECT_EQ(printing.state(), QProcess::Running);
        stop(printing);
    }
}

// Another computer's copy writes its note just as a start here locks the file (the
// share does not carry its lock here): the start does not take the file, which
// keeps that computer's note.
TEST(CopyLock, AStartDoesNotTakeAFileThatAnotherComputerNamedAsItLockedIt) {
    const QByteArray office = "4242\nlumowin\nthe-office-pc\n";
    for (const bool left : {false, true}) {
        SCOPED_TRACE(left ? "a file left by a crash" : "no file");
        InstalledProgram program;
        if (left) writeFile(program.lock, "99999999\nLUMO\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        QProcess start;
        program.start(start, pausedAt("held"));
        ASSERT_TRUE(waitFor([&] { return flockHolder(program.lock) == start.processId(); }));
        {
            QFile note(program.lock);
            ASSERT_TRUE(note.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(note.write(office), office.size());
        }
        release(start);
        const QString said = program.refusal(start);
        EXPECT_TRUE(said.contains(officeRunning(program.database, program.lock))) << said.toStdString();
        EXPECT_EQ(bytesOf(program.lock), office);
        EXPECT_EQ(flockHolder(program.lock), 0);
        stop(start);
    }
}

// Two users meet something at the lock file's path that no copy holds, and both are
// told the same before either acts. Each does as told in turn, through sh exactly as
// written (or an administrator does it for them, where the message says to ask one):
// the first, then starts; the second, then starts. Exactly one copy runs, on the
// file that the first one's start made or took, which the second one's command left
// as it was: also where the first start is paused at a step as the second acts, and
// where a snapshot of the folder gave the running copy's file a second name before
// the second acts. The folder's name holds a quote and a blank, as the commands must.
TEST(CopyLock, AdviceFollowedByTwoUsersInTurnLeavesOneCopyRunning) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start copies as other users";
    QTemporaryDir parent;
    const QString in = parent.filePath("kim's lumo");
    ASSERT_TRUE(QDir().mkdir(in));
    ASSERT_EQ(::chmod(QFile::encodeName(parent.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(in).constData(), 0755), 0);
    auto office = [](mode_t mode) {
        return [mode](const QString& lock, const QString&) {
            writeFile(lock, "4242\nlumowin\nthe-office-pc\n", mode);
            return QFileInfo::exists(lock);
        };
    };
    auto folder = [](const QString& lock, const QString&) { return QDir().mkdir(lock); };
    auto link = [](const QString& to) {
        return [to](const QString& lock, const QString& dir) {
            return QFile::link(dir + "/" + to, lock);
        };
    };
    auto twoNames = [](const QString& lock, const QString& dir) {
        writeFile(dir + "/notes.txt", "notes\n");
        return ::link(QFile::encodeName(dir + "/notes.txt"), QFile::encodeName(lock)) == 0;
    };
    auto pipe = [](const QString& lock, const QString&) {
        return ::mkfifo(QFile::encodeName(lock), 0644) == 0;
    };
    const struct {
        const char* name;
        std::function<bool(const QString& lock, const QString& dir)> make;
        mode_t folder;
        bool administrator; // does it for each user, who may not
        bool snapshot = false;
    } cases[] = {
        {"another computer's file", office(0666), 0777, false},
        {"another computer's file the users may not write", office(0644), 01777, true},
        {"a folder", folder, 0777, false},
        {"a folder in a sticky folder", folder, 01777, true},
        {"a link to a file", link("notes.txt"), 0777, false},
        {"a link to nowhere in a sticky folder", link("nowhere"), 01777, true},
        {"a file of two names", twoNames, 0777, false},
        {"a file of two names, then the running copy's file given a second name", twoNames, 0777,
         false, true},
        {"a pipe", pipe, 0777, false},
    };
    // The first start is paused at no step, or once it has the file but does not
    // yet hold it, or once it holds it.
    enum Pause { None, Opened, Held };
    auto round = [&](const auto& c, Pause pause) {
        InstalledProgram program(in);
        program.share(c.folder);
        ASSERT_TRUE(c.make(program.lock, program.dir.path()));
        // Only the message, without what Qt says of the user's environment.
        auto message = [&](QProcess& p) {
            const QString all = program.refusal(p);
            return all.mid(all.indexOf("LUMO ")).trimmed();
        };
        QProcess told[2];
        program.start(told[0], {}, kNobody);
        program.start(told[1], {}, kUserA);
        const QString said = message(told[0]);
        EXPECT_EQ(message(told[1]), said);
        EXPECT_TRUE(said.contains("with the command")) << said.toStdString();

        const Done first = doAsTold(said, program.lock, c.administrator ? 0 : kNobody);
        EXPECT_TRUE(first.ok) << first.what.toStdString();
        QProcess firstStart, secondStart;
        const bool there = lstatOf(program.lock).st_nlink > 0;
        program.start(firstStart,
                      pause == None ? QStringList()
                                    : pausedAt(pause == Held ? "held"
                                               : there       ? "opened"
                                                             : "made"),
                      kNobody);
        ASSERT_TRUE(waitFor([&] {
            if (pause == Opened)
                return hasOpen(firstStart.processId(), program.lock) &&
                       flockHolder(program.lock) == 0;
            return firstStart.state() != QProcess::Running ||
                   flockHolder(program.lock) == firstStart.processId();
        }));
        ASSERT_EQ(firstStart.state(), QProcess::Running)
            << firstStart.readAllStandardError().toStdString();
        const struct stat taken = lstatOf(program.lock);
        if (c.snapshot) {
            ASSERT_EQ(::link(QFile::encodeName(program.lock),
                             QFile::encodeName(program.dir.filePath("snapshot.lock"))),
                      0);
        }
        // The second one's command may find nothing left to do, and say so.
        const Done second = doAsTold(said, program.lock, c.administrator ? 0 : kUserA);
        SCOPED_TRACE((first.what + " then " + second.what).toStdString());
        program.start(secondStart, {}, kUserA);
        if (pause != None) {
            EXPECT_TRUE(waitFor([&] {
                return secondStart.state() == QProcess::NotRunning ||
                       secondStart.waitForFinished(5) ||
                       flockHolder(program.lock) == secondStart.processId();
            }));
            release(firstStart);
        }
        // A start paused before it held the file gives way to the start meanwhile.
        QProcess& runs = pause == Opened ? secondStart : firstStart;
        QProcess& ends = pause == Opened ? firstStart : secondStart;
        EXPECT_TRUE(program.turnedAway(ends)) << ends.readAllStandardError().toStdString();
        EXPECT_TRUE(program.heldBy(runs)) << runs.readAllStandardError().toStdString();
        const struct stat now = lstatOf(program.lock);
        EXPECT_TRUE(S_ISREG(now.st_mode));
        EXPECT_EQ(now.st_ino, taken.st_ino);
        EXPECT_EQ(now.st_nlink, c.snapshot ? 2u : 1u);
        // Its note is the running copy's, where that copy may write the file.
        if (now.st_mode & S_IWOTH) {
            EXPECT_TRUE(waitFor([&] {
                return bytesOf(program.lock)
                    .startsWith(QByteArray::number(runs.processId()) + "\n");
            })) << bytesOf(program.lock).toStdString();
        }
        stop(runs);
        stop(ends);
    };
    for (const auto& c : cases)
        for (const Pause pause : {None, Opened, Held}) {
            if (c.snapshot && pause != None) continue;
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(pause == None     ? "the first start runs before the second acts"
                         : pause == Opened ? "the first start paused before it holds the file"
                                           : "the first start paused once it holds the file");
            round(c, pause);
        }
}

// In a sticky folder only the owner of what stands at the lock path, the folder's
// owner or an administrator may remove it: they are told to remove it, anyone else
// to ask one of them.
TEST(CopyLock, InAStickyFolderTheAdviceSaysWhoMayDelete) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to start as other users";
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    const QString database = dir.filePath("Lumo.mdb"), lock = database + ".lock";
    const QString notes = dir.filePath("notes.txt");
    DE::createDatabase(database);
    writeFile(notes, "notes\n");
    ASSERT_TRUE(QFile::link(notes, lock));
    ASSERT_EQ(::lchown(QFile::encodeName(lock).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(folder.constData(), kUserA, kUserA), 0);
    ASSERT_EQ(::chmod(folder.constData(), 01777), 0);
    const QString start = "LUMO could not start: the file " + lock +
                          ", which keeps a second copy of LUMO off the database, is a link to " + notes +
                          ". LUMO neither writes through a link nor removes it.\r\n\r\n";
    const QString command = " with the command\r\n\r\nfind '" + lock +
                            "' -maxdepth 0 -type l -delete\r\n\r\nwhich removes it only while it "
                            "is a link, then start LUMO again.";
    const QString itself = start + "Remove the link (what it leads to stays as it is)" + command;
    const QString ask = start +
                        "Ask its owner or an administrator to remove the link (what it "
                        "leads to stays as it is)" +
                        command;
    const struct {
        const char* name;
        uid_t uid;
        QString said;
    } cases[] = {
        {"an administrator", 0, itself},
        {"the folder's owner", kUserA, itself},
        {"the link's owner", kNobody, itself},
        {"another user", kUserB, ask},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Holder looking(database, c.uid == 0 ? std::function<void()>() : asUser(c.uid));
        EXPECT_EQ(looking.refusal(), c.said);
    }
}

// What a start is told for each reason it did not get the lock: the advice follows
// the system's reason, and a file that some start may take meanwhile (one this user
// may not open or may only read, whether a copy holds it or not, or one that could
// not be opened at all) is never called one to delete. Another computer's file is
// to be freed there first.
TEST(CopyLock, TheAdviceFollowsTheReasonAndNeverDeletesAFileAStartMayTake) {
    const QString folder = "/opt/lumo", database = folder + "/Lumo.mdb", lock = database + ".lock";
    const QString failed = "LUMO could not start: the file " + lock +
                           ", which keeps a second copy of LUMO off the database, could not be ";
    const QString room = "\r\n\r\nMake room on the disk that holds the folder " + folder +
                         ", then start LUMO again.";
    const QString rights = "\r\n\r\nEvery user of LUMO needs the right to write the folder " + folder +
                           " and the file Lumo.mdb in it. Ask an administrator to give you these "
                           "rights, then start LUMO again.";
    const uid_t me = ::geteuid();
    // Named where the system knows the user, else by number.
    const uid_t nobody = me == kNobody ? 0 : kNobody, unnamed = kUserA;
    const QString nobodyCalled = me == kNobody ? "the user root" : "the user nobody";
    const struct {
        const char* name;
        LockFound found;
        int error;
        uid_t owner;
        bool unheld, full;
        QString said;
    } cases[] = {
        {"disk full", LockFound::NotCreated, ENOSPC, 0, false, false,
         failed + "created: " + qt_error_string(ENOSPC) + "." + room},
        {"quota used up", LockFound::NotCreated, EDQUOT, 0, false, false,
         failed + "created: " + qt_error_string(EDQUOT) + "." + room},
        {"disk full, said as not allowed", LockFound::NotCreated, EPERM, 0, false, true,
         failed + "created: " + qt_error_string(EPERM) + "." + room},
        {"disk that may only be read", LockFound::NotCreated, EROFS, 0, false, false,
         failed + "created: " + qt_error_string(EROFS) + ".\r\n\r\nThe folder " + folder +
             " is on a disk that may only be read. Copy the program together with the database "
             "Lumo.mdb to a folder on a disk that may be written to, and start LUMO from there."},
        {"folder not to be written", LockFound::NotCreated, EACCES, 0, false, false,
         failed + "created: " + qt_error_string(EACCES) + "." + rights},
        {"folder not to be written, by a rule", LockFound::NotCreated, EPERM, 0, false, false,
         failed + "created: " + qt_error_string(EPERM) + "." + rights},
        {"unreadable, no copy here holds it", LockFound::NotOpened, EACCES, nobody, true, false,
         failed + "opened: " + qt_error_string(EACCES) +
             ". No copy of LUMO on this computer holds it now." + openToAll(lock, nobodyCalled)},
        {"unreadable, cannot tell", LockFound::NotOpened, EACCES, nobody, false, false,
         failed + "opened: " + qt_error_string(EACCES) +
             ". LUMO cannot tell whether a copy of LUMO holds it." + openToAll(lock, nobodyCalled)},
        {"unreadable, of a user without a name", LockFound::NotOpened, EACCES, unnamed, true, false,
         failed + "opened: " + qt_error_string(EACCES) +
             ". No copy of LUMO on this computer holds it now." +
             openToAll(lock, "the user number 65533")},
        {"unreadable, this user's own", LockFound::NotOpened, EACCES, me, true, false,
         failed + "opened: " + qt_error_string(EACCES) +
             ". No copy of LUMO on this computer holds it now." + openToAll(lock, "")},
        {"not opened for another reason", LockFound::NotOpened, EIO, nobody, false, false,
         failed + "opened: " + qt_error_string(EIO) +
             ".\r\n\r\nStart LUMO again. If this message comes back, ask an administrator to look "
             "at the file " +
             lock + "."},
        {"to be read only where only a file open to write locks", LockFound::NotLockedReadOnly, EBADF,
         nobody, false, false,
         failed + "locked: " + qt_error_string(EBADF) +
             ". Here a file can be locked only by a user who may write it, and you may only read "
             "this one." +
             openToAll(lock, nobodyCalled)},
        {"not locked", LockFound::NotLocked, ENOLCK, nobody, false, false,
         failed + "locked: " + qt_error_string(ENOLCK) +
             ".\r\n\r\nThe database must be in a folder whose files can be locked."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner == unnamed && (me == unnamed || ::getpwuid(unnamed) != nullptr)) continue;
        CopyLockResult r;
        r.found = c.found;
        r.error = c.error;
        r.owner = c.owner;
        r.unheld = c.unheld;
        r.full = c.full;
        r.database = database;
        r.lockPath = lock;
        r.mayDelete = true;
        const QString said = CopyLockMessage(r);
        EXPECT_EQ(said, c.said) << said.toStdString();
        if (r.found != LockFound::NotCreated) {
            EXPECT_FALSE(said.contains("delete", Qt::CaseInsensitive));
        }
    }

    // Another computer's file: started and closed there first; emptied only for a
    // computer that no longer works with the database, by whoever may write it.
    for (const bool mayWrite : {true, false}) {
        CopyLockResult r;
        r.found = LockFound::Running;
        r.database = database;
        r.lockPath = lock;
        r.computer = "the-office-pc";
        r.mayWrite = mayWrite;
        const QString said = CopyLockMessage(r);
        EXPECT_EQ(said, officeRunning(database, lock, mayWrite));
        EXPECT_LT(said.indexOf("start LUMO on the computer the-office-pc and close it"),
                  said.indexOf("empty"));
        EXPECT_FALSE(said.contains("delete", Qt::CaseInsensitive));
        r.heldNow = true;
        EXPECT_EQ(CopyLockMessage(r), "LUMO is already running with the database " + database +
                                          " on the computer the-office-pc" + kRunning);
    }

    // The command works on any path, a quote and blanks in it too.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.filePath("kim's lumo")));
    const QString odd = dir.filePath("kim's lumo/Lumo.mdb.lock");
    writeFile(odd, QByteArray(), 0600);
    CopyLockResult r;
    r.found = LockFound::NotOpened;
    r.error = EACCES;
    r.owner = nobody;
    r.lockPath = odd;
    SCOPED_TRACE(follow(CopyLockMessage(r), odd).toStdString());
    EXPECT_EQ(lstatOf(odd).st_mode & 0777, 0666u);
}
