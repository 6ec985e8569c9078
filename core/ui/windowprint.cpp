#include "core/ui/windowprint.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QPicture>
#include <QWidget>

namespace lumo {

PrintOutcome PrintWindowImage(QWidget& window, PrintSystem& system, PrintTarget target,
                              const QString& pdfFile) {
    const QPageLayout::Orientation orientation =
        window.width() > window.height() ? QPageLayout::Landscape : QPageLayout::Portrait;
    PrintDocumentJob job;
    job.title = window.windowTitle();
    job.pdfFile = pdfFile;
    job.page = [&](const QString& printer) {
        // A file on A4 with narrow margins; a printer on its own page, clear of
        // the edges it cannot reach.
        if (printer.isEmpty())
            return QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(10, 10, 10, 10));
        QPageSize size = system.defaultPageSize(printer);
        if (!size.isValid()) size = QPageSize(QPageSize::A4);
        return QPageLayout(size, orientation, QMarginsF(36, 36, 36, 36));
    };
    job.paint = [&](QPainter& painter, QPagedPaintDevice& device) {
        const int dpi = device.logicalDpiX();
        const QRect page = device.pageLayout().paintRectPixels(dpi);
        const double scale = qMin(double(page.width()) / qMax(1, window.width()),
                                  double(page.height()) / qMax(1, window.height()));
        // Recorded first, so that text reaches the printer as text, not as one
        // bitmap of the whole window.
        QPicture picture;
        {
            QPainter recorder(&picture);
            window.render(&recorder);
        }
        // A picture plays back at the target's resolution: take that out of the scale.
        const double dpiX = double(device.logicalDpiX()) / qMax(1, picture.logicalDpiX());
        const double dpiY = double(device.logicalDpiY()) / qMax(1, picture.logicalDpiY());
        painter.scale(scale / dpiX, scale / dpiY);
        painter.drawPicture(0, 0, picture);
        return true;
    };
    return PrintDocument(system, target, job);
}

} // namespace lumo
