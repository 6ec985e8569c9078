#include "core/copylock.h"

#include "core/prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {
// The computer a lock file names: the third of its lines (pid, program, computer),
// counted only when whole, so that a line cut short by a crash names no computer,
// and only after a process number, so that a file no copy wrote names none either.
QString computerIn(int fd) {
    char buf[1024];
    const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
    if (n <= 0) return {};
    const QList<QByteArray> lines = QByteArray(buf, n).split('\n');
    if (lines.size() <= 3 || lines[0].isEmpty()) return {};
    for (const char c : lines[0])
        if (c < '0' || c > '9') return {};
    return QString::fromUtf8(lines[2]).trimmed();
}

// Computer names are the same whatever their letter case.
bool elsewhere(const QString& computer, const QString& here) {
    return !computer.isEmpty() && computer.compare(here, Qt::CaseInsensitive) != 0;
}

bool namesSameFile(int fd, const QByteArray& path) {
    struct stat held, there;
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &there) == 0 &&
           held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// A start on a busy computer can stop for a while at any step; tests stand for
// that with LUMO_LOCK_PAUSE_MS, a pause after the lock file is opened and again
// after it is held.
void pauseForTests() {
    static const int ms = qEnvironmentVariableIntValue("LUMO_LOCK_PAUSE_MS");
    if (ms > 0) QThread::msleep(ms);
}

// How long a start waits for a lock held by another start that is not known to
// only look at it, and for one that is: a start that only looks lets go as soon as
// it has looked, unless a busy computer stops it for a while.
constexpr qint64 kLockWaitMs = 1000;
constexpr qint64 kLookWaitMs = 8000;
// How long a start that may not remove an empty lock file nobody holds waits for a
// start that may have just created it.
constexpr qint64 kNewFileWaitMs = 2000;
// How often a start tries again at once before it gives up.
constexpr int kQuickRetries = 200;

// A start that only looks marks the file with a shared record lock of its own, which
// a running copy, holding it exclusively, never has.
void markLooking(int fd) {
    struct flock look = {};
    look.l_type = F_RDLCK;
    look.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &look);
}

// The kernel's locks on a file this user may not open, from the list of them all:
// 'W' when some process holds it to write, 'R' when only to read, 0 when nobody
// holds it, -1 when the list cannot be read.
int locksOn(const struct stat& file) {
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly)) return -1;
    // Known by its number alone: the list's device is the file system's, which on
    // some (btrfs) is not the one stat gives. A file elsewhere with the same number
    // can only make this say that a copy runs, never that none does.
    const QByteArray id = ':' + QByteArray::number(qulonglong(file.st_ino));
    int held = 0;
    for (const QByteArray& line : list.readAll().split('\n')) {
        // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>"; a
        // waiter's line has "->" after the number and holds nothing.
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] == "->" || !f[5].endsWith(id)) continue;
        if (f[3] == "WRITE") return 'W';
        held = 'R';
    }
    return held;
}

bool onlyLookedAt(int fd) {
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_RDLCK;
}
} // namespace

CopyLock::~CopyLock() {
    // Removed while still held, so that no start takes the file in between.
    if (namesSameFile(fd_, path_)) ::unlink(path_.constData());
    ::close(fd_);
}

