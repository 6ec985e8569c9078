/*
 * Implements the data environment: start-up checks, one SQLite connection per DE under its own Qt
 * connection name, nested transaction guards and the translation of driver errors into DbError.
 * initialize runs the file checks, the write check, the copy lock and the journal check in that
 * order, and only then opens the connection; the lock is handed to the DE it returns. The
 * constructor, exec and commit send SQLite's busy and locked codes through isBusyCode, so that
 * another program's lock becomes a DbError with inUse() set. Transaction guards share the depth_
 * and rollbackOnly_ fields of their DE.
 */
#include "core/de.h"

#include "core/appstate.h"
#include "core/copylock.h"
#include "core/numbers.h"
#include "core/prompt.h"
#include "core/schema.h"
#include "core/system.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

namespace lumo {

namespace {
// Shared by DE connections and createDatabase, so their numbers interleave: if createDatabase
// takes 0 first, the first DE is named "Lumo-1", not "Lumo".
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

// Only text that starts with SELECT, after leading blanks, counts as a read; anything else, a WITH
// query included, is reported as a failed change.
bool isRead(const QString& sql) {
    return QStringView(sql).trimmed().startsWith(u"SELECT", Qt::CaseInsensitive);
}

// The installation messages name the file that was looked for.
QString lookedFor(const QString& path) {
    return QStringLiteral("\r\nLooked for: ") + QDir::toNativeSeparators(path);
}

// The native code arrives as text; empty or non-numeric text gives -1, which isBusyCode never
// takes for busy because it rejects negative codes.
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

// The file is checked first because opening a missing path with SQLite would create an empty
// database there.
DE::DE(const QString& databasePath) : connection_(nextConnectionName()), path_(databasePath) {
    if (!QFileInfo(databasePath).isFile())
        throw DbError(-1, QStringLiteral("The database file %1 does not exist.").arg(databasePath));
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    d.setDatabaseName(databasePath);
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!d.open()) {
        const QSqlError e = d.lastError();
        // The local handle is dropped before removeDatabase, since Qt expects no QSqlDatabase copy
        // of the connection to be alive when it is removed.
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
            // A busy or locked code here means another program holds the file, so the error says
            // "could not be opened" and is marked inUse.
            if (isBusyCode(n)) throw DbError(n, inUseText(databasePath, "opened"), true);
            throw DbError(n, e.text());
        }
        while (q.next()) have << q.value(0).toString();
    }
    // Every table that tableNames gives must be present; extra tables in the file are allowed.
    for (const QString& t : tableNames()) {
        if (!have.contains(t)) {
            d.close();
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(connection_);
            throw DbError(-1, QStringLiteral("The database has no table %1.").arg(t));
        }
    }
}

// A DE destroyed while a guard is still open rolls that work back before closing. copyLock_ is
// destroyed only after this body has run, so the lock is released after the connection is closed.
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
    // step goes into the SEVERE ERROR message. Only the DE constructor is caught, and by then step
    // is always "(019)".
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
        // A missing LumoDb.mdb is reported but the start goes on; a missing Label.mdb ends it.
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
    if (const QString refusal = DatabaseWriteRefusal(lumoPath); !refusal.isEmpty()) {
        prompt.critical(refusal);
        return nullptr;
    }
    CopyLockResult lock = LockDatabase(lumoPath);
    // Only a copy that is already running gets an exclamation icon; every other lock failure is
    // critical.
    if (!lock.lock) {
        prompt.message(CopyLockMessage(lock), lock.found == LockFound::Running
                                                  ? PromptIcon::Exclamation
                                                  : PromptIcon::Critical);
        return nullptr;
    }
    // Asked while this start holds the lock, so that a running copy's journal of
    // the moment is never taken for a crash's; refused, the lock goes with `lock`.
    if (const QString journal = JournalRefusal(lumoPath); !journal.isEmpty()) {
        prompt.critical(journal);
        return nullptr;
    }
    // The lock moves into the DE only once the constructor has succeeded. If it throws, `lock` is
    // destroyed on return and the lock is released.
    try {
        auto de = std::make_unique<DE>(lumoPath);
        de->copyLock_ = std::move(lock.lock);
        return de;
    } catch (const DbError& e) {
        prompt.critical(QStringLiteral("SEVERE ERROR (DataEnvironment_Initialize-") + step +
                        QStringLiteral(" ) # ") + NumberText(e.number()) + QStringLiteral(" ") +
                        QStringLiteral("\r\n") + e.description());
        return nullptr;
    }
}

// Uses its own "LumoCreate-n" connection without a busy timeout. Statements run one by one outside
// any transaction, so when one fails, those that ran before it stay in the file.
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

// Only the outermost guard begins a transaction and clears rollbackOnly_. If BEGIN fails, fail
// throws before depth_ is raised, and a guard whose constructor threw is never destroyed.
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

// Trace: an outer and an inner guard give depth_ 2. The inner one ends uncommitted, so depth_
// drops to 1 and rollbackOnly_ is set. The outer commit then brings depth_ to 0, rolls back and
// throws.
DE::Transaction::~Transaction() {
    if (done_) return;
    --de_.depth_;
    if (de_.depth_ == 0)
        de_.db().rollback();
    else
        de_.rollbackOnly_ = true;
}

// done_ is set and depth_ lowered before anything can throw, so a failed commit leaves the
// destructor nothing to undo.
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
        // The rollback ends the open transaction, so the connection is not left inside it after
        // the failure is thrown.
        de_.db().rollback();
        de_.fail(e, commit);
    }
}

// The primary code is the low byte: an extended code 5 + 256 = 261 gives 261 & 0xff = 5, and is
// busy. The -1 from errorNumber is excluded by the sign test.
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

// Forward-only keeps QSqlQuery from caching rows it has already passed. Values are bound by
// position in list order, and a failed prepare or exec throws through fail, which picks "read" or
// "changed" from the SQL text.
QSqlQuery DE::exec(const QString& sql, const QVariantList& binds) {
    QSqlQuery q(db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) fail(q.lastError(), sql);
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) fail(q.lastError(), sql);
    return q;
}

// With no row the result is an invalid QVariant, which toInt turns into 0.
QVariant DE::scalar(const QString& sql, const QVariantList& binds) {
    QSqlQuery q = exec(sql, binds);
    return q.next() ? q.value(0) : QVariant();
}

// The table name is put into the SQL text rather than bound, so it must be one of tableNames.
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

// id as the last key keeps the order fixed among folios with equal names or numbers.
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

// An existing row is returned as it is, and AppState is left alone. The rate is set in state only
// after the new row's commit succeeds, so a failed insert or commit leaves state untouched.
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
