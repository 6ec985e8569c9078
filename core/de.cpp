#include "core/de.h"

#include "core/appstate.h"
#include "core/numbers.h"
#include "core/prompt.h"
#include "core/schema.h"
#include "core/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <atomic>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {
std::atomic<int> g_connections{0};

QString nextConnectionName() {
    const int n = g_connections++;
    return n == 0 ? QStringLiteral("Lumo") : QStringLiteral("Lumo-%1").arg(n);
}

// SQLite's codes for a database that another connection holds.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

QString inUseText(const QString& path, const char* what) {
    return QStringLiteral("The database %1 is in use by another program and could not be %2.")
        .arg(path, QLatin1StringView(what));
}

bool isRead(const QString& sql) {
    return QStringView(sql).trimmed().startsWith(u"SELECT", Qt::CaseInsensitive);
}

// The installation messages name the file that was looked for.
QString lookedFor(const QString& path) {
    return QStringLiteral("\r\nLooked for: ") + QDir::toNativeSeparators(path);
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

// The kernel's lock on the file, which ends with the process however it ends: a
// copy that crashed holds nothing, and its file is taken over as it is.
class CopyLock {
  public:
    CopyLock(int fd, QByteArray path) : fd_(fd), path_(std::move(path)) {}
    ~CopyLock() {
        // Removed while still held, so that no start takes the file in between.
        if (namesSameFile(fd_, path_)) ::unlink(path_.constData());
        ::close(fd_);
    }
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

  private:
    int fd_;
    QByteArray path_;
};

namespace {
// One running copy per database: a second copy would load another file under the
// first, which would then write that file's folios over its own. The lock lives
// beside the database. Whoever holds the kernel's lock on it owns it, empty or not;
// a file naming another computer is never taken over, since a network share may
// not carry the lock there.
std::unique_ptr<CopyLock> lockDatabase(const QString& databasePath, Prompt& prompt) {
    const QFileInfo db(databasePath);
    const QString lockPath = (db.canonicalFilePath().isEmpty() ? db.absoluteFilePath()
                                                               : db.canonicalFilePath()) +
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

    QElapsedTimer waiting; // from the first time the lock is refused
    QElapsedTimer waitingForEmpty; // from the first time an empty file is left unheld
    for (int attempt = 0; attempt < 200; ++attempt) {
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
                if (::unlink(path.constData()) == 0 || errno == ENOENT) continue;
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
                                QDir::toNativeSeparators(db.absolutePath()) +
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
                errno = denied;
            }
            if (fd < 0) {
                prompt.critical(
                    QStringLiteral("LUMO could not start: the file ") + nativeLock +
                    QStringLiteral(", which keeps a second copy of LUMO off the "
                                   "database, could not be opened: ") +
                    qt_error_string(errno) +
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
            const bool noted = ::ftruncate(fd, 0) == 0 &&
                               ::pwrite(fd, note.constData(), note.size(), 0) == note.size();
            Q_UNUSED(noted);
            return std::make_unique<CopyLock>(fd, path);
        }
        // Nobody holds it: a copy ended without closing. This user may not write to
        // it, but may perhaps remove it; a folder in its place is never removed.
        struct stat st;
        int removeError = EISDIR;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            if (::unlink(path.constData()) == 0 || errno == ENOENT) {
                ::close(fd);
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

int errorNumber(const QSqlError& e) {
    bool ok = false;
    const int n = e.nativeErrorCode().toInt(&ok);
    return ok ? n : -1;
}
} // namespace

QString DbError::reason() const {
    return QStringLiteral("Database error #") + NumberTextTrimmed(number_) + QStringLiteral(" occurred: ") +
           description_;
}

DE::DE(const QString& databasePath) : connection_(nextConnectionName()), path_(databasePath) {
    if (!QFileInfo(databasePath).isFile())
        throw DbError(-1, QStringLiteral("The database file %1 does not exist.").arg(databasePath));
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    d.setDatabaseName(databasePath);
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!d.open()) {
        const QSqlError e = d.lastError();
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
        throw DbError(errorNumber(e), e.text());
    }
    // The schema is read by a statement of its own: a database that another
    // program holds locked must not look like one without tables.
    QStringList have;
    {
        QSqlQuery q(d);
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            const QSqlError e = q.lastError();
            q = QSqlQuery();
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection_);
            const int n = errorNumber(e);
            if (isBusyCode(n)) throw DbError(n, inUseText(databasePath, "opened"), true);
            throw DbError(n, e.text());
        }
        while (q.next()) have << q.value(0).toString();
    }
    for (const QString& t : tableNames()) {
        if (!have.contains(t)) {
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection_);
            throw DbError(-1, QStringLiteral("The database has no table %1.").arg(t));
        }
    }
}

