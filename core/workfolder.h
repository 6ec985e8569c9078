#pragma once
#include <QDir>
#include <QString>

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

private:
    QString dir_;
};

} // namespace lumo
