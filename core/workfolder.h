#pragma once
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace lumo {

// The folder in which files named without a path (RATE.CSV, Exchange.txt,
// Export.csv, ...) are read and written. The program never changes it.
class WorkFolder {
public:
    WorkFolder() : dir_(QDir::currentPath()) {}
    explicit WorkFolder(const QString& dir) : dir_(dir) {}
    QString dir() const { return dir_; }
    void setDir(const QString& d) { dir_ = d; }
    // A relative name is taken from the working folder; an absolute one as it is.
    QString path(const QString& name) const {
        return QDir::isAbsolutePath(name) ? name : QDir(dir_).filePath(name);
    }

    // A file named without a path, found whatever the case of its name: files
    // come from platforms whose names ignore case. The exact name wins, else the
    // first of the others in code order; `sameNames` receives every name of the
    // folder that matches when there are several. Without a match, the exact name.
    QString find(const QString& name, QStringList* sameNames = nullptr) const {
        if (sameNames) sameNames->clear();
        if (QDir::isAbsolutePath(name)) return name;
        QStringList matches;
        const QStringList all =
            QDir(dir_).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString& n : all)
            if (n.compare(name, Qt::CaseInsensitive) == 0) matches << n;
        std::sort(matches.begin(), matches.end());
        if (sameNames && matches.size() > 1) *sameNames = matches;
        if (matches.isEmpty() || matches.contains(name)) return path(name);
        return path(matches.front());
    }

private:
    QString dir_;
};

} // namespace lumo
