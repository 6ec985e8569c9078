#pragma once
// The drive, folder and file pickers of the start-up window. Drives are the
// mount points of the mount table; the file list holds a folder's ordinary
// *.csv files. A folder is looked into only when it is shown, and never for
// longer than the deadline of startup/folderprobe.h.
#include "startup/folderprobe.h"
#include "startup/volumes.h"

#include <QListWidget>
#include <QStringList>

namespace lumo {

// A folder and the folders below it (with ".." to go up); activating one moves there.
class FolderList : public QListWidget {
    Q_OBJECT
public:
    explicit FolderList(QWidget* parent = nullptr);
    QString path() const { return path_; }
    // The data files the folder held when it was last listed.
    QStringList dataFiles() const { return listing_.dataFiles; }
    // Whether the folder held `name` as a data file with something in it when it was last listed.
    bool holdsDataFile(const QString& name) const {
        return listing_.dataFiles.contains(name) && !listing_.emptyDataFiles.contains(name);
    }
    // Looks into the folder and shows it. Empty when it was listed; else the
    // message line's words for why not, and nothing changes.
    QString setPath(const QString& path);
    // Shows what a look into `path` made elsewhere found (nothing: no answer), as setPath does.
    QString show(const QString& path, const std::optional<FolderListing>& answer);

signals:
    void pathChanged();
    // A folder picked in the list was looked into; `trouble` as setPath gives it.
    void looked(const QString& trouble);

private:
    QString path_;
    FolderListing listing_;
};

// The data files of one folder; a click reports the file.
class FileList : public QListWidget {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);
    QString folder() const { return folder_; }
    // Shows the files a listing of the folder found; the list does not look itself.
    void setFolder(const QString& folder, const QStringList& files);
    // The selected file's name; empty when none is selected.
    QString selectedFileName() const;
    // Selects a listed file without reporting a click; false when it is not listed.
    bool selectFile(const QString& name);

private:
    QString folder_;
};

} // namespace lumo
