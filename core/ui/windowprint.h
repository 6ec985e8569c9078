#pragma once
// Prints the image of a window on one page: on the default printer, or into a
// PDF file where no printer is configured (or when the caller asks for the file).
#include <QString>

class QWidget;

namespace lumo {

struct WindowPrintResult {
    bool ok = false;
    QString pdfFile; // the file written, when printed to PDF
    QString error;   // why nothing was printed
};

enum class PrintTarget { DefaultPrinter, PdfFile };

// The default printer when one is configured, else a PDF file.
PrintTarget DefaultPrintTarget();

// Renders `window` scaled to fit the page. `pdfFile` is used for PdfFile.
WindowPrintResult PrintWindowImage(QWidget& window, PrintTarget target, const QString& pdfFile);

} // namespace lumo
