/*
 * Draws laid-out report pages onto a paged paint device and hands them to the print system.
 * Positions and font sizes are in twips throughout. PaintDetailReport converts them to device
 * pixels with a single painter scale, and shrinks further when the page is smaller than the
 * design's body. PrintReportPages builds a print job whose page and paint callbacks pick the
 * layout for each printer and draw the pages.
 */
#include "report/reportprint.h"

#include <algorithm>

#include "core/system.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace lumo {

namespace {
constexpr int kTwipsPerInch = 1440;
// Used as a pixel size because one painter unit is one twip.
constexpr int kFontTwips = kDetailReportFontTwips; // 8.25 pt
constexpr int kLineWidth = 15;  // one point
} // namespace

// Hinting and kerning are off so text widths follow the size closely, which the proportional
// estimate in WholeTextTwips relies on.
QFont DetailReportFont(bool bold) {
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setPixelSize(kFontTwips);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    // No ligatures: the printed words stay searchable letter by letter.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

QPageLayout DetailReportPageLayout() {
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(1, 1, 1, 1),
                       QPageLayout::Inch);
}

// Drops one character at a time from the end until the start fits, down to an empty string,
// measuring once per dropped character.
QString FitText(const QString& text, const QFont& font, int width) {
    const QFontMetricsF fm(font);
    if (fm.horizontalAdvance(text) <= width) return text;
    qsizetype n = text.size();
    while (n > 0 && fm.horizontalAdvance(text.left(n)) > width) --n;
    return text.left(n);
}

void PaintDetailReport(QPainter& painter, QPagedPaintDevice& device, const QList<ReportPage>& pages) {
    const QFont regular = DetailReportFont(false);
    const QFont bold = DetailReportFont(true);
    // Device pixels per twip: for example, 600 dpi gives 600 / 1440 ≈ 0.417.
    double scale = double(device.logicalDpiX()) / kTwipsPerInch;
    // A page smaller than the design's body (a printer that takes neither Letter
    // nor A4) gets the whole design, shrunk to fit.
    const double fit = std::min({1.0, device.width() / (reportgeom::kBodyWidth * scale),
                                 device.height() / (reportgeom::kBodyHeight * scale)});
    // Example: a 9-inch-tall printable area at 600 dpi is 5400 pixels, exactly 12960 × 0.417, so
    // fit stays 1; a 7.5-inch area gives 4500 / 5400 ≈ 0.83.
    scale *= fit;
    bool first = true;
    for (const ReportPage& page : pages) {
        if (!first) device.newPage();
        first = false;
        // The transform is reset on each page so the scale is applied once rather than compounded.
        painter.resetTransform();
        painter.scale(scale, scale);
        for (const ReportItem& item : page.items) {
            if (item.kind == ReportItem::Line) {
                painter.setPen(QPen(Qt::black, kLineWidth));
                // A line item uses only its rect's top edge. The pen width is in twips too, since
                // the scale applies to it.
                painter.drawLine(item.rect.left(), item.rect.top(), item.rect.left() + item.rect.width(),
                                 item.rect.top());
                continue;
            }
            if (item.text.isEmpty()) continue;
            QFont font = item.bold ? bold : regular;
            // A whole field's smaller size replaces the pixel size on a copy of the shared font.
            if (item.fontTwips > 0) font.setPixelSize(item.fontTwips);
            painter.setFont(font);
            painter.setPen(Qt::black);
            // Text is aligned to the top, which is why LayoutDetailReport shifts smaller text down
            // to keep baselines level.
            painter.drawText(item.rect, item.align | Qt::AlignTop | Qt::TextSingleLine,
                             item.fitWidth > 0 ? FitText(item.text, font, item.fitWidth) : item.text);
        }
    }
}

// Letter is kept when the printer lists no sizes or lists Letter, and A4 comes next. An invalid
// own size also falls back to Letter.
QPageLayout DetailReportPageLayoutFor(const QList<QPageSize>& taken, const QPageSize& own) {
    auto takes = [&](QPageSize::PageSizeId id) {
        return std::any_of(taken.begin(), taken.end(), [&](const QPageSize& s) { return s.id() == id; });
    };
    QPageLayout page = DetailReportPageLayout();
    if (taken.isEmpty() || takes(QPageSize::Letter)) return page;
    if (takes(QPageSize::A4)) {
        page.setPageSize(QPageSize(QPageSize::A4));
        return page;
    }
    if (!own.isValid()) return page;
    // A page of its own may be small: keep clear of its edges only.
    return QPageLayout(own, QPageLayout::Portrait, QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}

QString DetailReportPdfName(const QString& taxItemKey, bool includeInactive) {
    return QStringLiteral("DetailReport_") + FileNamePart(taxItemKey) +
           (includeInactive ? QStringLiteral("_All.pdf") : QStringLiteral("_Active.pdf"));
}

PrintOutcome PrintReportPages(const QList<ReportPage>& pages, PrintSystem& system,
                              const QString& pdfFile, bool toPdf) {
    PrintDocumentJob job;
    job.title = QStringLiteral("Detail Report");
    job.pdfFile = pdfFile;
    // An empty printer name gets the plain Letter layout without querying the system.
    job.page = [&](const QString& printer) {
        return printer.isEmpty() ? DetailReportPageLayout()
                                 : DetailReportPageLayoutFor(system.pageSizes(printer),
                                                             system.defaultPageSize(printer));
    };
    // Both callbacks refer to this call's arguments by reference, so the job is usable only while
    // this function runs.
    job.paint = [&](QPainter& painter, QPagedPaintDevice& device) {
        PaintDetailReport(painter, device, pages);
        return true;
    };
    return PrintDocument(system, toPdf ? PrintTarget::PdfFile : PrintTarget::DefaultPrinter, job);
}

} // namespace lumo
