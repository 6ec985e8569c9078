#pragma once
// Prints the image of a window on one page: on the default printer, or into a
// PDF file where no printer is configured (or when the caller asks for the file).
#include "core/ui/printsystem.h"

#include <QString>

class QWidget;

namespace lumo {

// Renders `window` scaled to fit the page. `pdfFile` is used where the print
// does not go to a printer.
PrintOutcome PrintWindowImage(QWidget& window, PrintSystem& system, PrintTarget target,
                              const QString& pdfFile);

} // namespace lumo
