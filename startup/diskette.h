#pragma once
// The copy of the data file on the return diskette. Drives A: and B: are folders
// (LUMO_DRIVE_A and LUMO_DRIVE_B, else the usual floppy mount points).
#include <QString>

namespace lumo {

QString DisketteFolder(char drive); // 'A' or 'B'
// The diskette copy's name: the drive's folder + "LUMODATA" + year + ".CSV".
QString DisketteCopyName(char drive, const QString& year);

enum class DisketteCopy { NotFound, AlreadyThere, Copied, Failed };

// Copies through a temporary name in the target's folder, so neither the data
// file nor an earlier copy is lost when the copy fails; *error then holds the
// system's reason.
DisketteCopy CopyToDiskette(const QString& source, const QString& target,
                            QString* error = nullptr);

} // namespace lumo
