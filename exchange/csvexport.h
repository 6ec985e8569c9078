#pragma once
// The comma-separated export of one tax item's folios to Export.csv: 18 fields a
// line, no heading, no quoting, CR LF after every line.
#include "core/context.h"
#include "core/foliolisthooks.h"
#include "core/rows.h"

#include <QString>

namespace lumo {

inline const QString kExportCsvFile = QStringLiteral("Export.csv");

// One folio's line, without its line end.
QString ExportCsvLine(const DetailRow& folio);

// Writes Export.csv in the working folder: every folio of the tax item with the
// given District row id, active and inactive, in the folio list's order. The file
// is replaced as a whole through a temporary file; false (with a reason) when it
// cannot be written or a folio's amount is not a finite number, and then an
// existing file is left as it was.
bool WriteExportCsv(Context& ctx, qint64 districtId, QString* error = nullptr);

namespace foliolist {

// The folio list's "&Export" button: asks, writes Export.csv and reports on the
// message line. Returns true when the file was written.
bool Command_Export(Context& ctx, qint64 districtId, const Hooks& hooks);

} // namespace foliolist
} // namespace lumo
