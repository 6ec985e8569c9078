#include "core/copylock.h"

#include "core/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace lumo {

namespace {
// A start or a closing copy on a busy computer can stop for a while at any step;
// tests stand for that with a pause at the step named by LUMO_LOCK_PAUSE_AT ("made",
// "opened", "held", "closing"), or at every step: until a byte or the end comes on
// the descriptor LUMO_LOCK_PAUSE_FD, so that a test goes on when it is ready rather
// than after a time that a loaded computer may overrun; or for LUMO_LOCK_PAUSE_MS.
void pauseForTests(const char* step) {
    const QByteArray fd = qgetenv("LUMO_LOCK_PAUSE_FD");
    const int ms = qEnvironmentVariableIntValue("LUMO_LOCK_PAUSE_MS");
    if (fd.isEmpty() && ms <= 0) return;
    const QByteArray at = qgetenv("LUMO_LOCK_PAUSE_AT");
    if (!at.isEmpty() && at != step) return;
    const int saved = errno;
    char c;
    if (fd.isEmpty())
        QThread::msleep(ms);
    else
        while (::read(fd.toInt(), &c, 1) < 0 && errno == EINTR) {
        }
    errno = saved;
}

// How often a start looks again at a path that changed under it before giving up.
constexpr int kLooks = 100;
// Never through a link, and never waiting on what is no plain file.
constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A descriptor closed with its scope unless it is handed on.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(-1); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

QString canonicalOf(const QString& databasePath) {
    const QFileInfo db(databasePath);
    return db.canonicalFilePath().isEmpty() ? db.absoluteFilePath() : db.canonicalFilePath();
}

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

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether another open file holds a record lock where every copy holds one, asked
// of the kernel without locking anything: 1, 0, or -1 when it cannot tell. Only
// the first byte is asked about: SQLite's own locks lie far beyond it.
int recordHeld(int fd) {
    struct flock first = {};
    first.l_type = F_WRLCK;
    first.l_whence = SEEK_SET;
    first.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &first) != 0) return -1;
    return first.l_type == F_UNLCK ? 0 : 1;
}

// The lock again as a record lock on the whole file, which network file systems
// pass on; on a share that carries only these, it is the lock. It belongs to the
// open file, as flock's does, so that a share that carries flock as a record lock
// sees one owner. A file open only to read takes a read lock, which another copy
// could share: false when another holds a record lock.
bool holdRecord(int fd, bool writable) {
    struct flock whole = {};
    whole.l_type = writable ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) != 0) return errno != EAGAIN && errno != EACCES;
    return writable || recordHeld(fd) <= 0;
}

// Whether a copy holds a file that this user may not open, from the kernel's list
// of locks: 1 when one does, 0 when none does, -1 when the list cannot tell (it
// cannot be read, or it lacks this start's own lock, as a masked or empty one
// does). The list names files by device and number; the device of the folder's
// files is learnt from a shared lock of this start's own on the folder, read in
// the same list. On btrfs that is not the device that stat gives, and files of
// several subvolumes share it and may share a number: a lock there counts as held
// all the same, since a wrong "already running" costs a question to an
// administrator and a wrong "no copy holds it" two copies. A copy's record lock
// counts as its flock does: the list leaves a flock out where its process is out
// of sight, as from a container of its own.
int listedHolder(const struct stat& file, const QByteArray& folder) {
    const Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    QFile list(QStringLiteral("/proc/locks"));
    if (dir.get() < 0 || ::fstat(dir.get(), &st) != 0 || ::flock(dir.get(), LOCK_SH | LOCK_NB) != 0 ||
        !list.open(QIODevice::ReadOnly))
        return -1;
    // "1: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>"; a
    // waiter's line has "->" after the number.
    QList<QList<QByteArray>> lines;
    for (const QByteArray& line : list.readAll().split('\n')) lines << line.simplified().split(' ');
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const QByteArray folderIno = ':' + QByteArray::number(qulonglong(st.st_ino));
    QByteArray device;
    for (const QList<QByteArray>& f : lines)
        if (f.size() >= 8 && f[1] == "FLOCK" && f[4] == pid && f[5].endsWith(folderIno))
            device = f[5].chopped(folderIno.size());
    if (device.isEmpty()) return -1;
    const QByteArray id = device + ':' + QByteArray::number(qulonglong(file.st_ino));
    for (const QList<QByteArray>& f : lines)
        if (f.size() >= 8 && f[5] == id &&
            ((f[1] == "FLOCK" && f[3] == "WRITE") || (f[1] == "OFDLCK" && f[6] == "0")))
            return 1;
    return 0;
}