// Whoever holds the kernel's lock on the file owns it, empty or not; a file naming
// another computer is never taken over, since a network share may not carry the
// lock there.
std::unique_ptr<CopyLock> LockDatabase(const QString& databasePath, Prompt& prompt) {
    const QFileInfo db(databasePath);
    const QString lockPath =
        (db.canonicalFilePath().isEmpty() ? db.absoluteFilePath() : db.canonicalFilePath()) +
        QStringLiteral(".lock");
    const QByteArray path = QFile::encodeName(lockPath);
    const QString native = QDir::toNativeSeparators(db.absoluteFilePath());
    const QString nativeLock = QDir::toNativeSeparators(lockPath);
    const QString here = QSysInfo::machineHostName();

    auto running = [&](const QString& computer) {
        const bool away = elsewhere(computer, here);
        QString text = QStringLiteral("LUMO is already running with the database ") + native;
        if (away) text += QStringLiteral(" on the computer ") + computer;
        text += QStringLiteral(".\r\n\r\nOnly one copy of LUMO can work with it at a time. Use the "
                               "LUMO window that is already open, or close it, then start LUMO "
                               "again.");
        if (away)
            text += QStringLiteral(" If LUMO is not running there, delete the file ") + nativeLock +
                    QStringLiteral(" first.");
        prompt.message(text, PromptIcon::Exclamation);
        return nullptr;
    };

    // A copy ended without closing and its file stays where it is.
    auto stale = [&](int removeError) {
        prompt.critical(QStringLiteral("LUMO could not start: a copy of LUMO that worked with the "
                                       "database ") +
                        native + QStringLiteral(" ended without closing, and the file ") +
                        nativeLock + QStringLiteral(" it left behind could not be removed: ") +
                        qt_error_string(removeError) +
                        QStringLiteral(".\r\n\r\nLUMO is not running with the database now. "
                                       "Delete that file, or ask its owner or an administrator "
                                       "to delete it, then start LUMO again."));
        return nullptr;
    };

    QElapsedTimer waiting;         // from the first time the lock is refused
    QElapsedTimer waitingForEmpty; // from the first time an empty file is left unheld
    // The waits above are bounded by their time; these count the tries again at
    // once, after a race lost to a start or a copy that was closing.
    int quickRetries = 0;
    while (quickRetries < kQuickRetries) {
        // Never through a symbolic link: the file it names would be written over.
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        // In a sticky folder the kernel refuses O_CREAT on another user's file even
        // where that file may be written.
        if (fd < 0 && errno != EISDIR && errno != ELOOP)
            fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        const int openError = errno;
        const bool mine = fd >= 0;
        if (!mine && openError == ELOOP) {
            // No copy leaves a link there: the link goes, whatever it points to stays.
            struct stat link;
            if (::lstat(path.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
                if (::unlink(path.constData()) == 0 || errno == ENOENT) {
                    ++quickRetries;
                    continue;
                }
                return stale(errno);
            }
        }
        if (!mine) {
            // Not this user's to write: it can still be looked at (a folder too;
            // a pipe, without waiting for a writer).
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (fd < 0 && errno == ENOENT) {
                prompt.critical(QStringLiteral("LUMO could not start: the file ") + nativeLock +
                                QStringLiteral(", which keeps a second copy of LUMO off the "
                                               "database, could not be created. Make sure that "
                                               "the folder ") +
                                QDir::toNativeSeparators(QFileInfo(lockPath).absolutePath()) +
                                QStringLiteral(" may be written to, then start LUMO again."));
                return nullptr;
            }
            struct stat st;
            const int denied = errno;
            if (fd < 0 && ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                // Not even to be looked at: the kernel still says whether a copy
                // holds it. Unlocked, it is not removed, since a start of its owner
                // could take it meanwhile.
                const int held = locksOn(st);
                if (held == 'W') return running(QString());
                if (held == 0) return stale(denied);
                if (held == 'R') {
                    if (!waiting.isValid()) waiting.start();
                    if (waiting.elapsed() < kLookWaitMs) {
                        QThread::msleep(20);
                        continue;
                    }
                    return running(QString());
                }
            }
            if (fd < 0) {
                prompt.critical(
                    QStringLiteral("LUMO could not start: the file ") + nativeLock +
                    QStringLiteral(", which keeps a second copy of LUMO off the "
                                   "database, could not be opened: ") +
                    qt_error_string(denied) +
                    QStringLiteral(".\r\n\r\nIf LUMO is not running with the database ") + native +
                    QStringLiteral(", delete that file, or ask its owner or an "
                                   "administrator to delete it, then start LUMO "
                                   "again."));
                return nullptr;
            }
        }
        pauseForTests();
        // Shared when only looking: enough to keep a start from taking the file while
        // it is removed, without two lookers turning each other away.
        int locked = ::flock(fd, (mine ? LOCK_EX : LOCK_SH) | LOCK_NB);
        int lockError = errno;
        if (locked == 0 && mine) {
            // The same again as a record lock, which network file systems pass on.
            // It belongs to the open file, as flock's does: a share that carries
            // flock as a record lock then sees one owner, not two at odds, and
            // closing another handle on the file keeps it.
            struct flock whole = {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (::fcntl(fd, F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES)) {
                locked = -1;
                lockError = EWOULDBLOCK;
            }
        }
        if (locked == 0 && !mine) markLooking(fd);
        if (locked != 0) {
            const QString computer = computerIn(fd);
            const bool looked = onlyLookedAt(fd);
            ::close(fd);
            if (lockError != EWOULDBLOCK && lockError != EINTR) {
                prompt.critical(QStringLiteral("LUMO could not start: the file ") + nativeLock +
                                QStringLiteral(", which keeps a second copy of LUMO off the "
                                               "database, could not be locked: ") +
                                qt_error_string(lockError) +
                                QStringLiteral(".\r\n\r\nThe database must be in a folder "
                                               "whose files can be locked."));
                return nullptr;
            }
            // Another start that only looks lets go; a running copy never does.
            if (!waiting.isValid()) waiting.start();
            if (waiting.elapsed() < (looked ? kLookWaitMs : kLockWaitMs)) {
                QThread::msleep(20);
                continue;
            }
            return running(computer);
        }
        // A copy that was closing removed the file after this start opened it.
        if (!namesSameFile(fd, path)) {
            ::close(fd);
            ++quickRetries;
            continue;
        }
        pauseForTests();
        const QString computer = computerIn(fd);
        if (elsewhere(computer, here)) {
            ::close(fd);
            return running(computer);
        }
        if (mine) {
            // The kernel's lock is what keeps other starts off; a note that cannot be
            // written (a full disk) leaves the file empty, which changes nothing.
            const QByteArray note = QByteArray::number(qint64(::getpid())) + '\n' +
                                    QCoreApplication::applicationName().toUtf8() + '\n' +
                                    here.toUtf8() + '\n';
            if (::ftruncate(fd, 0) == 0) (void)::pwrite(fd, note.constData(), note.size(), 0);
            return std::make_unique<CopyLock>(fd, path);
        }
        // Nobody holds it: a copy ended without closing. This user may not write to
        // it, but may perhaps remove it; a folder in its place is never removed.
        struct stat st;
        int removeError = EISDIR;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (::unlink(path.constData()) == 0 || errno == ENOENT) {
                ::close(fd);
                ++quickRetries;
                continue;
            }
            removeError = errno;
            // An empty file may be one that a start has just created and not yet
            // locked: that start is given the time to take it.
            if (st.st_size == 0) {
                if (!waitingForEmpty.isValid()) waitingForEmpty.start();
                if (waitingForEmpty.elapsed() < kNewFileWaitMs) {
                    ::close(fd);
                    QThread::msleep(50);
                    continue;
                }
            }
        } else if (openError != 0) {
            removeError = openError;
        }
        ::close(fd);
        return stale(removeError);
    }
    return running(QString());
}

} // namespace lumo
