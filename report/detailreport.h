#pragma once
// The owner list of one tax item: the DetailReport table filled from its folios,
// the page header captions, and the pages laid out in twips for painting.
#include "core/de.h"
#include "core/rows.h"

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>

namespace lumo {

enum class FolioOrder;

// A parcel-type tax item: anything but "A", "F" or "H" in either case (blanks
// around ignored). Rows and header both decide by it, so they always agree.
bool IsParcelType(const QString& taxType);

// One report row from a folio: flags turned into marks, the factor or taxable
// base formatted by parcel type, the address closed up over blank lines.
DetailReportRow DetailReportRowFor(const DetailRow& folio, const QString& taxType);

// Moves each blank address line's followers up by one, lines 1 to 4, once each.
void CloseUpAddress(DetailReportRow& row);

// Empties DetailReport and fills it, in one transaction, with the tax item's folios
// in the given order: only active ones (INACTIVE other than "INACTIVE") unless
// includeInactive. Returns the rows written, in order.
QList<DetailReportRow> FillDetailReport(DE& de, const DistrictRow& district, FolioOrder order,
                                        bool includeInactive);

// The run-time captions of the page header, by control name.
QMap<QString, QString> DetailReportCaptions(const DistrictRow& district);

// What "%d" and "%t" print.
struct ReportStamp {
    QString date;
    QString time;
};
ReportStamp CurrentReportStamp(); // the short forms of the system's settings

struct ReportItem {
    enum Kind { Text, Line };
    Kind kind = Text;
    QString name; // the control's name
    QRect rect;   // twips from the top left corner of the printable body
    QString text;
    int align = 0; // Qt::AlignLeft, AlignRight or AlignHCenter
    bool bold = false;
    // A longer text is cut to this many twips; 0 leaves it whole.
    int fitWidth = 0;
    // The size of the face in twips; 0: the report's own.
    int fontTwips = 0;
};

struct ReportPage {
    int number = 1;
    QList<ReportItem> items;
    // The first item named `name`, or nullptr.
    const ReportItem* item(const QString& name) const;
    // How many detail blocks the page holds.
    int detailCount() const;
};

// Band heights and the body the pages use, in twips.
namespace reportgeom {
constexpr int kPageHeader = 2496;
constexpr int kDetail = 1689;
constexpr int kReportFooter = 330;
constexpr int kBodyWidth = 8300;
// Letter portrait with one-inch margins.
constexpr int kPageWidth = 12240;
constexpr int kPageHeight = 15840;
constexpr int kMargin = 1440;
constexpr int kBodyHeight = kPageHeight - 2 * kMargin;
} // namespace reportgeom

// The size in twips at which `text` fits `width` twips: 0 where it fits at the
// report's own size, else the largest smaller one that does, but no smaller than
// the smallest legible size.
int WholeTextTwips(const QString& text, bool bold, int width);

// Lays the rows out in pages: the page header on every page, as many detail
// blocks as fit below it, and the closing line after the last row (on a page of
// its own when the last page is full). Numbers and codes that do not fit their
// box print whole in a smaller face; names, descriptions and addresses are cut.
QList<ReportPage> LayoutDetailReport(const QList<DetailReportRow>& rows,
                                     const QMap<QString, QString>& captions,
                                     const ReportStamp& stamp,
                                     int bodyHeight = reportgeom::kBodyHeight);

} // namespace lumo
