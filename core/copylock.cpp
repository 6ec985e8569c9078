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
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {
// A start or a closing copy on a busy computer can stop for a while at any step;
// tests stand for that with LUMO_LOCK_PAUSE_MS, a pause at the step named by
// LUMO_LOCK_PAUSE_AT ("made", "opened", "held", "closing"), or at every step.
void pauseForTests(const char* step) {
    const int ms = qEnvironmentVariableIntValue("LUMO_LOCK_PAUSE_MS");
    if (ms <= 0) return;
    const QByteArray at = qgetenv("LUMO_LOCK_PAUSE_AT");
    if (at.isEmpty() || at == step) QThread::msleep(ms);
}

// How long a start waits on a lock file that it may not open and that nobody
// holds: its owner's start may have opened it and not yet locked it.
constexpr qint64 kUnheldWaitMs = 2000;
// How often a start looks again at a path that changed under it before giving up.
constexpr int kLooks = 100;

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

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The same lock as flock's again as a record lock, which network file systems pass
// on. It belongs to the open file, as flock's does: a share that carries flock as a
// record lock then sees one owner, not two at odds. Zero, or why it was refused.
int holdRecord(int fd) {
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return 0;
    return errno == EAGAIN || errno == EACCES ? EWOULDBLOCK : 0;
}

struct Made {
    int fd = -1;
    int error = 0;
    bool lockFailed = false;
};

// A new lock file is made whole (open to every user whatever the umask, noted and
// held) before it appears at its path, so that no start ever finds a file of ours
// that nobody holds yet. EEXIST: another start put its own there first.
Made placeNewFile(const QByteArray& folder, const QByteArray& path, const QByteArray& note) {
    Made made;
    for (const bool unnamed : {true, false}) {
        QByteArray temp = path + ".XXXXXX";
        // Where the file system has no unnamed files, a named one beside it.
        const int fd = unnamed ? ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666)
                               : ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd < 0) {
            made.error = errno;
            continue;
        }
        (void)::fchmod(fd, 0666);
        // A note that cannot be written (a full disk) leaves the file empty: the
        // kernel's lock is what keeps other starts off.
        (void)::pwrite(fd, note.constData(), note.size(), 0);
        int placed = -1;
        made.error = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? holdRecord(fd) : errno;
        made.lockFailed = made.error != 0;
        if (!made.lockFailed) {
            pauseForTests("made");
            char proc[40];
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
            placed = unnamed ? ::linkat(AT_FDCWD, proc, AT_FDCWD, path.constData(),
                                        AT_SYMLINK_FOLLOW)
                             : ::link(temp.constData(), path.constData());
            made.error = placed == 0 ? 0 : errno;
        }
        if (!unnamed) ::unlink(temp.constData());
        if (placed == 0) {
            made.fd = fd;
            return made;
        }
        ::close(fd);
        if (made.lockFailed || made.error == EEXIST) return made;
    }
    return made;
}

