#pragma once
// A prepared statement run directly on the SQLite connection behind DE, for the
// loads, writes, calculations and grids that touch every row of a tax item, where
// Qt's per-value binding and row caching cost more than the database work. It
// joins DE's open transaction like any other statement on that connection.
#include "core/de.h"

#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantList>

#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumo {

class BulkStatement {
  public:
    // Throws DbError when the connection is not SQLite or the statement is refused.
    BulkStatement(DE& de, const QString& sql);
    ~BulkStatement();
    BulkStatement(const BulkStatement&) = delete;
    BulkStatement& operator=(const BulkStatement&) = delete;

    // Parameters and columns count from 0.
    void bind(int index, const QString& text); // a null QString binds NULL
    void bind(int index, QStringView text);
    void bind(int index, double value);
    void bind(int index, qint64 value);
    void bind(int index, const QVariant& value); // null, whole number, number or text
    void bindAll(const QVariantList& values);    // from index 0
    // Runs a statement that returns no rows, then makes it ready for the next values.
    void exec();

    // Steps to the next row; false at the end (the statement is then reset).
    bool next();
    QString text(int column) const; // NULL gives a null QString
    double number(int column) const;
    qint64 integer(int column) const;
    // The value as the SQL module gives it: null, qint64, double or QString.
    QVariant value(int column) const;

  private:
    [[noreturn]] void fail();
    DE& de_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    std::vector<std::string> bound_;
};

} // namespace lumo