// Whether this user is in the group, as its own or as one of its others.
bool inGroup(gid_t group) {
    if (::getgid() == group) return true;
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? n : 0);
    const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
    for (int i = 0; i < got; ++i)
        if (groups[i] == group) return true;
    return false;
}

// Whether the rights the file's mode gives this user's class (owner, group or
// others) lack one of `want` (R_OK, W_OK, X_OK). Root's are never lacking.
bool modeDenies(const struct stat& st, int want) {
    const uid_t me = ::getuid();
    if (me == 0) return false;
    const int shift = st.st_uid == me ? 6 : inGroup(st.st_gid) ? 3 : 0;
    const int have = int(st.st_mode >> shift) & 7;
    return ((want & R_OK) && !(have & 4)) || ((want & W_OK) && !(have & 2)) ||
           ((want & X_OK) && !(have & 1));
}

// Why this user may not `want` the path, as far as the system knows: 0 when it may,
// and also when the question itself failed for a reason that says nothing of this
// user's rights, as in a sandbox that refuses the call with EPERM; the work then
// finds out for itself. Plain access(): faccessat with flags goes through a newer
// call that such a sandbox may refuse.
int accessRefusal(const QByteArray& path, int want) {
    if (::access(path.constData(), want) == 0) return 0;
    const int error = errno;
    if (error == EACCES || error == EROFS) return error;
    struct stat st;
    if (error == EPERM && ::stat(path.constData(), &st) == 0 && modeDenies(st, want)) return error;
    return 0;
}

// Whether this user may delete what stands at the path: the folder must be
// writable, and where it is sticky, only the owner of the file or the folder may.
bool mayDelete(const QByteArray& path, const QByteArray& folder) {
    struct stat file, dir;
    if (::lstat(path.constData(), &file) != 0 || ::stat(folder.constData(), &dir) != 0 ||
        accessRefusal(folder, W_OK | X_OK) != 0)
        return false;
    return !StickyKeeps(file, dir);
}

// Whether the mode gives the user `uid` the rights `want` (R_OK, W_OK) to the file,
// as its owner, as one of its group or as anyone; a user the system does not know
// is counted in no group.
bool userMay(uid_t uid, const struct stat& st, int want) {
    if (uid == 0) return true;
    int shift = 0;
    if (st.st_uid == uid) {
        shift = 6;
    } else {
        struct passwd pw, *found = nullptr;
        std::vector<char> buf(16384);
        if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found) {
            int n = 64;
            std::vector<gid_t> groups(n);
            if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n) < 0) {
                groups.resize(n);
                ::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &n);
            }
            for (int i = 0; i < n && i < int(groups.size()); ++i)
                if (groups[i] == st.st_gid) shift = 3;
        }
    }
    const int have = int(st.st_mode >> shift) & 7;
    return !((want & R_OK) && !(have & 4)) && !((want & W_OK) && !(have & 2));
}

// Whether the disk that holds the folder has no room left: some file systems (FAT
// through FUSE) then refuse a new file as though it were not allowed.
bool diskFull(const QByteArray& folder) {
    struct statvfs disk;
    return ::statvfs(folder.constData(), &disk) == 0 && disk.f_blocks > 0 && disk.f_bavail == 0;
}

// What to do about a folder where a file could not be made or written, by the
// system's reason.
QString folderAdvice(int error, const QString& folder, const QString& database) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Make room on the disk that holds the folder %1, then start LUMO "
                              "again.")
            .arg(folder);
    case EROFS:
        return QStringLiteral("The folder %1 is on a disk that may only be read. Copy the program "
                              "together with the database %2 to a folder on a disk that may be "
                              "written to, and start LUMO from there.")
            .arg(folder, database);
    case EACCES:
    case EPERM:
        return QStringLiteral("Every user of LUMO needs the right to write the folder %1 and the "
                              "file %2 in it. Ask an administrator to give you these rights, then "
                              "start LUMO again.")
            .arg(folder, database);
    default:
        return QStringLiteral("Make sure that the folder %1 may be written to, then start LUMO "
                              "again.")
            .arg(folder);
    }
}

