#pragma once
// Paints laid-out report pages with QPainter: to the default printer, or to a PDF
// file in the working folder where no printer is configured.
#include "core/ui/printsystem.h"
#include "report/detailreport.h"

#include <QFont>
#include <QPageLayout>

class QPagedPaintDevice;

namespace lumo {

// The report's one face, pinned so that what fits a box does not depend on the
// machine: DejaVu Sans Condensed (close to the widths the boxes were drawn
// for) at 8.25 pt, sized in twips.
QFont DetailReportFont(bool bold);
inline constexpr int kDetailReportFontTwips = 165;
// Letter portrait with one-inch margins; the body is 8.5 by 9 inches.
QPageLayout DetailReportPageLayout();

// The longest start of `text` that fits `width` twips in `font`.
QString FitText(const QString& text, const QFont& font, int width);

// Paints the pages on a device already begun by `painter`, one device page each.
void PaintDetailReport(QPainter& painter, QPagedPaintDevice& device, const QList<ReportPage>& pages);

// The file a tax item's owner list is written to where it is not printed: one for
// each tax item and each of its two lists, so that no list replaces another's.
QString DetailReportPdfName(const QString& taxItemKey, bool includeInactive);

// The page for a printer that takes `taken` (empty: it does not say) and uses
// `own` unless told: Letter as designed; else A4, whose body is larger; else
// its own page, onto which the report is shrunk.
QPageLayout DetailReportPageLayoutFor(const QList<QPageSize>& taken, const QPageSize& own);

// Sends the pages to the default printer, which must accept the job, or, where
// none is configured (or when toPdf), writes them to `pdfFile`.
PrintOutcome PrintReportPages(const QList<ReportPage>& pages, PrintSystem& system,
                              const QString& pdfFile, bool toPdf);

} // namespace lumo
