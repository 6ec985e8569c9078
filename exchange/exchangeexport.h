#pragma once
// The exchange export: every folio of every tax item copied into the Exchange
// table and written as one line of Exchange.txt. A failure replaces neither: the
// file is written whole to a temporary file, then the table is refilled and
// committed in one transaction, and only then is the file renamed into place.
// Should that last step fail, the user is told that only the table is new.
#include "core/context.h"

#include <QString>

namespace lumo {

// What the export needs of the window that runs it.
class ExchangeExportView {
public:
    virtual ~ExchangeExportView() = default;
    // Colours, buttons, menus and pointer for the time of the run (true) and after it.
    virtual void setExporting(bool exporting) = 0;
    virtual void setMessage(const QString& text) = 0;
    virtual QString message() const = 0;
    // Repaints; must not start another action of the window.
    virtual void yieldEvents() = 0;
};

struct ExchangeExportResult {
    bool ok = false;
    int exported = 0;     // rows written to the table (0 unless it was replaced)
    QString debugStep;    // the step an unexpected error struck
    bool refused = false; // a value did not fit its field
    bool tableOnly = false; // the table was replaced, Exchange.txt could not be
};

// The Exchange row of a folio: the tax item key split into its four codes, the
// other columns as they are.
ExchangeRow exchangeRowFromDetail(const DetailRow& folio);

inline const QString kExchangeFileName = QStringLiteral("Exchange.txt");

class ExchangeExport {
public:
    static inline const QString kStartMessage =
        QStringLiteral("Please wait while exporting the LUMO data to the SQLite file...");

    ExchangeExport(Context& ctx, ExchangeExportView& view) : ctx_(ctx), view_(view) {}

    // The whole run; messages go to the view and, for failures, a message box.
    ExchangeExportResult run();

    // Rows between two progress messages.
    static constexpr int kProgressEvery = 200;

private:
    void failed(ExchangeExportResult& result, const QString& step, const QString& fileReason,
                const QString& dbReason = {});

    Context& ctx_;
    ExchangeExportView& view_;
};

} // namespace lumo
