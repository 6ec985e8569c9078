/*
 * Finds the diskette's copy of the year's data file and copies the data file there, putting every
 * look at the diskette's folder behind the deadline-bound questions of folderprobe. CopyToDiskette
 * checks, in order, that the target's folder answers, that the source exists, that the two are not
 * one file and that the target's folder exists. It then reads the whole source and writes it
 * atomically. IsDisketteCopy compares the device and inode of the copy and of the given path, with
 * each stat run under a deadline.
 */
#include "startup/diskette.h"

#include "core/ansi.h"
#include "core/system.h"
#include "startup/folderprobe.h"
#include "startup/volumes.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace lumo {

// A set, non-empty variable wins; an empty one falls back to the mount point. Any drive but 'A' is
// taken as B.
QString DisketteFolder(char drive) {
    const bool a = drive == 'A';
    const QByteArray set = qgetenv(a ? "LUMO_DRIVE_A" : "LUMO_DRIVE_B");
    if (!set.isEmpty()) return QString::fromLocal8Bit(set);
    return a ? QStringLiteral("/media/floppy0") : QStringLiteral("/media/floppy1");
}

QString DisketteCopyName(char drive, const QString& year) {
    return QDir(DisketteFolder(drive)).filePath(QStringLiteral("LUMODATA") + year +
                                                QStringLiteral(".CSV"));
}

DisketteCopy CopyToDiskette(const QString& source, const QString& target, QString* error) {
    // The target up to its last slash: for "/X.CSV" this is empty, so the root is asked instead.
    const QString folder = AbsoluteCleanPath(target).section(u'/', 0, -2);
    if (!FolderAnswers(folder.isEmpty() ? QStringLiteral("/") : folder)) return DisketteCopy::NoAnswer;
    if (!FileExists(source)) return DisketteCopy::NotFound;
    if (SameFile(source, target)) return DisketteCopy::AlreadyThere;
    // The source is read only once the target's folder is known to be a folder.
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        if (error) *error = qt_error_string(ENOENT);
        return DisketteCopy::Failed;
    }
    QByteArray bytes;
    if (!readFileBytes(source, bytes, error)) return DisketteCopy::Failed;
    return writeFileAtomically(target, bytes, error) ? DisketteCopy::Copied : DisketteCopy::Failed;
}

std::optional<bool> IsDisketteCopy(const QString& path, char drive, const QString& year) {
    using Identity = std::optional<std::pair<dev_t, ino_t>>;
    // Builds a question that holds only the encoded name, so the stat opens nothing handed in from
    // the asker.
    const auto identity = [](const QString& p) {
        return [name = QFile::encodeName(p)]() -> Identity {
            struct stat st {};
            if (::stat(name.constData(), &st) != 0) return std::nullopt;
            return std::pair(st.st_dev, st.st_ino);
        };
    };
    // Asked under the folder's name: once the folder has not answered, it is not
    // asked again. The data file is looked at only when there is a copy.
    const auto copy = AskInTime<Identity>(DisketteFolder(drive), identity(DisketteCopyName(drive, year)));
    if (!copy) return std::nullopt;
    if (!*copy || path.isEmpty()) return false;
    const auto file = AskInTime<Identity>(path, identity(path));
    // A path that does not answer in time, or cannot be statted, counts as no copy (false, not
    // nothing).
    return file && *file && **file == **copy;
}

} // namespace lumo
