#pragma once
// The folio list's two print buttons: the owner list of the tax item's active
// folios, or of all of them.
#include "core/context.h"
#include "core/foliolisthooks.h"
#include "report/detailreport.h"

#include <optional>

namespace lumo::foliolist {

struct PrintOptions {
    bool toPdf = false;                // a PDF file even where a printer is configured
    std::optional<ReportStamp> stamp;  // the date and time printed; now when unset
};

// Fills DetailReport from the tax item with the given District row id (folios in
// the folio list's order), prints it and reports on the message line; afterwards
// the first folio of the list is the current one. Returns true when printed.
bool PrintDetailReport(Context& ctx, qint64 districtId, bool includeInactive, const Hooks& hooks,
                       const PrintOptions& options = {});

// "&Print (Active)" and "Print (All)".
bool Command_PrintActive(Context& ctx, qint64 districtId, const Hooks& hooks);
bool Command_PrintAll(Context& ctx, qint64 districtId, const Hooks& hooks);

} // namespace lumo::foliolist
