#pragma once
// One running copy of the program per database.
#include <QString>

#include <memory>

#include <sys/types.h>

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

// What a start found at the lock file's path.
enum class LockFound {
    Held,         // this start holds it
    Running,      // a copy holds it, here or on `computer`
    Link,         // a symbolic link to `linkTarget`
    ManyNames,    // a plain file of `names` names (hard links)
    Folder,
    NotPlainFile, // a pipe, a socket or a device, as `type` says
    NotCreated,   // there was none and none could be made: `error`
    NotOpened,    // `error`; `unheld` when the kernel said that no copy here holds it
    NotLocked,    // `error`
    NotLockedReadOnly, // `error`, where this user could open it only to read
    KeptChanging,
};

struct CopyLockResult {
    LockFound found = LockFound::KeptChanging;
    std::unique_ptr<CopyLock> lock; // when Held
    QString database, lockPath;     // as the user knows the database; the lock beside it
    QString computer;               // another computer that the file's note names
    QString linkTarget;
    nlink_t names = 1;
    int error = 0;
    uid_t owner = 0;      // of the file found, where one was found
    mode_t type = 0;      // of what was found (S_IFMT bits), where it was looked at
    bool unheld = false;
    bool heldNow = false; // Running: the kernel says that a copy holds the file now
    bool full = false;    // NotCreated: the folder's disk has no room left
    bool mayDelete = true; // this user may delete what stands at the path
    bool mayWrite = true;  // this user may write the file found
};

// One running copy per database: a second copy would load another file under the
// first, which would then write that file's folios over its own. The lock lives
// beside the database in a file named after it with ".lock" added, which every
// user of the database may open and which no start or copy ever removes, renames
// or links. Held, with the lock, or what was found instead; nothing is shown.
CopyLockResult LockDatabase(const QString& databasePath);

// What to tell the user when a start did not get the lock.
QString CopyLockMessage(const CopyLockResult& result);

// The message for a database that this user may not write, or in whose folder
// this user may not make the journal; empty when both may be written, and also
// when the system did not say why it could not tell (a sandbox that refuses the
// question): SQLite and the lock then find out for themselves.
QString DatabaseWriteRefusal(const QString& databasePath);

// The message for a journal that a crashed copy left beside the database and that
// this user may not write, or in a sticky folder may not remove, either of which
// SQLite needs before it can read the database again; empty when there is none.
// Asked while this start holds the lock: no copy runs then, so a journal is a
// crash's, not a running copy's transaction.
QString JournalRefusal(const QString& databasePath);

} // namespace lumo
