#pragma once
// The copy of the data file on the return diskette. Drives A: and B: are folders
// (LUMO_DRIVE_A and LUMO_DRIVE_B, else the usual floppy mount points).
#include <QString>

#include <optional>

namespace lumo {

QString DisketteFolder(char drive); // 'A' or 'B'
// The diskette copy's name: the drive's folder + "LUMODATA" + year + ".CSV".
QString DisketteCopyName(char drive, const QString& year);

enum class DisketteCopy { NotFound, AlreadyThere, Copied, Failed, NoAnswer };

// Copies through a temporary name in the target's folder, so neither the data
// file nor an earlier copy is lost when the copy fails; *error then holds the
// system's reason. The target's folder is first asked whether it answers at
// all (a dead share there would hang the copy): NoAnswer, and nothing is copied,
// when it does not.
DisketteCopy CopyToDiskette(const QString& source, const QString& target,
                            QString* error = nullptr);

// Whether `path` is the diskette's copy of the year's data file; nothing when
// the diskette's folder does not answer in time.
std::optional<bool> IsDisketteCopy(const QString& path, char drive, const QString& year);

} // namespace lumo
