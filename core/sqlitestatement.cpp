/*
 * Prepares one SQL statement on the sqlite3 handle taken from DE's Qt connection, then binds,
 * steps and reads it through the SQLite C API. Any failing call ends in fail(), which turns the
 * connection's error into DE's in-use error or a DbError and throws. Text parameters are encoded
 * into per-parameter buffers held in bound_ and bound without copying, so those buffers must
 * outlive the binding. A statement is reused row after row: exec() and the end of next() reset it,
 * which keeps its bindings for the next run.
 */
#include "core/sqlitestatement.h"

#include <QSqlDriver>

#include <sqlite3.h>

namespace lumo {

// Qt's SQLite driver hands out its handle as a QVariant typed "sqlite3*"; any other driver's
// handle is refused before its pointer is read.
BulkStatement::BulkStatement(DE& de, const QString& sql) : de_(de) {
    const QVariant h = de.db().driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        throw DbError(-1, QStringLiteral("The database connection is not an SQLite connection."));
    db_ = *static_cast<sqlite3* const*>(h.constData());
    if (!db_) throw DbError(-1, QStringLiteral("The database is not open."));
    // The length is in bytes: 2 per UTF-16 unit, so "SELECT 1" passes 16.
    if (sqlite3_prepare16_v2(db_, sql.utf16(), int(sql.size() * sizeof(char16_t)), &stmt_,
                             nullptr) != SQLITE_OK)
        fail();
    // Sized once: the buffers must not move while their bytes are bound.
    bound_.resize(size_t(sqlite3_bind_parameter_count(stmt_)));
}

// SQLite treats finalizing a null statement as a no-op, so an object whose prepare failed is still
// destroyed without harm.
BulkStatement::~BulkStatement() {
    sqlite3_finalize(stmt_);
}

// The code and message are read before the reset, which is itself a call on the connection; busy
// or locked codes become DE's in-use error, told whether the statement only reads.
void BulkStatement::fail() {
    const int code = sqlite3_errcode(db_);
    const QString text = QString::fromUtf8(sqlite3_errmsg(db_));
    // A statement that could not even be prepared reads the schema only.
    const bool reading = !stmt_ || sqlite3_stmt_readonly(stmt_);
    if (stmt_) sqlite3_reset(stmt_);
    if (DE::isBusyCode(code)) throw de_.inUseError(code, reading);
    throw DbError(code, text);
}

// A null QString binds NULL; an empty but non-null one binds zero-length text.
void BulkStatement::bind(int index, const QString& text) {
    if (text.isNull()) {
        if (sqlite3_bind_null(stmt_, index + 1) != SQLITE_OK) fail();
        return;
    }
    bind(index, QStringView(text));
}

void BulkStatement::bind(int index, QStringView text) {
    // The database keeps UTF-8: encode into this parameter's own buffer, which keeps
    // the bytes until its next value and its capacity from row to row.
    if (size_t(index) >= bound_.size()) {
        if (sqlite3_bind_text(stmt_, index + 1, "", 0, SQLITE_STATIC) != SQLITE_OK) fail();
        return; // out of range: SQLite refuses it above
    }
    std::string& out = bound_[index];
    const qsizetype n = text.size();
    // One UTF-16 unit needs at most 3 UTF-8 bytes, and a surrogate pair's 2 units need 4, so n * 3
    // is always enough room.
    out.resize(size_t(n) * 3); // the longest encoding of one UTF-16 unit
    char* o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode()); // 2 units, 4 bytes
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        // Worked example: U+00E9 is below 0x800, giving 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 |
        // (0xE9 & 0x3F) = 0xA9. A lone surrogate is first replaced by U+FFFD, which takes 3 bytes.
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    out.resize(size_t(o - out.data()));
    // SQLITE_STATIC holds only because bound_ is never resized and this string keeps its bytes
    // until the same parameter is bound again.
    if (sqlite3_bind_text(stmt_, index + 1, out.data(), int(out.size()), SQLITE_STATIC) !=
        SQLITE_OK)
        fail();
}

void BulkStatement::bind(int index, double value) {
    if (sqlite3_bind_double(stmt_, index + 1, value) != SQLITE_OK) fail();
}

void BulkStatement::bind(int index, qint64 value) {
    if (sqlite3_bind_int64(stmt_, index + 1, value) != SQLITE_OK) fail();
}

// Bool binds 0 or 1. Types not listed, such as ULongLong, bind as the text QVariant::toString()
// gives.
void BulkStatement::bind(int index, const QVariant& value) {
    if (value.isNull()) {
        if (sqlite3_bind_null(stmt_, index + 1) != SQLITE_OK) fail();
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::Bool:
        bind(index, value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        bind(index, value.toDouble());
        return;
    default:
        bind(index, value.toString());
    }
}

// Extra values hit a parameter out of range and throw; with fewer values, the parameters left over
// keep whatever was bound to them before.
void BulkStatement::bindAll(const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        bind(i, values[i]);
}

// A statement that yields a row is accepted too, but only its first step runs before the reset.
void BulkStatement::exec() {
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) fail();
    sqlite3_reset(stmt_);
}

// A caller who stops before false leaves the statement at its current row, and the next call
// continues from there.
bool BulkStatement::next() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail();
    sqlite3_reset(stmt_);
    return false;
}

// SQLite converts a number column to text here. Zero-length text gives a non-null empty QString,
// so it stays distinct from NULL.
QString BulkStatement::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!p) return QString();
    const int n = sqlite3_column_bytes(stmt_, column);
    return n == 0 ? QStringLiteral("") : QString::fromUtf8(p, n);
}

// SQLite gives NULL as 0.0 here, and integer() gives it as 0.
double BulkStatement::number(int column) const {
    return sqlite3_column_double(stmt_, column);
}

qint64 BulkStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

// Both text and blob values fall to default and come back as text.
QVariant BulkStatement::value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return QVariant(text(column));
    }
}

} // namespace lumo