DE::~DE() {
    {
        QSqlDatabase d = QSqlDatabase::database(connection_, false);
        if (d.isOpen()) {
            if (depth_ > 0) d.rollback();
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<DE> DE::initialize(const QString& programDir, const QString& programName,
                                   Prompt& prompt) {
    QString step = QStringLiteral("(001)");
    const QString lumoPath = QDir(programDir).filePath(kDatabaseFile);
    if (!FileExists(lumoPath)) {
        prompt.critical(QStringLiteral(
            "INSTALLATION ERROR - The Lumo.mdb file is missing from the application path.") +
                        lookedFor(lumoPath));
        return nullptr;
    }
    step = QStringLiteral("(002)");
    // A program not named LUMOWIN... would also need its two other database files;
    // their connections serve nothing, so only their presence is checked.
    const QString stem = QFileInfo(programName).completeBaseName().toUpper().left(7);
    if (stem != u"LUMOWIN") {
        step = QStringLiteral("(006)");
        const QString lumoDbPath = QDir(programDir).filePath(QStringLiteral("LumoDb.mdb"));
        if (!FileExists(lumoDbPath))
            prompt.critical(QStringLiteral("INSTALLATION ERROR - The LumoDb.mdb file is missing "
                                           "from the application path.") +
                            QFileInfo(programName).completeBaseName() + lookedFor(lumoDbPath));
        step = QStringLiteral("(011)");
        const QString labelPath = QDir(programDir).filePath(QStringLiteral("Label.mdb"));
        if (!FileExists(labelPath)) {
            prompt.critical(QStringLiteral(
                "INSTALLATION ERROR - The Label.mdb file is missing from the application path.") +
                            lookedFor(labelPath));
            return nullptr;
        }
    }
    step = QStringLiteral("(019)");
    std::unique_ptr<CopyLock> lock = lockDatabase(lumoPath, prompt);
    if (!lock) return nullptr;
    try {
        auto de = std::make_unique<DE>(lumoPath);
        de->copyLock_ = std::move(lock);
        return de;
    } catch (const DbError& e) {
        prompt.critical(QStringLiteral("SEVERE ERROR (DataEnvironment_Initialize-") + step +
                        QStringLiteral(" ) # ") + NumberText(e.number()) + QStringLiteral(" ") +
                        QStringLiteral("\r\n") + e.description());
        return nullptr;
    }
}

void DE::createDatabase(const QString& databasePath) {
    const QString name = QStringLiteral("LumoCreate-%1").arg(g_connections++);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        d.setDatabaseName(databasePath);
        if (!d.open()) {
            const QSqlError e = d.lastError();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DbError(errorNumber(e), e.text());
        }
        QSqlQuery q(d);
        for (const QString& s : schemaStatements()) {
            if (!q.exec(s)) {
                const QSqlError e = q.lastError();
                q = QSqlQuery();
                d.close();
                d = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw DbError(errorNumber(e), e.text());
            }
        }
        q = QSqlQuery();
        d.close();
    }
    QSqlDatabase::removeDatabase(name);
}

DE::Transaction::Transaction(DE& de) : de_(de) {
    if (de_.depth_ == 0) {
        de_.rollbackOnly_ = false;
        // Exclusive from the start: the wait for another program's readers happens
        // once, here. A deferred or immediate begin shares the file with them, and
        // every cache spill and the commit would then wait out the busy timeout.
        const QString begin = QStringLiteral("BEGIN EXCLUSIVE");
        QSqlQuery q(de_.db());
        if (!q.exec(begin)) de_.fail(q.lastError(), begin);
    }
    ++de_.depth_;
}

DE::Transaction::~Transaction() {
    if (done_) return;
    --de_.depth_;
    if (de_.depth_ == 0)
        de_.db().rollback();
    else
        de_.rollbackOnly_ = true;
}

void DE::Transaction::commit() {
    if (done_) return;
    done_ = true;
    --de_.depth_;
    if (de_.depth_ > 0) return;
    if (de_.rollbackOnly_) {
        de_.db().rollback();
        throw DbError(-1, QStringLiteral("The changes were undone after an earlier failure."));
    }
    // Run as a statement of its own, whose failure keeps SQLite's error code.
    const QString commit = QStringLiteral("COMMIT");
    QSqlQuery q(de_.db());
    if (!q.exec(commit)) {
        const QSqlError e = q.lastError();
        q = QSqlQuery();
        de_.db().rollback();
        de_.fail(e, commit);
    }
}

bool DE::isBusyCode(int code) {
    const int primary = code & 0xff;
    return code >= 0 && (primary == kSqliteBusy || primary == kSqliteLocked);
}

DbError DE::inUseError(int code, bool reading) const {
    return DbError(code, inUseText(path_, reading ? "read" : "changed"), true);
}

void DE::fail(const QSqlError& e, const QString& sql) const {
    const int n = errorNumber(e);
    if (isBusyCode(n)) throw inUseError(n, isRead(sql));
    throw DbError(n, e.text());
}

QSqlQuery DE::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) fail(q.lastError(), sql);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) fail(q.lastError(), sql);
    return q;
}

