#pragma once
// A file written whole or not at all: the bytes go to a temporary file beside it,
// which only commit() renames into place. Every writer of the program's files
// goes through it, so that a failure is reported with the system's own reason
// ("No space left on device") and a short write never leaves a cut-off file.
#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <functional>

namespace lumo {

class SaveFile {
public:
    explicit SaveFile(const QString& path);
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
    bool writeThrough(const char* data, qint64 size);
    bool fail(const QString& reason);

    QSaveFile file_;
    QByteArray buffer_;
    QString error_;
    bool failed_ = false;
    bool open_ = false;
    // Every byte written so far is on the disk.
    bool synced_ = false;
};

} // namespace lumo
