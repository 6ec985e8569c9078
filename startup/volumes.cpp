#include "startup/volumes.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace lumo {

namespace {

// Kernel, memory and image file systems: nothing a user keeps a data file on.
// overlay is a container's layered root, which "/" already stands for.
bool IsPseudoFileSystem(const QByteArray& type) {
    static const QList<QByteArray> pseudo{
        "proc",      "sysfs",      "devtmpfs",    "devpts",     "cgroup",     "cgroup2",
        "tmpfs",     "ramfs",      "mqueue",      "debugfs",    "tracefs",    "securityfs",
        "pstore",    "bpf",        "configfs",    "fusectl",    "binfmt_misc", "autofs",
        "hugetlbfs", "efivarfs",   "nsfs",        "rpc_pipefs", "squashfs",   "overlay",
        "selinuxfs", "smackfs",    "nfsd",        "devfs",      "sockfs",     "pipefs",
        "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse"};
    return pseudo.contains(type);
}

// Places the system keeps its own mounts: device and kernel trees, runtime
// state, container and snap stores, and files bound over /etc in a container.
bool IsSystemPlace(const QString& mountPoint) {
    if (IsAtOrBelow(mountPoint, QStringLiteral("/run/media"))) return false;
    static const QStringList places{
        QStringLiteral("/proc"),         QStringLiteral("/sys"),
        QStringLiteral("/dev"),          QStringLiteral("/run"),
        QStringLiteral("/var/run"),      QStringLiteral("/var/lock"),
        QStringLiteral("/etc"),          QStringLiteral("/snap"),
        QStringLiteral("/var/snap"),     QStringLiteral("/var/lib/snapd"),
        QStringLiteral("/var/lib/docker"), QStringLiteral("/var/lib/containers")};
    return std::any_of(places.begin(), places.end(),
                       [&](const QString& p) { return IsAtOrBelow(mountPoint, p); });
}

// mountinfo writes a space, tab, line feed and backslash in a name as \ooo.
QByteArray Unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const auto octal = [&](qsizetype k) { return field[k] >= '0' && field[k] <= '7'; };
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

struct Mount {
    QString point;
    QByteArray type;
};

// One line: ID PARENT MAJ:MIN ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS.
QList<Mount> ParseMountTable(const QByteArray& mountInfo) {
    QList<Mount> out;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 6 || dash < 0 || dash + 1 >= fields.size()) continue;
        const QString point = QDir::cleanPath(QFile::decodeName(Unescape(fields[4])));
        if (!point.startsWith(u'/')) continue;
        out << Mount{point, Unescape(fields[dash + 1])};
    }
    return out;
}

} // namespace

bool IsAtOrBelow(const QString& path, const QString& folder) {
    if (folder == QStringLiteral("/")) return path.startsWith(u'/');
    return path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/');
}

QStringList VolumeRootsFromMountTable(const QByteArray& mountInfo) {
    QStringList rest;
    for (const Mount& m : ParseMountTable(mountInfo)) {
        if (m.point == QStringLiteral("/") || IsPseudoFileSystem(m.type) || IsSystemPlace(m.point))
            continue;
        if (!rest.contains(m.point)) rest << m.point;
    }
    std::sort(rest.begin(), rest.end());
    return QStringList{QStringLiteral("/")} + rest;
}

QStringList MountPointsFromMountTable(const QByteArray& mountInfo) {
    QStringList out;
    for (const Mount& m : ParseMountTable(mountInfo)) out << m.point;
    return out;
}

QByteArray ReadMountTable() {
    // The kernel writes this table from what it holds; no file system is asked.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
}

QStringList VolumeRoots() { return VolumeRootsFromMountTable(ReadMountTable()); }

QString VolumeRootOf(const QString& path, const QStringList& roots) {
    const QString p = AbsoluteCleanPath(path);
    QString best = QStringLiteral("/");
    for (const QString& r : roots)
        if (r.size() > best.size() && IsAtOrBelow(p, r)) best = r;
    return best;
}

QString VolumeRootOf(const QString& path) { return VolumeRootOf(path, VolumeRoots()); }

QString CurrentFolder() {
    // getcwd reads the kernel's name for the folder; it asks no file system.
    QByteArray buf(4096, '\0');
    while (!::getcwd(buf.data(), size_t(buf.size()))) {
        if (errno != ERANGE) return QStringLiteral("/");
        buf.resize(buf.size() * 2);
    }
    return QFile::decodeName(buf.constData());
}

QString AbsoluteCleanPath(const QString& path) {
    if (path.isEmpty()) return path;
    return QDir::cleanPath(path.startsWith(u'/') ? path : CurrentFolder() + u'/' + path);
}

} // namespace lumo
