#pragma once
// The drive, folder and file pickers of the start-up window. Drives are the
// mounted volumes; the file list holds a folder's ordinary *.csv files.
#include <QListWidget>
#include <QStringList>

namespace lumo {

// Root paths of the mounted volumes, the file system root first.
QStringList VolumeRoots();
// The root of the volume that holds a path.
QString VolumeRootOf(const QString& path);

// Names of the *.csv files (either case) of a folder that are neither read-only,
// hidden nor anything but an ordinary file, sorted.
QStringList ListDataFiles(const QString& folder);

// A folder and the folders below it (with ".." to go up); activating one moves there.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);
    QString path() const { return path_; }
    // False (nothing changes) when the folder cannot be listed.
    bool setPath(const QString& path);

signals:
    void pathChanged();

private:
    QString path_;
};

// The data files of one folder; a click reports the file.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);
    QString folder() const { return folder_; }
    void setFolder(const QString& folder);
    // The selected file's name; empty when none is selected.
    QString selectedFileName() const;
    // Selects a listed file without reporting a click; false when it is not listed.
    bool selectFile(const QString& name);

private:
    QString folder_;
};

} // namespace lumo