QVariant DE::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

void DE::deleteAll(const QString& table) {
    if (!tableNames().contains(table))
        throw DbError(-1, QStringLiteral("Unknown table %1").arg(table));
    exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
}

QList<DistrictRow> DE::districts() {
    return select<DistrictRow>(
        QStringLiteral("ORDER BY \"GROUP\", REG_DIST, JUR_DIST, JUR_CAT_CD, JUR_ITEM, id"));
}

std::optional<DistrictRow> DE::districtByCodes(const QString& reg, const QString& jur,
                                               const QString& cat, const QString& item) {
    return selectOne<DistrictRow>(
        QStringLiteral("WHERE REG_DIST = ? AND JUR_DIST = ? AND JUR_CAT_CD = ? AND JUR_ITEM = ? "
                       "ORDER BY \"GROUP\", id"),
        {reg, jur, cat, item});
}

QString DE::orderBy(FolioOrder order) {
    return order == FolioOrder::ClientName ? QStringLiteral("ORDER BY CLNT1_NM, FOLIO_NUM, id")
                                           : QStringLiteral("ORDER BY FOLIO_NUM, id");
}

QList<DetailRow> DE::folios(const QString& districtKey, FolioOrder order) {
    return select<DetailRow>(QStringLiteral("WHERE DISTRICT = ? ") + orderBy(order), {districtKey});
}

int DE::folioCount(const QString& districtKey) {
    return scalar(QStringLiteral("SELECT COUNT(*) FROM Detail WHERE DISTRICT = ?"), {districtKey})
        .toInt();
}

QList<AcreageRateRow> DE::acreageRates() {
    return select<AcreageRateRow>(QStringLiteral("ORDER BY Base, id"));
}

std::optional<LumoSystemRow> DE::lumoSystem() {
    return selectOne<LumoSystemRow>(QStringLiteral("ORDER BY id"));
}

LumoSystemRow DE::ensureLumoSystem(AppState& state) {
    if (auto row = lumoSystem()) return *row;
    LumoSystemRow r;
    r.Drive = r.Dir = r.File = r.Year = QStringLiteral("?");
    r.CollectionFee = 0.0525;
    r.CollectionFeeKey = 54;
    Transaction t(*this);
    insert(r);
    t.commit();
    state.CollectionFeeRate = 0.0525;
    return r;
}

} // namespace lumo
