#include "startup/pickers.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace lumo {

QStringList VolumeRoots() {
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        const QString r = v.rootPath();
        if (!roots.contains(r)) roots << r;
    }
    std::sort(roots.begin() + 1, roots.end());
    return roots;
}

QString VolumeRootOf(const QString& path) {
    const QStorageInfo v(path);
    return v.isValid() ? v.rootPath() : QStringLiteral("/");
}

QStringList ListDataFiles(const QString& folder) {
    QStringList out;
    const QDir dir(folder);
    if (!dir.exists()) return out;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entries) {
        if (!fi.fileName().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) continue;
        if (!fi.isFile() || fi.fileName().startsWith(u'.')) continue;
        if (!(fi.permissions() &
              (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther)))
            continue;
        out << fi.fileName();
    }
    return out;
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString name = item->data(Qt::UserRole).toString();
        if (!name.isEmpty()) setPath(QDir(path_).filePath(name));
    });
}

bool FolderList::setPath(const QString& path) {
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isDir() || !fi.isReadable()) return false;
    QDir dir(fi.absoluteFilePath());
    const QString clean = QDir::cleanPath(dir.absolutePath());
    const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    clear();
    auto* here = new QListWidgetItem(clean, this);
    here->setFlags(Qt::ItemIsEnabled);
    QFont f = here->font();
    f.setBold(true);
    here->setFont(f);
    if (!dir.isRoot()) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), this);
        up->setData(Qt::UserRole, QStringLiteral(".."));
    }
    for (const QString& s : subs) {
        auto* item = new QListWidgetItem(s, this);
        item->setData(Qt::UserRole, s);
    }
    const bool changed = clean != path_;
    path_ = clean;
    if (changed) emit pathChanged();
    return true;
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileList::setFolder(const QString& folder) {
    folder_ = folder;
    clear();
    addItems(ListDataFiles(folder));
}

QString FileList::selectedFileName() const {
    const auto items = selectedItems();
    return items.isEmpty() ? QString() : items.front()->text();
}

bool FileList::selectFile(const QString& name) {
    for (int i = 0; i < count(); ++i) {
        if (item(i)->text() == name) {
            setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

} // namespace lumo