// What stands at the lock path when it is no plain file, as the message names it
// and as find's -type names it.
std::pair<const char*, const char*> kindOf(mode_t type) {
    switch (type) {
    case S_IFIFO:
        return {"a pipe", "p"};
    case S_IFSOCK:
        return {"a socket", "s"};
    case S_IFCHR:
        return {"a device", "c"};
    case S_IFBLK:
        return {"a device", "b"};
    default:
        return {"a pipe, a socket or a device", "p,s,c,b"};
    }
}

QString because(int error) { return qt_error_string(error) + QStringLiteral("."); }

// A path as one word of a shell command, whatever it holds.
QString quoted(const QString& path) {
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

// A user as the message names them: by name where the system knows one.
QString userCalled(uid_t uid) {
    const QString name = AccountName(uid);
    return name.isEmpty() ? QStringLiteral("the user number %1").arg(qulonglong(uid))
                          : QStringLiteral("the user ") + name;
}

// What a start opened at the lock file's path: the file it made there, where there
// was none, or the plain file it found, open to write where this user may and else
// to read; or what it found instead, left as it is.
struct Opened {
    Fd fd;
    struct stat st = {};
    bool made = false;
    bool writable = true;
    bool again = false; // the path changed meanwhile: it is looked at again
    LockFound instead = LockFound::Held;
    int error = 0;
    int listed = -1; // for a file this user may not open, what the list of locks says

    Opened&& refused(LockFound what, int why = 0) {
        instead = what;
        error = why;
        again = what == LockFound::NotOpened && (why == ENOENT || why == ELOOP);
        return std::move(*this);
    }
};

Opened openOrMake(const QByteArray& path, const QByteArray& folder) {
    Opened o;
    // Made in place, open to every user whatever the umask.
    const mode_t mask = ::umask(0);
    o.fd.reset(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | kOpen, 0666));
    int error = errno;
    ::umask(mask);
    o.made = o.fd.get() >= 0;
    struct stat there = {};
    if (!o.made) {
        if (error != EEXIST) return o.refused(LockFound::NotCreated, error);
        // Only a plain file is opened: what is not is never written through or removed.
        if (::lstat(path.constData(), &there) != 0) return o.refused(LockFound::NotOpened, errno);
        o.st = there;
        if (S_ISLNK(there.st_mode)) return o.refused(LockFound::Link);
        if (S_ISDIR(there.st_mode)) return o.refused(LockFound::Folder);
        if (!S_ISREG(there.st_mode)) return o.refused(LockFound::NotPlainFile);
        // flock needs only a file open to read: another user's file that this user
        // may not write is taken over all the same.
        o.fd.reset(::open(path.constData(), O_RDWR | kOpen));
        if (o.fd.get() < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            o.writable = false;
            o.fd.reset(::open(path.constData(), O_RDONLY | kOpen));
        }
        error = errno;
        // Not even to be read: the kernel still tells whether a copy holds it.
        if (o.fd.get() < 0 && error == EACCES) o.listed = listedHolder(there, folder);
        if (o.fd.get() < 0) return o.refused(LockFound::NotOpened, error);
    }
    o.again = ::fstat(o.fd.get(), &o.st) != 0 || (!o.made && !sameFile(o.st, there));
    return o;
}

// Whether the file held stands at the path under that name alone: a file deleted
// meanwhile keeps nobody off, and under another name it may be any file.
bool standsAlone(const QByteArray& path, int fd, struct stat& held) {
    struct stat there;
    return ::lstat(path.constData(), &there) == 0 && ::fstat(fd, &held) == 0 &&
           sameFile(there, held) && held.st_nlink == 1;
}

