#pragma once
// One running copy of the program per database.
#include <QString>

#include <memory>

namespace lumo {

class Prompt;

// The kernel's lock on the file, which ends with the process however it ends: a
// copy that crashed holds nothing, and its file is taken over as it is. The file
// itself stays when the copy closes; only the note in it goes.
class CopyLock {
  public:
    CopyLock(int fd, bool noted) : fd_(fd), noted_(noted) {}
    ~CopyLock();
    CopyLock(const CopyLock&) = delete;
    CopyLock& operator=(const CopyLock&) = delete;

  private:
    int fd_;
    bool noted_;
};

// One running copy per database: a second copy would load another file under the
// first, which would then write that file's folios over its own. The lock lives
// beside the database in a file named after it with ".lock" added, which every
// user of the database may open and which no start ever removes. Null, after
// telling the user why, when another copy holds it or it cannot be taken.
std::unique_ptr<CopyLock> LockDatabase(const QString& databasePath, Prompt& prompt);

} // namespace lumo
