#pragma once
// One running copy of the program per database.
#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>

namespace lumo {

class Prompt;

// The kernel's lock on the file, which ends with the process however it ends: a
// copy that crashed holds nothing, and its file is taken over as it is.
class CopyLock {
  public:
    CopyLock(int fd, QByteArray path) : fd_(fd), path_(std::move(path)) {}
    ~CopyLock();
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

  private:
    int fd_;
    QByteArray path_;
};

// One running copy per database: a second copy would load another file under the
// first, which would then write that file's folios over its own. The lock lives
// beside the database in a file named after it with ".lock" added. Null, after
// telling the user why, when another copy holds it or it cannot be taken.
std::unique_ptr<CopyLock> LockDatabase(const QString& databasePath, Prompt& prompt);

} // namespace lumo
