#pragma once
// A file written whole or not at all: the bytes go to a temporary file beside it,
// which only commit() renames into place. Every writer of the program's files
// goes through it, so that a failure is reported with the system's own reason
// ("No space left on device") and a short write never leaves a cut-off file.
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace lumo {

class SaveFile {
public:
    // A file saved anew keeps the rights and, where this user may give it, the
    // group of the file it replaces.
    explicit SaveFile(const QString& path);

    // A backup copy of the file `kept`: it takes that file's rights and, where
    // this user may give it, its group, whatever the umask and whatever the copy
    // it replaces had. It is made at its own name, a link there included, never
    // where a link leads; a copy there that this user may not write is replaced
    // wherever its folder lets this user replace it.
    struct BackupOf {
        QString kept;
    };
    SaveFile(const QString& path, BackupOf backup);

    // Without a commit the temporary file is removed and the previous file stays.
    ~SaveFile();
    SaveFile(const SaveFile&) = delete;
    SaveFile& operator=(const SaveFile&) = delete;

    bool open();
    // False once any write has failed; nothing more is written after that.
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }
    // Puts every byte on the disk, without putting the file in place yet: what
    // must happen only once the new file is whole goes between this and commit().
    bool flush();
    // Renames the file into place, after a flush when anything was written since
    // the last one.
    bool commit();
    void cancel();

    // The reason of the first failure.
    QString errorString() const { return error_; }

    // What puts a file's bytes on the disk: ::fsync, returning 0 or -1 with errno.
    // Tests replace it to watch that it is called, or to play a disk that refuses
    // the data only then. Returns the one it replaces.
    using Sync = std::function<int(int fd)>;
    static Sync replaceSync(Sync sync);

private:
    bool openBackup();
    QFileDevice& device();
    bool writeThrough(const char* data, qint64 size);
    bool fail(const QString& reason);

    const QString path_;
    // Set for a backup copy: the file it keeps.
    const QString kept_;
    const bool backup_ = false;
    QSaveFile file_;
    // A backup's new copy, beside it until the commit.
    QFile copy_;
    QByteArray copyName_;
    int copyHandle_ = -1;
    QByteArray buffer_;
    QString error_;
    bool failed_ = false;
    bool open_ = false;
    // Every byte written so far is on the disk.
    bool synced_ = false;
};

} // namespace lumo
