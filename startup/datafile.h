#pragma once
// The yearly requisition data file: loaded into District, Detail, AcreageRate and
// the settings row at the start of a run, written back from them at its end.
#include "core/context.h"

#include <QString>

#include <functional>

namespace lumo {

// Empties and refills the tables from the file in one transaction. False, with the
// tables as they were, for a missing or empty file (no message) and after any
// failure (reported through the prompt). `progress` receives the message line's
// text every 100 lines read and at the end, for the caller to repaint.
bool LoadRequisitionFile(Context& ctx, const QString& fileName,
                         const std::function<void(const QString&)>& progress = {});

// Writes the file anew from the tables through a temporary file renamed into
// place. Once the new file is whole on the disk, and before it is put in place,
// the previous content is kept under the backup name. Non-zero (-1) when the
// whole file was written; 0 after a failure (reported through the prompt, naming
// the file and the reason), with the data file untouched and, after any failure
// before the backup is written, the previous backup too.
int SaveRequisitionFile(Context& ctx, const QString& year, const QString& dataFilePath,
                        const QString& backupFilePath,
                        const std::function<void(const QString&)>& progress = {});

} // namespace lumo
