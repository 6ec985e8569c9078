#include "startup/diskette.h"

#include "core/ansi.h"
#include "core/system.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace lumo {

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
    if (!FileExists(source)) return DisketteCopy::NotFound;
    if (SameFile(source, target)) return DisketteCopy::AlreadyThere;
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir()) {
        if (error) *error = qt_error_string(ENOENT);
        return DisketteCopy::Failed;
    }
    QByteArray bytes;
    if (!readFileBytes(source, bytes, error)) return DisketteCopy::Failed;
    return writeFileAtomically(target, bytes, error) ? DisketteCopy::Copied : DisketteCopy::Failed;
}

} // namespace lumo