// The file is this copy's now: left by a user whose umask kept others out, it is
// opened to them again, and it names who holds it. A note that cannot be written
// (a full disk) leaves the file as it was: the kernel's lock keeps other starts off.
void noteHolder(const Opened& o, const QString& here) {
    if (o.st.st_uid == ::geteuid() && (o.st.st_mode & 07777) != 0666)
        (void)::fchmod(o.fd.get(), 0666);
    const QByteArray note = QByteArray::number(qint64(::getpid())) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            here.toUtf8() + '\n';
    if (o.writable && ::pwrite(o.fd.get(), note.constData(), note.size(), 0) == note.size())
        (void)::ftruncate(o.fd.get(), note.size());
}

// A start's look at the lock file of one database, and what it found.
class Look {
  public:
    explicit Look(const QString& databasePath) {
        const QString canonical = canonicalOf(databasePath);
        r_.database = QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath());
        r_.lockPath = QDir::toNativeSeparators(canonical + QStringLiteral(".lock"));
        path = QFile::encodeName(canonical + QStringLiteral(".lock"));
        folder = QFile::encodeName(QFileInfo(canonical).absolutePath());
    }

    // What stood at the path instead of a file this start could hold.
    CopyLockResult found(const Opened& o) {
        r_.owner = o.st.st_uid;
        r_.unheld = o.listed == 0;
        return found(o.instead, o.error);
    }
    CopyLockResult found(LockFound what, int error = 0, nlink_t names = 1) {
        r_.found = what;
        r_.error = error;
        r_.names = names;
        if (what == LockFound::Link)
            r_.linkTarget = QDir::toNativeSeparators(QFile::symLinkTarget(QFile::decodeName(path)));
        r_.full = what == LockFound::NotCreated && diskFull(folder);
        r_.mayDelete = mayDelete(path, folder);
        struct stat there;
        if (::lstat(path.constData(), &there) == 0) r_.type = there.st_mode & S_IFMT;
        r_.mayWrite = S_ISREG(r_.type) && accessRefusal(path, W_OK) == 0;
        return std::move(r_);
    }
    // A copy holds the file now, as the kernel says: it is never to be deleted.
    CopyLockResult running() {
        r_.heldNow = true;
        return found(LockFound::Running);
    }
    // Whether the file's note names another computer, which is then kept.
    bool elsewhere(int fd) {
        const QString computer = computerIn(fd);
        if (computer.isEmpty() || computer.compare(here, Qt::CaseInsensitive) == 0) return false;
        r_.computer = computer;
        return true;
    }
    CopyLockResult held(Opened& o) {
        noteHolder(o, here);
        r_.found = LockFound::Held;
        r_.lock = std::make_unique<CopyLock>(o.fd.release(), o.writable);
        return std::move(r_);
    }

    QByteArray path, folder;
    const QString here = QSysInfo::machineHostName();

  private:
    CopyLockResult r_;
};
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
CopyLockResult LockDatabase(const QString& databasePath) {
    Look look(databasePath);
    for (int looks = 0; looks < kLooks; ++looks) {
        Opened o = openOrMake(look.path, look.folder);
        if (o.again) continue;
        if (o.listed > 0) return look.running();
        // Not waited on: its owner's start may take it at any moment, and the
        // message leaves that to the kernel's lock.
        if (o.instead != LockFound::Held) return look.found(o);
        const int fd = o.fd.get();
        // A file of more names, or one naming another computer, is never taken, so it
        // is not locked even for a moment to be looked at: a start meanwhile would find
        // it locked and say that a copy runs here, when none does.
        const bool away = !o.made && look.elsewhere(fd);
        if (o.st.st_nlink > 1 || away) {
            if (recordHeld(fd) > 0 || listedHolder(o.st, look.folder) > 0) return look.running();
            if (away) return look.found(LockFound::Running);
            return look.found(LockFound::ManyNames, 0, o.st.st_nlink);
        }
        pauseForTests(o.made ? "made" : "opened");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EINTR) continue;
            // Some shares lock only files open to write; a copy's record lock still shows.
            if (error == EWOULDBLOCK || recordHeld(fd) > 0) {
                look.elsewhere(fd);
                return look.running();
            }
            o.instead = o.writable ? LockFound::NotLocked : LockFound::NotLockedReadOnly;
            o.error = error;
            return look.found(o);
        }
        pauseForTests("held");
        if (!standsAlone(look.path, fd, o.st)) continue;
        if (!holdRecord(fd, o.writable)) return look.running();
        if (look.elsewhere(fd)) return look.found(LockFound::Running);
        return look.held(o);
    }
    return look.found(LockFound::KeptChanging);
}

