#include "core/ui/windowprint.h"

#include <QPainter>
#include <QPicture>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace lumo {

PrintTarget DefaultPrintTarget() {
    return QPrinterInfo::defaultPrinter().isNull() ? PrintTarget::PdfFile
                                                   : PrintTarget::DefaultPrinter;
}

WindowPrintResult PrintWindowImage(QWidget& window, PrintTarget target, const QString& pdfFile) {
    WindowPrintResult r;
    QPrinter printer(QPrinter::HighResolution);
    if (target == PrintTarget::PdfFile) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
        r.pdfFile = pdfFile;
    } else {
        printer.setPrinterName(QPrinterInfo::defaultPrinter().printerName());
    }
    printer.setPageOrientation(window.width() > window.height() ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
    QPainter painter;
    if (!printer.isValid() || !painter.begin(&printer)) {
        r.error = target == PrintTarget::PdfFile ? QStringLiteral("The file could not be written: ") + pdfFile
                                                 : QStringLiteral("The printer could not be opened.");
        r.pdfFile.clear();
        return r;
    }
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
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
    const double dpiX = double(printer.logicalDpiX()) / qMax(1, picture.logicalDpiX());
    const double dpiY = double(printer.logicalDpiY()) / qMax(1, picture.logicalDpiY());
    painter.scale(scale / dpiX, scale / dpiY);
    painter.drawPicture(0, 0, picture);
    r.ok = painter.end();
    if (!r.ok) {
        r.error = QStringLiteral("Printing failed.");
        r.pdfFile.clear();
    }
    return r;
}

} // namespace lumo
