#include "report/reportprint.h"

#include <algorithm>

#include "core/workfolder.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace lumo {

namespace {
constexpr int kTwipsPerInch = 1440;
constexpr int kFontTwips = 165; // 8.25 pt
constexpr int kLineWidth = 15;  // one point
} // namespace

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
    double scale = double(device.logicalDpiX()) / kTwipsPerInch;
    // A page smaller than the design's body (a printer that takes neither Letter
    // nor A4) gets the whole design, shrunk to fit.
    const double fit = std::min({1.0, device.width() / (reportgeom::kBodyWidth * scale),
                                 device.height() / (reportgeom::kBodyHeight * scale)});
    scale *= fit;
    bool first = true;
    for (const ReportPage& page : pages) {
        if (!first) device.newPage();
        first = false;
        painter.resetTransform();
        painter.scale(scale, scale);
        for (const ReportItem& item : page.items) {
            if (item.kind == ReportItem::Line) {
                painter.setPen(QPen(Qt::black, kLineWidth));
                painter.drawLine(item.rect.left(), item.rect.top(), item.rect.left() + item.rect.width(),
                                 item.rect.top());
                continue;
            }
            if (item.text.isEmpty()) continue;
            const QFont& font = item.bold ? bold : regular;
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(item.rect, item.align | Qt::AlignTop | Qt::TextSingleLine,
                             item.fitWidth > 0 ? FitText(item.text, font, item.fitWidth) : item.text);
        }
    }
}

PrintResult PrintReportPages(const QList<ReportPage>& pages, const WorkFolder& work, bool toPdf) {
    PrintResult r;
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!toPdf && !info.isNull()) {
        QPrinter printer(info, QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("Detail Report"));
        printer.setFullPage(false);
        // Letter as designed; else A4, whose body is larger; else the printer's own page.
        if (!printer.setPageLayout(DetailReportPageLayout())) {
            QPageLayout a4 = DetailReportPageLayout();
            a4.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageLayout(a4);
        }
        QPainter painter;
        if (!painter.begin(&printer)) {
            r.error = QStringLiteral("the printer ") + info.printerName() +
                      QStringLiteral(" could not be opened");
            return r;
        }
        PaintDetailReport(painter, printer, pages);
        painter.end();
        r.ok = printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
        if (!r.ok) r.error = QStringLiteral("the printer ") + info.printerName() +
                             QStringLiteral(" reported an error");
        return r;
    }

    r.pdfPath = work.path(kDetailReportPdf);
    QSaveFile file(r.pdfPath);
    if (!file.open(QIODevice::WriteOnly)) {
        r.error = file.errorString();
        return r;
    }
    {
        QPdfWriter pdf(&file);
        pdf.setTitle(QStringLiteral("Detail Report"));
        pdf.setCreator(QStringLiteral("LUMO"));
        pdf.setPageLayout(DetailReportPageLayout());
        QPainter painter;
        if (!painter.begin(&pdf)) {
            r.error = QStringLiteral("the PDF file could not be started");
            file.cancelWriting();
            return r;
        }
        PaintDetailReport(painter, pdf, pages);
        painter.end();
    }
    if (!file.commit()) {
        r.error = file.errorString();
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace lumo
