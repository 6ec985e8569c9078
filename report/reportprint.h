#pragma once
// Paints laid-out report pages with QPainter: to the default printer, or to a PDF
// file in the working folder where no printer is configured.
#include "report/detailreport.h"

#include <QFont>
#include <QPageLayout>

class QPagedPaintDevice;

namespace lumo {

class WorkFolder;

// The report's one face, pinned so that what fits a box does not depend on the
// machine: DejaVu Sans Condensed (close to the widths the boxes were drawn
// for) at 8.25 pt, sized in twips.
QFont DetailReportFont(bool bold);
// Letter portrait with one-inch margins; the body is 8.5 by 9 inches.
QPageLayout DetailReportPageLayout();

// The longest start of `text` that fits `width` twips in `font`.
QString FitText(const QString& text, const QFont& font, int width);

// Paints the pages on a device already begun by `painter`, one device page each.
void PaintDetailReport(QPainter& painter, QPagedPaintDevice& device, const QList<ReportPage>& pages);

inline const QString kDetailReportPdf = QStringLiteral("DetailReport.pdf");

struct PrintResult {
    bool ok = false;
    QString pdfPath; // set when the report went to a PDF file
    QString error;
};

// Sends the pages to the default printer, or, where none is configured (or when
// toPdf), writes them to DetailReport.pdf in the working folder through a
// temporary file.
PrintResult PrintReportPages(const QList<ReportPage>& pages, const WorkFolder& work, bool toPdf);

} // namespace lumo
