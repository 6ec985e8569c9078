#pragma once
// Ways a real database fails a step: another program holding it, for good or for
// a while; a database that is full; a commit that is refused.
#include "core/de.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QString>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

namespace lumo::test {

// Another program with the database open, the way the sqlite3 shell holds it
// after "BEGIN; SELECT count(*) FROM Detail;". With "BEGIN EXCLUSIVE" it keeps
// even the reads out.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path, const char* begin = "BEGIN") {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        q_ = QSqlQuery(db);
        EXPECT_TRUE(q_.exec(QString::fromLatin1(begin)));
        EXPECT_TRUE(q_.exec(QStringLiteral("SELECT COUNT(*) FROM Detail")) && q_.next());
    }
    ~OtherProgram() { release(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    void release() {
        if (!q_.isValid() && !QSqlDatabase::contains(kName)) return;
        q_.exec(QStringLiteral("ROLLBACK"));
        q_ = QSqlQuery();
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }

private:
    static inline const QString kName = QStringLiteral("another program");
    QSqlQuery q_;
};

// Another program that writes to the database for a while: it holds it
// exclusively from its constructor on, and lets go after `hold` on a thread of
// its own, while this thread waits in a step of the program.
class BriefHold {
public:
    BriefHold(const QString& path, std::chrono::milliseconds hold) {
        std::promise<bool> held;
        std::future<bool> isHeld = held.get_future();
        thread_ = std::thread([p = path.toStdString(), hold, held = std::move(held)]() mutable {
            sqlite3* db = nullptr;
            const bool ok = sqlite3_open(p.c_str(), &db) == SQLITE_OK &&
                            sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) ==
                                SQLITE_OK;
            held.set_value(ok);
            if (ok) {
                std::this_thread::sleep_for(hold);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
            sqlite3_close(db);
        });
        EXPECT_TRUE(isHeld.get()) << "the database could not be held";
    }
    ~BriefHold() { thread_.join(); }
    BriefHold(const BriefHold&) = delete;
    BriefHold& operator=(const BriefHold&) = delete;

private:
    std::thread thread_;
};

inline sqlite3* handleOf(DE& de) {
    return *static_cast<sqlite3* const*>(de.db().driver()->handle().constData());
}

// The database may grow no further, as on a full disk: a change that needs a new
// page fails with SQLite's "database or disk is full".
inline void fillDatabase(DE& de) {
    const qint64 pages = de.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
    de.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
}

// While it lives every commit on the program's connection is refused, and the
// transaction rolled back by the database.
class RefusedCommits {
public:
    explicit RefusedCommits(DE& de) : db_(handleOf(de)) {
        sqlite3_commit_hook(db_, [](void*) { return 1; }, nullptr);
    }
    ~RefusedCommits() { sqlite3_commit_hook(db_, nullptr, nullptr); }
    RefusedCommits(const RefusedCommits&) = delete;
    RefusedCommits& operator=(const RefusedCommits&) = delete;

private:
    sqlite3* db_;
};

// While it lives every statement after the next commit fails, as a read does when
// another program takes the database or the disk fails right after the commit.
class FailingAfterCommit {
public:
    explicit FailingAfterCommit(DE& de) : db_(handleOf(de)) {
        // Armed from within the commit: the committing statement itself runs on.
        sqlite3_commit_hook(db_, [](void* db) {
            sqlite3_progress_handler(static_cast<sqlite3*>(db), 1, [](void*) { return 1; }, nullptr);
            return 0;
        }, db_);
    }
    ~FailingAfterCommit() {
        sqlite3_commit_hook(db_, nullptr, nullptr);
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    FailingAfterCommit(const FailingAfterCommit&) = delete;
    FailingAfterCommit& operator=(const FailingAfterCommit&) = delete;

private:
    sqlite3* db_;
};

} // namespace lumo::test
