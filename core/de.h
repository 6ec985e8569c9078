#pragma once
// The data environment: the one connection to Lumo.mdb, its transactions and the
// typed statements every window and module uses. Every statement binds its values;
// every query names its tax item by key.
#include "core/rows.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace lumo {

class CopyLock;
class Prompt;
class AppState;
enum class FolioOrder;

// A database failure: the driver's error number and description.
class DbError : public std::runtime_error {
public:
    DbError(int number, const QString& description, bool inUse = false)
        : std::runtime_error(description.toStdString()), number_(number), description_(description),
          inUse_(inUse) {}
    int number() const { return number_; }
    QString description() const { return description_; }
    // Another program held the database past the busy timeout; the description
    // says so in the program's words.
    bool inUse() const { return inUse_; }
    // "Database error #<number> occurred: <description>", as every message gives it.
    QString reason() const;

private:
    int number_;
    QString description_;
    bool inUse_;
};

class DE {
public:
    static inline const QString kDatabaseFile = QStringLiteral("Lumo.mdb");
    // How long a statement waits for another program's lock before it fails.
    static constexpr int kBusyTimeoutMs = 5000;

    // Opens an existing database file; throws DbError when it cannot be opened or
    // lacks a table. Never creates a file.
    explicit DE(const QString& databasePath);
    ~DE();
    DE(const DE&) = delete;
    DE& operator=(const DE&) = delete;

    // The start-up checks: Lumo.mdb must be a non-empty file in the program's
    // folder (the folder that is opened), and no other running copy of the program
    // may have it: the returned object holds a lock file beside it for as long as
    // it lives. On failure the reason is shown and nullptr returned; the caller
    // ends the program.
    static std::unique_ptr<DE> initialize(const QString& programDir, const QString& programName,
                                          Prompt& prompt);

    // Creates a new database file with all six tables (the install step and tests).
    static void createDatabase(const QString& databasePath);

    QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }
    QString path() const { return path_; }

    // RAII transaction on the Lumo connection: rolled back unless committed. A
    // guard opened inside another joins it; a failed inner guard makes the outer
    // commit fail. The outermost guard takes the write lock as it begins, so that
    // a database another program holds fails here, within the busy timeout and
    // before any work, with inUse() set.
    class Transaction {
    public:
        explicit Transaction(DE& de);
        ~Transaction();
        void commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        DE& de_;
        bool done_ = false;
    };

    // Runs a statement with bound values; throws DbError on failure.
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});

    // "DELETE FROM <table>" for one of the six tables.
    void deleteAll(const QString& table);

    // Generic row access. `tail` follows "SELECT ... FROM <table>", e.g.
    // "WHERE DISTRICT = ? ORDER BY FOLIO_NUM".
    template <class Row> QList<Row> select(const QString& tail = {}, const QVariantList& binds = {});
    template <class Row> std::optional<Row> selectOne(const QString& tail, const QVariantList& binds = {});
    template <class Row> std::optional<Row> byId(qint64 id) {
        return selectOne<Row>(QStringLiteral("WHERE id = ?"), {id});
    }
    template <class Row> qint64 insert(Row& row);  // sets row.id
    template <class Row> void update(const Row& row); // by row id
    template <class Row> void remove(qint64 id);
    template <class Row> static QString columnList();

    // Tax items in the list order: GROUP, REG_DIST, JUR_DIST, JUR_CAT_CD, JUR_ITEM.
    QList<DistrictRow> districts();
    std::optional<DistrictRow> districtByCodes(const QString& reg, const QString& jur,
                                               const QString& cat, const QString& item);
    // Folios of one tax item, in folio number or client name order.
    QList<DetailRow> folios(const QString& districtKey, FolioOrder order);
    int folioCount(const QString& districtKey);
    QList<AcreageRateRow> acreageRates(); // ORDER BY Base
    std::optional<LumoSystemRow> lumoSystem();
    // The settings row, created with its defaults ("?" location and year, fee
    // 0.0525 with key 54, which also becomes the rate in effect) when missing.
    LumoSystemRow ensureLumoSystem(AppState& state);

    static QString orderBy(FolioOrder order);

    // SQLite's busy and locked codes, extended codes included.
    static bool isBusyCode(int code);
    // The failure of a statement that met another program's lock.
    DbError inUseError(int code, bool reading) const;

private:
    friend class Transaction;
    [[noreturn]] void fail(const QSqlError& e, const QString& sql) const;
    QString connection_;
    QString path_;
    int depth_ = 0;
    bool rollbackOnly_ = false;
    // Released after the connection is closed.
    std::unique_ptr<CopyLock> copyLock_;
};

// Quotes an identifier ("GROUP" is a keyword).
inline QString quoteId(const char* name) { return u'"' + QString::fromLatin1(name) + u'"'; }

namespace detail {
template <class T> QVariant toVariant(const T& v) {
    if constexpr (std::is_same_v<T, QString>)
        return v.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v);
    else
        return QVariant::fromValue(v);
}
template <class T> void fromVariant(const QVariant& v, T& out) {
    if constexpr (std::is_same_v<T, QString>)
        out = v.isNull() ? QString() : v.toString();
    else if constexpr (std::is_same_v<T, double>)
        out = v.isNull() ? 0.0 : v.toDouble();
    else
        out = v.isNull() ? T(0) : T(v.toLongLong());
}
} // namespace detail

template <class Row> QString DE::columnList() {
    QStringList cols;
    Row r;
    Row::visitColumns(r, [&](const char* n, auto&) { cols << quoteId(n); });
    return cols.join(u", ");
}

template <class Row> QList<Row> DE::select(const QString& tail, const QVariantList& binds) {
    QSqlQuery q = exec(QStringLiteral("SELECT id, %1 FROM \"%2\" %3")
                           .arg(columnList<Row>(), QLatin1String(Row::kTable), tail),
                       binds);
    QList<Row> out;
    while (q.next()) {
        Row r;
        r.id = q.value(0).toLongLong();
        int i = 1;
        Row::visitColumns(r, [&](const char*, auto& m) { detail::fromVariant(q.value(i++), m); });
        out.push_back(std::move(r));
    }
    return out;
}

template <class Row>
std::optional<Row> DE::selectOne(const QString& tail, const QVariantList& binds) {
    QList<Row> rows = select<Row>(tail + QStringLiteral(" LIMIT 1"), binds);
    if (rows.isEmpty()) return std::nullopt;
    return rows.front();
}

template <class Row> qint64 DE::insert(Row& row) {
    QStringList marks;
    QVariantList binds;
    Row::visitColumns(row, [&](const char*, auto& m) {
        marks << QStringLiteral("?");
        binds << detail::toVariant(m);
    });
    QSqlQuery q = exec(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                           .arg(QLatin1String(Row::kTable), columnList<Row>(), marks.join(u", ")),
                       binds);
    row.id = q.lastInsertId().toLongLong();
    return row.id;
}

template <class Row> void DE::update(const Row& row) {
    QStringList sets;
    QVariantList binds;
    Row::visitColumns(const_cast<Row&>(row), [&](const char* n, auto& m) {
        sets << quoteId(n) + QStringLiteral(" = ?");
        binds << detail::toVariant(m);
    });
    binds << row.id;
    exec(QStringLiteral("UPDATE \"%1\" SET %2 WHERE id = ?")
             .arg(QLatin1String(Row::kTable), sets.join(u", ")),
         binds);
}

template <class Row> void DE::remove(qint64 id) {
    exec(QStringLiteral("DELETE FROM \"%1\" WHERE id = ?").arg(QLatin1String(Row::kTable)), {id});
}

} // namespace lumo