// Whether a copy holds the file, from the kernel's list of locks, without locking it:
// 1 when one does, 0 when none does, -1 when that cannot be told. The list's device
// for the files beside the database is learnt from a shared lock of this process's
// own on the database, read in the same list: on some file systems (btrfs) it is not
// the device that stat gives. Only a copy's own kind of lock counts: the file may be
// the database too, under another name, with SQLite's record locks and the shared
// looks of starts like this one on it.
int locksOn(const struct stat& file, const QByteArray& database) {
    const int fd = ::open(database.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat db;
    QFile list(QStringLiteral("/proc/locks"));
    QList<QByteArray> lines;
    if (::fstat(fd, &db) == 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0 &&
        list.open(QIODevice::ReadOnly))
        lines = list.readAll().split('\n');
    ::close(fd);
    // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>"; a
    // waiter's line has "->" after the number.
    QList<QList<QByteArray>> fields;
    for (const QByteArray& line : lines) fields << line.simplified().split(' ');
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray dbIno = ':' + QByteArray::number(qulonglong(db.st_ino));
    QByteArray device;
    for (const QList<QByteArray>& f : fields)
        if (f.size() >= 6 && f[1] == "FLOCK" && f[4] == pid && f[5].endsWith(dbIno))
            device = f[5].chopped(dbIno.size());
    if (device.isEmpty()) return -1;
    const QByteArray id = device + ':' + QByteArray::number(qulonglong(file.st_ino));
    for (const QList<QByteArray>& f : fields)
        if (f.size() >= 6 && f[1] == "FLOCK" && f[3] == "WRITE" && f[5] == id) return 1;
    return 0;
}

// A start on a file system without unnamed files puts its file in place from a
// passing name beside it, which a crash in between leaves as a second name: found
// there as a name of the same file, that name alone goes.
bool dropPassingName(const QString& lockPath, const struct stat& file) {
    const QFileInfo lock(lockPath);
    const QDir folder = lock.dir();
    for (const QString& name :
         folder.entryList({lock.fileName() + QStringLiteral(".??????")},
                          QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        const QByteArray passing = QFile::encodeName(folder.filePath(name));
        struct stat st;
        if (::lstat(passing.constData(), &st) == 0 && sameFile(st, file) &&
            ::unlink(passing.constData()) == 0)
            return true;
    }
    return false;
}
} // namespace

CopyLock::~CopyLock() {
    // The note goes while the file is still held, so that it never clears the note
    // of a copy that takes the file next; a file given another name meanwhile (a
    // snapshot of the folder in hard links) is left as it is under all of them.
    struct stat st;
    if (noted_ && ::fstat(fd_, &st) == 0 && st.st_nlink == 1) (void)::ftruncate(fd_, 0);
    pauseForTests("closing");
    ::close(fd_);
}

// Whoever holds the kernel's lock on the file owns the database, whether the file
// is empty or names this computer; a file naming another computer is never taken
// over, since a network share may not carry the lock there.
std::unique_ptr<CopyLock> LockDatabase(const QString& databasePath, Prompt& prompt) {
    const QFileInfo db(databasePath);
    const QString canonical =
        db.canonicalFilePath().isEmpty() ? db.absoluteFilePath() : db.canonicalFilePath();
    const QString lockPath = canonical + QStringLiteral(".lock");
    const QByteArray path = QFile::encodeName(lockPath);
    const QString lockFolder = QFileInfo(lockPath).absolutePath();
    const QByteArray folder = QFile::encodeName(lockFolder);
    const QByteArray database = QFile::encodeName(canonical);
    const QString native = QDir::toNativeSeparators(db.absoluteFilePath());
    const QString nativeLock = QDir::toNativeSeparators(lockPath);
    const QString here = QSysInfo::machineHostName();
    const QByteArray note = QByteArray::number(qint64(::getpid())) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            here.toUtf8() + '\n';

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
    auto cannot = [&](const QString& what) {
        prompt.critical(QStringLiteral("LUMO could not start: the file ") + nativeLock +
                        QStringLiteral(", which keeps a second copy of LUMO off the database, ") +
                        what);
        return nullptr;
    };
    auto because = [](int error) { return qt_error_string(error) + QStringLiteral("."); };
    auto notOpened = [&](int error) {
        return cannot(QStringLiteral("could not be opened: ") + because(error) +
                      QStringLiteral("\r\n\r\nIf LUMO is not running with the database ") + native +
                      QStringLiteral(", delete that file, or ask its owner or an administrator "
                                     "to delete it, then start LUMO again."));
    };
    auto manyNames = [&](nlink_t names) {
        return cannot(QStringLiteral("has %1 names (hard links): what LUMO writes to it would "
                                     "change the file under its other names too. LUMO neither "
                                     "writes to it nor removes it.\r\n\r\nDelete the name %2 "
                                     "(the file stays under its other names), then start LUMO "
                                     "again.")
                          .arg(qulonglong(names))
                          .arg(nativeLock));
    };
    auto notLocked = [&](int error) {
        return cannot(QStringLiteral("could not be locked: ") + because(error) +
                      QStringLiteral("\r\n\r\nThe database must be in a folder whose files can "
                                     "be locked."));
    };

    QElapsedTimer unheld; // since a file this user may not open was first seen unheld
    for (int looks = 0; looks < kLooks; ++looks) {
        struct stat there;
        if (::lstat(path.constData(), &there) != 0) {
            if (errno != ENOENT) return notOpened(errno);
            const Made made = placeNewFile(folder, path, note);
            if (made.fd >= 0) return std::make_unique<CopyLock>(made.fd, true);
            if (made.error == EEXIST) continue;
            if (made.lockFailed) return notLocked(made.error);
            return cannot(QStringLiteral("could not be created: ") + because(made.error) +
                          QStringLiteral(" Make sure that the folder ") +
                          QDir::toNativeSeparators(lockFolder) +
                          QStringLiteral(" may be written to, then start LUMO again."));
        }
        // No copy leaves anything but a plain file there, and what it is not is
        // never written through, cut or removed.
        if (S_ISLNK(there.st_mode))
            return cannot(QStringLiteral("is a link to ") +
                          QDir::toNativeSeparators(QFile::symLinkTarget(lockPath)) +
                          QStringLiteral(". LUMO neither writes through a link nor removes "
                                         "it.\r\n\r\nDelete the link (what it leads to stays as "
                                         "it is), then start LUMO again."));
        if (!S_ISREG(there.st_mode))
            return cannot((S_ISDIR(there.st_mode)
                               ? QStringLiteral("is a folder")
                               : QStringLiteral("is not a plain file but a pipe, a socket or a "
                                                "device")) +
                          QStringLiteral(". LUMO does not remove it.\r\n\r\nMove it away or "
                                         "delete it, then start LUMO again."));

        // Taken as it stands: flock needs only a file open to read, so another
        // user's file that this user may not write is taken over all the same.
        bool writable = true;
        int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            writable = false;
            fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            const int error = errno;
            // Gone or replaced meanwhile: looked at again.
            if (error == ENOENT || error == ELOOP) continue;
            if (error != EACCES) return notOpened(error);
            // Not even to be read: the kernel still says whether a copy holds it.
            const int held = locksOn(there, database);
            if (held > 0) return running(QString());
            if (held < 0) return notOpened(error);
            if (!unheld.isValid()) unheld.start();
            if (unheld.elapsed() < kUnheldWaitMs) {
                QThread::msleep(20);
                --looks;
                continue;
            }
            return cannot(QStringLiteral("could not be opened: ") + because(error) +
                          QStringLiteral("\r\n\r\nNo copy of LUMO holds it now, so LUMO is not "
                                         "running with the database ") +
                          native +
                          QStringLiteral(". Delete that file, or ask its owner or an "
                                         "administrator to delete it, then start LUMO again."));
        }
        struct stat held;
        if (::fstat(fd, &held) != 0 || !sameFile(held, there)) {
            ::close(fd);
            continue;
        }
        // A file of more names is not locked even for a moment to be looked at: a start
        // meanwhile would find it locked and say that a copy runs, when none will. The
        // kernel's list shows only this computer's locks: one naming another computer
        // may be held there.
        if (held.st_nlink > 1) {
            const int taken = locksOn(held, database);
            if (taken >= 0) {
                const QString computer = computerIn(fd);
                ::close(fd);
                if (taken > 0 || elsewhere(computer, here)) return running(computer);
                if (dropPassingName(lockPath, held)) continue;
                return manyNames(held.st_nlink);
            }
        }
        pauseForTests("opened");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const QString computer = computerIn(fd);
            ::close(fd);
            if (error == EWOULDBLOCK) return running(computer);
            if (error == EINTR) continue;
            return notLocked(error);
        }
        pauseForTests("held");
        // What is held must still stand at the path (a file deleted meanwhile keeps
        // nobody off), and be that file alone: under another name it may be any file,
        // the database itself included.
        struct stat now;
        if (::lstat(path.constData(), &now) != 0 || !sameFile(now, held) ||
            ::fstat(fd, &held) != 0) {
            ::close(fd);
            continue;
        }
        if (held.st_nlink > 1) {
            ::close(fd);
            return manyNames(held.st_nlink);
        }
        const int recordError = writable ? holdRecord(fd) : 0;
        const QString computer = computerIn(fd);
        if (recordError != 0 || elsewhere(computer, here)) {
            ::close(fd);
            return running(computer);
        }
        // Left by a user whose umask kept others out, it is opened to them again.
        if (held.st_uid == ::geteuid() && (held.st_mode & 07777) != 0666)
            (void)::fchmod(fd, 0666);
        if (writable && ::pwrite(fd, note.constData(), note.size(), 0) == note.size())
            (void)::ftruncate(fd, note.size());
        return std::make_unique<CopyLock>(fd, writable);
    }
    return cannot(QStringLiteral("kept changing while LUMO started.\r\n\r\nStart LUMO again."));
}

} // namespace lumo
