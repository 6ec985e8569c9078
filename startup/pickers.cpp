#include "startup/pickers.h"

namespace lumo {

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString name = item->data(Qt::UserRole).toString();
        if (!name.isEmpty()) setPath(path_ + u'/' + name);
    });
}

bool FolderList::setPath(const QString& path) {
    if (path.isEmpty()) return false;
    const QString clean = AbsoluteCleanPath(path);
    const std::optional<FolderListing> listing = ListFolderInTime(clean);
    if (!listing) {
        emit folderNotAnswering(clean);
        return false;
    }
    if (!listing->opened) return false;
    clear();
    auto* here = new QListWidgetItem(clean, this);
    here->setFlags(Qt::ItemIsEnabled);
    QFont f = here->font();
    f.setBold(true);
    here->setFont(f);
    if (clean != QStringLiteral("/")) {
        auto* up = new QListWidgetItem(QStringLiteral(".."), this);
        up->setData(Qt::UserRole, QStringLiteral(".."));
    }
    for (const QString& s : listing->folders) {
        auto* item = new QListWidgetItem(s, this);
        item->setData(Qt::UserRole, s);
    }
    dataFiles_ = listing->dataFiles;
    const bool changed = clean != path_;
    path_ = clean;
    if (changed) emit pathChanged();
    return true;
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileList::setFolder(const QString& folder, const QStringList& files) {
    folder_ = folder;
    clear();
    addItems(files);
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
