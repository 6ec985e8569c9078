#include "core/savefile.h"

#include "core/system.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumo {

namespace {
// Bytes gathered before they go to the disk in one write.
constexpr qint64 kChunk = 1 << 16;

SaveFile::Sync& syncFunction() {
    static SaveFile::Sync sync = [](int fd) { return ::fsync(fd); };
    return sync;
}

// The open file `fd` gets the group of the file `kept`. Only a member of that
// group (or an administrator) may give it; elsewhere the file keeps the group the
// folder gave it, and a file system without owners keeps its own.
void takeGroupOf(const struct stat& kept, int fd) {
    struct stat made {};
    if (::fstat(fd, &made) == 0 && made.st_gid != kept.st_gid)
        (void)::fchown(fd, uid_t(-1), kept.st_gid);
}

QString userName(uid_t uid) {
    const QString name = AccountName(uid);
    return name.isEmpty() ? QStringLiteral("user number %1").arg(qulonglong(uid)) : name;
}

QByteArray randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray s(6, 'x');
    for (char& c : s)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
    return s;
}
} // namespace

SaveFile::Sync SaveFile::replaceSync(Sync sync) {
    return std::exchange(syncFunction(), std::move(sync));
}

SaveFile::SaveFile(const QString& path) : path_(path), file_(path) {}

SaveFile::SaveFile(const QString& path, BackupOf backup)
    : path_(path), kept_(backup.kept), backup_(true) {}

SaveFile::~SaveFile() { cancel(); }

QFileDevice& SaveFile::device() {
    if (backup_) return copy_;
    return file_;
}

bool SaveFile::open() {
    if (backup_) return openBackup();
    // Unbuffered: Qt's own buffer loses the reason of a failed write and lets a
    // commit succeed after its last flush came back short.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail(file_.errorString());
    open_ = true;
    // The new file has the rights of the one it replaces, but not its group:
    // without it, those rights would go to the saver's own group.
    struct stat previous {};
    if (::stat(QFile::encodeName(path_).constData(), &previous) == 0)
        takeGroupOf(previous, file_.handle());
    return true;
}

bool SaveFile::openBackup() {
    const QByteArray name = QFile::encodeName(path_);
    struct stat there {};
    const bool exists = ::lstat(name.constData(), &there) == 0;
    if (exists && S_ISDIR(there.st_mode))
        return fail(QStringLiteral("Filename refers to a directory"));
    // In a sticky folder only the owner of a name, the folder's owner or an
    // administrator may put another file in its place: said before anything is
    // written, rather than found when the copy is put in place.
    const QString folder = QFileInfo(path_).absolutePath();
    struct stat dir {};
    if (exists && ::stat(QFile::encodeName(folder).constData(), &dir) == 0 &&
        StickyKeeps(there, dir))
        return fail(QStringLiteral("Existing file %1 belongs to %2, and its folder %3 is sticky: "
                                   "only %2, the folder's owner (%4) or an administrator may "
                                   "replace it")
                        .arg(path_, userName(there.st_uid), folder, userName(dir.st_uid)));
    // What the copy it replaces allows does not matter where the folder lets the
    // copy be put in its place; where it does not, that copy is what stops the save.
    const bool unwritable =
        exists && S_ISREG(there.st_mode) && ::access(name.constData(), W_OK) != 0;

    struct stat kept {};
    const bool haveKept = ::stat(QFile::encodeName(kept_).constData(), &kept) == 0;
    // Shut to others until it has the kept file's rights; without that file, as
    // any new file.
    const mode_t start = haveKept ? 0600 : 0666;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        copyName_ = name + '.' + randomSuffix();
        fd = ::open(copyName_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, start);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int error = errno;
        copyName_.clear();
        if (unwritable && (error == EACCES || error == EPERM || error == EROFS))
            return fail(QStringLiteral("Existing file %1 is not writable").arg(path_));
        return fail(qt_error_string(error));
    }
    copyHandle_ = fd;
    if (haveKept) {
        takeGroupOf(kept, fd);
        // A file system without modes refuses or ignores this: the copy is kept
        // all the same, with the rights that file system gives every file.
        (void)::fchmod(fd, kept.st_mode & 0777);
    }
    if (!copy_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                    QFileDevice::DontCloseHandle)) {
        const QString why = copy_.errorString();
        cancel();
        return fail(why);
    }
    open_ = true;
    return true;
}

bool SaveFile::write(const char* data, qint64 size) {
    if (failed_ || !open_) return false;
    synced_ = false;
    if (buffer_.size() + size <= kChunk) {
        buffer_.append(data, size);
        return true;
    }
    if (!writeThrough(buffer_.constData(), buffer_.size())) return false;
    buffer_.clear();
    if (size >= kChunk) return writeThrough(data, size);
    buffer_.append(data, size);
    return true;
}

bool SaveFile::writeThrough(const char* data, qint64 size) {
    // A short write carries no reason; writing the rest again either goes on or
    // fails with the system's reason for stopping.
    QFileDevice& file = device();
    while (size > 0) {
        const qint64 n = file.write(data, size);
        if (n <= 0) {
            const bool known = file.error() != QFileDevice::NoError && n < 0;
            return fail(known ? file.errorString() : qt_error_string(EIO));
        }
        data += n;
        size -= n;
    }
    return true;
}

bool SaveFile::flush() {
    if (failed_ || !open_) return false;
    if (!writeThrough(buffer_.constData(), buffer_.size())) return false;
    buffer_.clear();
    // The disk may refuse the data only now (a full disk behind a cache).
    if (syncFunction()(device().handle()) != 0 && errno != EINVAL && errno != EROFS)
        return fail(qt_error_string(errno));
    synced_ = true;
    return true;
}

bool SaveFile::commit() {
    if (failed_ || !open_ || (!synced_ && !flush())) {
        cancel();
        return false;
    }
    if (!backup_) {
        open_ = false;
        if (!file_.commit()) return fail(file_.errorString());
        return true;
    }
    copy_.close();
    const int closed = ::close(std::exchange(copyHandle_, -1));
    const int closeError = errno;
    if (closed != 0 && closeError != EINTR) {
        cancel();
        return fail(qt_error_string(closeError));
    }
    // A rename puts the copy in place of the name itself: a link there is
    // replaced, and what it leads to is left as it is.
    if (::rename(copyName_.constData(), QFile::encodeName(path_).constData()) != 0) {
        const int error = errno;
        cancel();
        return fail(qt_error_string(error));
    }
    copyName_.clear();
    open_ = false;
    return true;
}

void SaveFile::cancel() {
    buffer_.clear();
    if (backup_) {
        open_ = false;
        if (copy_.isOpen()) copy_.close();
        if (copyHandle_ >= 0) ::close(std::exchange(copyHandle_, -1));
        if (!copyName_.isEmpty()) ::unlink(std::exchange(copyName_, {}).constData());
        return;
    }
    if (!open_) return;
    open_ = false;
    // A cancelled commit removes the temporary file at once.
    file_.cancelWriting();
    file_.commit();
}

bool SaveFile::fail(const QString& reason) {
    if (!failed_) error_ = reason;
    failed_ = true;
    return false;
}

} // namespace lumo