QString CopyLockMessage(const CopyLockResult& r) {
    const QString file = QStringLiteral("LUMO could not start: the file ") + r.lockPath +
                         QStringLiteral(", which keeps a second copy of LUMO off the database, ");
    const QString again = QStringLiteral(", then start LUMO again.");
    auto failed = [&](const char* step) {
        return file + QStringLiteral("could not be ") + QLatin1StringView(step) +
               QStringLiteral(": ") + because(r.error);
    };
    // Two users told the same may both do as told, one after the other: what the
    // command removes or empties, it does only while that still is what was found
    // here, never the lock file that the first one's start made or took meanwhile.
    // Where this user may not (another's file in a sticky folder, a folder this
    // user may not write), its owner or an administrator may.
    const QString path = quoted(r.lockPath);
    auto remedy = [&](const QString& what, const QString& command, const QString& only) {
        return (r.mayDelete ? what.left(1).toUpper() + what.mid(1)
                            : QStringLiteral("Ask its owner or an administrator to ") + what) +
               QStringLiteral(" with the command\r\n\r\n") + command +
               QStringLiteral("\r\n\r\nwhich ") + only + again;
    };
    // A file that some start may take meanwhile is never one to delete: deleted
    // under a copy that took it, it keeps nobody off. Opened to every user, it is
    // left to the kernel's lock to say whether a copy holds it; its owner's start
    // opens it so, where no copy holds it.
    const QString command =
        QStringLiteral("\r\n\r\nchmod a+rw ") + quoted(r.lockPath) + QStringLiteral("\r\n\r\n");
    auto rights = [&] {
        return r.owner == ::geteuid()
            ? QStringLiteral("\r\n\r\nEvery user of LUMO needs the right to read and write this "
                             "file, and it is yours: give every user that right with the command") +
                  command + QStringLiteral("Then start LUMO again.")
            : QStringLiteral("\r\n\r\nEvery user of LUMO needs the right to read and write this "
                             "file. Ask its owner (") +
                  userCalled(r.owner) +
                  QStringLiteral(") or an administrator to give every user that right with the "
                                 "command") +
                  command +
                  QStringLiteral("or ask its owner to start LUMO once, which gives it. Then start "
                                 "LUMO again.");
    };
    switch (r.found) {
    case LockFound::Held:
        return {};
    case LockFound::Running: {
        QString text = QStringLiteral("LUMO is already running with the database ") + r.database;
        if (!r.computer.isEmpty()) text += QStringLiteral(" on the computer ") + r.computer;
        text += QStringLiteral(".\r\n\r\nOnly one copy of LUMO can work with it at a time. Use the "
                               "LUMO window that is already open, or close it, then start LUMO "
                               "again.");
        if (r.computer.isEmpty() || r.heldNow) return text;
        // A copy there takes the file as it starts and clears its note as it closes;
        // emptying it is for a computer that is gone. The file itself stays, which a
        // copy may hold; and a note that no longer names that computer, as once a
        // start here took the file, is kept: a start on another computer reads it.
        QString name = r.computer;
        name.removeIf([](QChar c) { return c.isSpace(); });
        return text +
               QStringLiteral("\r\n\r\nIf LUMO is not running there, start LUMO on the "
                              "computer ") +
               r.computer + QStringLiteral(" and close it, then start LUMO here again. Only if ") +
               r.computer + QStringLiteral(" no longer works with this database, ") +
               (r.mayWrite ? QStringLiteral("empty the file ") + r.lockPath
                           : QStringLiteral("ask the owner of the file ") + r.lockPath +
                                 QStringLiteral(" or an administrator to empty it")) +
               QStringLiteral(" with the command\r\n\r\n[ \"$(sed -n 3p ") + path +
               QStringLiteral(" | tr -d '[:space:]')\" = ") + quoted(name) +
               QStringLiteral(" ] && truncate -s 0 ") + path +
               QStringLiteral("\r\n\r\nwhich empties it only while it names ") + r.computer +
               QStringLiteral(", then start LUMO here again.");
    }
    case LockFound::Link:
        return file + QStringLiteral("is a link to ") + r.linkTarget +
               QStringLiteral(". LUMO neither writes through a link nor removes it.\r\n\r\n") +
               remedy(QStringLiteral("remove the link (what it leads to stays as it is)"),
                      QStringLiteral("find ") + path +
                          QStringLiteral(" -maxdepth 0 -type l -delete"),
                      QStringLiteral("removes it only while it is a link"));
    case LockFound::ManyNames:
        // A copy's file may get another name after the message, from a snapshot of
        // the folder in hard links: the name goes only where no copy holds the file.
        return file +
               QStringLiteral("has %1 names (hard links): what LUMO writes to it would change the "
                              "file under its other names too. LUMO neither writes to it nor "
                              "removes it.\r\n\r\n")
                   .arg(qulonglong(r.names)) +
               remedy(QStringLiteral("remove the name ") + r.lockPath +
                          QStringLiteral(" (the file stays under its other names)"),
                      QStringLiteral("( exec 9< ") + path +
                          QStringLiteral(" && flock -ns 9 && find ") + path +
                          QStringLiteral(" -maxdepth 0 -type f -links +1 -delete )"),
                      QStringLiteral("removes it only while the file has other names and no copy "
                                     "of LUMO holds it"));
    case LockFound::Folder:
        return file + QStringLiteral("is a folder. LUMO does not remove it.\r\n\r\n") +
               remedy(QStringLiteral("move anything it holds elsewhere and remove it"),
                      QStringLiteral("rmdir ") + path,
                      QStringLiteral("removes it only while it is an empty folder"));
    case LockFound::NotPlainFile: {
        const auto [kind, letter] = kindOf(r.type);
        return file + QStringLiteral("is not a plain file but ") + QLatin1StringView(kind) +
               QStringLiteral(". LUMO does not remove it.\r\n\r\n") +
               remedy(QStringLiteral("remove it"),
                      QStringLiteral("find ") + path + QStringLiteral(" -maxdepth 0 -type ") +
                          QLatin1StringView(letter) + QStringLiteral(" -delete"),
                      QStringLiteral("removes it only while it is ") + QLatin1StringView(kind));
    }
    case LockFound::NotCreated:
        return failed("created") + QStringLiteral("\r\n\r\n") +
               folderAdvice(r.full ? ENOSPC : r.error, QFileInfo(r.lockPath).absolutePath(),
                            QFileInfo(r.lockPath).completeBaseName());
    case LockFound::NotOpened:
        if (r.error != EACCES)
            return failed("opened") +
                   QStringLiteral("\r\n\r\nStart LUMO again. If this message comes back, ask an "
                                  "administrator to look at the file ") +
                   r.lockPath + QStringLiteral(".");
        // Only this computer's locks are listed: what it says is for the
        // administrator; the advice holds either way.
        return failed("opened") +
               (r.unheld ? QStringLiteral(" No copy of LUMO on this computer holds it now.")
                         : QStringLiteral(" LUMO cannot tell whether a copy of LUMO holds it.")) +
               rights();
    case LockFound::NotLocked:
    case LockFound::NotLockedReadOnly:
        if (r.found == LockFound::NotLockedReadOnly && r.error == EBADF)
            return failed("locked") +
                   QStringLiteral(" Here a file can be locked only by a user who may write it, and "
                                  "you may only read this one.") +
                   rights();
        return failed("locked") +
               QStringLiteral("\r\n\r\nThe database must be in a folder whose files can be locked.");
    case LockFound::KeptChanging:
        break;
    }
    return file + QStringLiteral("kept changing while LUMO started.\r\n\r\nStart LUMO again.");
}

