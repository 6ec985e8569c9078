#pragma once
// The drives of the drive list, read from the kernel's mount table alone: asking
// each mounted file system about itself (statfs and the like) waits for every
// network share, and one that stopped answering would keep the program from
// starting at all.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumo {

// Mount points a user would pick a file from, from the text of a mountinfo
// table: "/" first, then the others sorted, each once. Kernel and memory file
// systems, container layers and mounts under /proc, /sys, /dev and /run (but
// /run/media) are left out; disks, removable media and network shares stay.
QStringList VolumeRootsFromMountTable(const QByteArray& mountInfo);
// Every mount point of a mountinfo table, as it is.
QStringList MountPointsFromMountTable(const QByteArray& mountInfo);
// This process's mount table; empty when it cannot be read.
QByteArray ReadMountTable();

// The drive list: the volume roots of this process's mount table.
QStringList VolumeRoots();
// The longest root that is the path or a folder above it, whole names only; "/"
// when there is none. By the path's text alone: nothing is looked at.
QString VolumeRootOf(const QString& path, const QStringList& roots);
QString VolumeRootOf(const QString& path);

// The working folder as the kernel names it, without looking at it.
QString CurrentFolder();
// The path made absolute against the working folder and cleaned of ".", ".."
// and doubled slashes, by its text alone; empty stays empty.
QString AbsoluteCleanPath(const QString& path);
// Whether `path` is `folder` or lies below it, whole names only (both clean).
bool IsAtOrBelow(const QString& path, const QString& folder);

} // namespace lumo
