/*
 * Lists a folder and its subfolders, and separately shows the data file names a listing found.
 * show changes nothing until the look into the folder is known to have succeeded; it then rebuilds
 * the list as a bold header row with the cleaned path, a ".." row except at the root, and one row
 * per subfolder. Each row but the header keeps its folder name as item data, and activating such a
 * row lists that name joined onto the current path.
 */
#include "startup/pickers.h"

namespace lumo {

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString name = item->data(Qt::UserRole).toString();
        // The header row has no item data, so activating it does nothing.
        if (!name.isEmpty()) emit looked(setPath(path_ + u'/' + name));
    });
}

QString FolderList::setPath(const QString& path) {
    if (path.isEmpty()) return QString();
    return show(path, ListFolderInTime(path));
}

QString FolderList::show(const QString& path, const std::optional<FolderListing>& answer) {
    if (path.isEmpty()) return QString();
    const QString clean = AbsoluteCleanPath(path);
    // The listing below is read from answer, so this check must reject a missing answer; on any
    // trouble the old rows and path stay.
    if (const QString trouble = FolderTroubleText(clean, answer); !trouble.isEmpty()) return trouble;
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
    for (const QString& s : answer->folders) {
        auto* item = new QListWidgetItem(s, this);
        item->setData(Qt::UserRole, s);
    }
    listing_ = *answer;
    // Listing the same folder again refreshes its rows without emitting pathChanged.
    const bool changed = clean != path_;
    path_ = clean;
    if (changed) emit pathChanged();
    return QString();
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
            // The first row with that name wins; ClearAndSelect drops any earlier selection.
            setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            return true;
        }
    }
    return false;
}

} // namespace lumo