QString DatabaseWriteRefusal(const QString& databasePath) {
    const QString canonical = canonicalOf(databasePath);
    const QFileInfo db(canonical);
    const QString folder = QDir::toNativeSeparators(db.absolutePath());
    QString what, why;
    // SQLite writes the database in place and keeps its journal beside it.
    int error = accessRefusal(QFile::encodeName(canonical), W_OK);
    if (error != 0) {
        what = QStringLiteral("the database ") + QDir::toNativeSeparators(canonical) +
               QStringLiteral(" cannot be written");
    } else if ((error = accessRefusal(QFile::encodeName(db.absolutePath()), W_OK | X_OK)) != 0) {
        what = QStringLiteral("no file can be made in the folder ") + folder;
        why = QStringLiteral("While LUMO saves changes to the database ") + db.fileName() +
              QStringLiteral(", it keeps a file beside it from which it can undo them if it is "
                             "stopped halfway. ");
    } else {
        return {};
    }
    return QStringLiteral("LUMO could not start: ") + what + QStringLiteral(": ") + because(error) +
           QStringLiteral("\r\n\r\n") + why + folderAdvice(error, folder, db.fileName());
}

QString JournalRefusal(const QString& databasePath) {
    // SQLite keeps the journal beside the database itself, where a link leads.
    const QString canonical = canonicalOf(databasePath);
    const QString journal = canonical + QStringLiteral("-journal");
    const QByteArray name = QFile::encodeName(journal);
    const QByteArray folder = QFile::encodeName(QFileInfo(canonical).absolutePath());
    struct stat st, dir;
    if (::lstat(name.constData(), &st) != 0) return {};
    // To undo the changes, SQLite reads and writes the journal, then removes it.
    const int error = accessRefusal(name, R_OK | W_OK);
    const bool kept = ::stat(folder.constData(), &dir) == 0 && StickyKeeps(st, dir);
    if (error == 0 && !kept) return {};
    const QString file = QDir::toNativeSeparators(journal), db = QDir::toNativeSeparators(canonical);
    const QString left = QStringLiteral("LUMO could not start: a copy of LUMO that ended without "
                                        "closing while it was saving changes to the database ") +
                         db + QStringLiteral(" left the file ") + file + QStringLiteral(" behind");
    const QString undone = QStringLiteral("\r\n\r\nThe database cannot be opened until the changes "
                                          "that copy had not finished saving are undone. ");
    const QString crashed = userCalled(st.st_uid);
    if (kept) {
        // Only those who may remove the file can undo the changes, and of them the
        // folder's owner only where the file's rights let them write it too.
        const bool folderOwner =
            dir.st_uid != 0 && dir.st_uid != st.st_uid && userMay(dir.st_uid, st, R_OK | W_OK);
        return left + QStringLiteral(", and you may not remove that file: in the folder ") +
               QDir::toNativeSeparators(QFile::decodeName(folder)) +
               QStringLiteral(" only the owner of a file, the owner of the folder or an "
                              "administrator may remove it.") +
               undone + QStringLiteral("Ask ") + crashed +
               QStringLiteral(", whose copy it was, to start LUMO once: that undoes them and "
                              "removes the file. Or ask ") +
               (folderOwner ? QStringLiteral("the owner of the folder (") + userCalled(dir.st_uid) +
                                  QStringLiteral(") or ")
                            : QString()) +
               QStringLiteral("an administrator to start LUMO once, which does the same. Then "
                              "start LUMO again.");
    }
    const QString text =
        left + QStringLiteral(", and you may not write that file: ") + because(error) + undone;
    // Its owner's start undoes them (SQLite reads the journal back and removes it);
    // so does any start once the file is shared as the database is.
    if (st.st_uid == ::geteuid())
        return text + QStringLiteral("The file is yours: give yourself the right to read and write "
                                     "it with the command\r\n\r\nchmod u+rw ") +
               quoted(file) + QStringLiteral("\r\n\r\nThen start LUMO again.");
    return text + QStringLiteral("Ask ") + crashed +
           QStringLiteral(", whose copy it was, to start LUMO once: that undoes them and removes "
                          "the file. Or ask an administrator to give the file the same owner and "
                          "rights as the database with the command\r\n\r\nchown --reference=") +
           quoted(db) + QLatin1Char(' ') + quoted(file) + QStringLiteral(" && chmod --reference=") +
           quoted(db) + QLatin1Char(' ') + quoted(file) +
           QStringLiteral("\r\n\r\nThen start LUMO again.");
}

} // namespace lumo
