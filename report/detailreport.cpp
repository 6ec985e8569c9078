/*
 * Turns a tax item's folios into owner-list rows, stores them in the DetailReport table, builds
 * the header captions from the District row, and lays rows and captions out as pages of positioned
 * items in twips. FillDetailReport maps each folio through DetailReportRowFor.
 * DetailReportCaptions fills the header boxes whose caption is null. LayoutDetailReport combines
 * both with a date and time stamp. Sizes depend on DetailReportFont, whose pixel size is set in
 * twips, so measured widths compare directly with the box widths here. PaintDetailReport later
 * draws the returned items.
 */
#include "report/detailreport.h"

#include "core/appstate.h"
#include "core/numbers.h"
#include "core/system.h"
#include "report/reportprint.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// Uppercases before trimming, and isAFH and isFH both compare on this form, so " a " and "A" match
// alike.
QString upperType(const QString& taxType) { return TrimBlanks(taxType.toUpper()); }

bool isAFH(const QString& taxType) {
    const QString t = upperType(taxType);
    return t == u"A" || t == u"F" || t == u"H";
}

bool isFH(const QString& taxType) {
    const QString t = upperType(taxType);
    return t == u"F" || t == u"H";
}

// One fixed header control: its position and size in twips from the body's top left and its Qt
// alignment. Its caption is printed as is, is one of the placeholders "%d", "%t" or "%p", or is
// null, in which case the text comes from DetailReportCaptions by name.
struct Box {
    const char* name;
    int left, top, width, height;
    int align;
    const char* caption; // nullptr: set at run time
};

// Short names for the alignment flags keep each table row on one line; newPage compares against L
// to decide which captions may run wider.
constexpr int L = Qt::AlignLeft, R = Qt::AlignRight, C = Qt::AlignHCenter;

// The page header, in the order of the design.
const Box kHeader[] = {
    {"Label15", 171, 57, 450, 180, L, "Date:"},
    {"Label17", 681, 57, 1365, 240, L, "%d"},
    {"Label8", 1872, 57, 4650, 285, C, "LIST OF OWNERS OF PROPERTIES SUBJECT TO"},
    {"Label14", 7375, 57, 450, 225, R, "Page"},
    {"Label13", 7828, 57, 420, 240, R, "%p"},
    {"Label16", 171, 283, 510, 225, L, "Time:"},
    {"Label18", 681, 283, 1470, 240, L, "%t"},
    {"Label_TAXTYPE1", 2156, 283, 4080, 285, C, nullptr},
    {"Label1", 170, 680, 1304, 226, L, "Regional District"},
    {"Label4", 1531, 680, 225, 225, L, ":"},
    {"Label_REG", 1757, 680, 4485, 225, L, nullptr},
    {"Label2", 170, 905, 907, 227, L, "Jurisdiction"},
    {"Label5", 1531, 906, 225, 165, L, ":"},
    {"Label_JUR", 1757, 906, 3795, 225, L, nullptr},
    {"Label3", 170, 1131, 1248, 227, L, "Specified Area"},
    {"Label6", 1531, 1133, 170, 165, L, ":"},
    {"Label_CAT", 1757, 1133, 5040, 225, L, nullptr},
    {"Label_TAX", 170, 1473, 850, 225, L, nullptr},
    {"Label_TAXS", 1531, 1473, 180, 240, L, nullptr},
    {"Label_TAXAMT", 1984, 1473, 1417, 227, R, nullptr},
    {"Label_MIN", 4995, 1474, 733, 170, L, nullptr},
    {"Label_MINS", 6298, 1474, 225, 225, L, nullptr},
    {"Label_MINAMT", 6746, 1474, 1474, 226, R, nullptr},
    {"Label_ACT", 170, 1700, 615, 225, L, nullptr},
    {"Label_ACTS", 1531, 1700, 165, 225, L, nullptr},
    {"Label_ACTAMT", 1928, 1699, 1474, 227, R, nullptr},
    {"Label_MAX", 4992, 1700, 736, 227, L, nullptr},
    {"Label_MAXS", 6293, 1701, 225, 285, L, nullptr},
    {"Label_MAXAMT", 6746, 1700, 1474, 227, R, nullptr},
    {"Label22", 170, 1983, 2268, 227, L, "NAME / LEGAL DESCRIPTION"},
    {"Label23", 3172, 1984, 855, 285, R, "ACTUAL"},
    {"Label26", 5271, 1984, 795, 225, L, "SOURCE"},
    {"Label_TAXABLE", 6122, 1984, 855, 225, R, nullptr},
    {"Label31", 170, 2211, 2268, 227, L, "/ ADDRESS"},
    {"Label_TAXTYPE2", 3058, 2211, 975, 285, R, nullptr},
    {"Label25", 4193, 2211, 629, 225, L, "FOLIO"},
    {"Label27", 5271, 2211, 570, 240, L, "CODE"},
    {"Label_FACTOR", 5952, 2211, 1020, 225, R, nullptr},
    {"Label30", 7370, 2211, 900, 240, R, "LEVY"},
};

// One text box of a detail block: its left and width in twips, its top relative to the block's
// top, and a function that pulls its text from the row. The bold fields are the three flag marks.
struct Field {
    const char* name;
    int left, top, width;
    int align;
    bool bold;
    bool whole; // a cut would change its meaning: printed smaller instead
    QString (*text)(const DetailReportRow&);
};

// Used only for ACT_PTAX and LEVY, which stay numbers in the row until printed; TXB_PTAX and
// FACTOR arrive already formatted.
QString money(double v) { return FormatMask(v, u"#,##0.00"); }

const Field kDetailFields[] = {
    {"txtCLNT1_NM", 170, 57, 2608, L, false, false, [](const DetailReportRow& r) { return r.CLNT1_NM; }},
    {"txtACT_PTAX", 2890, 57, 1138, R, false, true, [](const DetailReportRow& r) { return money(r.ACT_PTAX); }},
    {"txtFOLIO_DISP", 4194, 55, 1195, L, false, true, [](const DetailReportRow& r) { return r.FOLIO_DISP; }},
    {"txtSTAT_CD", 5446, 57, 393, L, false, true, [](const DetailReportRow& r) { return r.FOLIO_SOURCE_CD; }},
    {"txtTXB_PTAX", 5951, 57, 1043, R, false, true, [](const DetailReportRow& r) { return r.TXB_PTAX; }},
    {"txtLEVY", 7143, 55, 1157, R, false, true, [](const DetailReportRow& r) { return money(r.LEVY); }},
    {"txtLEGAL_DESC", 170, 283, 3799, L, false, false, [](const DetailReportRow& r) { return r.LEGAL_DESC; }},
    {"txtFACTOR", 6080, 283, 930, R, false, true, [](const DetailReportRow& r) { return r.FACTOR; }},
    {"txtINACTIVE", 7143, 339, 1157, R, true, true, [](const DetailReportRow& r) { return r.INACTIVE; }},
    {"txtADDR1", 170, 510, 3799, L, false, false, [](const DetailReportRow& r) { return r.ADDR1; }},
    {"txtGRANT", 4082, 622, 4218, R, true, true, [](const DetailReportRow& r) { return r.GRANT; }},
    {"txtADDR2", 170, 737, 3799, L, false, false, [](const DetailReportRow& r) { return r.ADDR2; }},
    {"txtOVERRIDE", 4082, 849, 4218, R, true, true, [](const DetailReportRow& r) { return r.OVERRIDE; }},
    {"txtADDR3", 170, 964, 3799, L, false, false, [](const DetailReportRow& r) { return r.ADDR3; }},
    {"txtADDR4", 170, 1191, 3799, L, false, false, [](const DetailReportRow& r) { return r.ADDR4; }},
    {"txtADDR5", 170, 1417, 3799, L, false, false, [](const DetailReportRow& r) { return r.ADDR5; }},
};
// Every detail field is one line high. The address lines step down about 227 twips each, for
// example 510, 737 and 964, inside a block kDetail (1689) twips tall.
constexpr int kFieldHeight = 240;
// Five points: the smallest face a folio number is still read by.
constexpr int kSmallestTwips = 100;

} // namespace

bool IsParcelType(const QString& taxType) { return !isAFH(taxType); }

// For k from the first to the fourth line, a blank line (spaces only count as blank) is filled by
// shifting every later line up one and emptying the fifth. Example: "", "12 Main St", "Town", "",
// "" becomes "12 Main St", "Town", "", "", "". After a shift k moves on, so the line that moved
// into slot k is not tested again.
void CloseUpAddress(DetailReportRow& r) {
    QString* lines[] = {&r.ADDR1, &r.ADDR2, &r.ADDR3, &r.ADDR4, &r.ADDR5};
    for (int k = 0; k < 4; ++k) {
        if (!TrimBlanks(*lines[k]).isEmpty()) continue;
        for (int j = k; j < 4; ++j) *lines[j] = *lines[j + 1];
        *lines[4] = QStringLiteral("");
    }
}

// Parcel types show FACTOR and leave the taxable base as one space, while A, F and H types do the
// opposite. The flag columns match exact, case-sensitive values. INACTIVE and GRANT fall back to a
// single space, but OVERRIDE falls back to an empty string, which the painter skips outright.
DetailReportRow DetailReportRowFor(const DetailRow& f, const QString& taxType) {
    DetailReportRow r;
    r.CLNT1_NM = f.CLNT1_NM;
    r.ACT_PTAX = f.ACT_PTAX;
    r.FOLIO_DISP = f.FOLIO_DISP;
    r.FOLIO_STAT_CD = f.FOLIO_STAT_CD;
    r.FOLIO_SOURCE_CD = f.FOLIO_SOURCE_CD;
    if (IsParcelType(taxType)) {
        // A whole factor of 1 is the usual case and is left blank.
        const bool one = std::nearbyint(f.FACTOR * 10000.0) == 10000.0;
        r.FACTOR = one ? QStringLiteral(" ") : FormatMask(f.FACTOR, u"##0.0000");
        r.TXB_PTAX = QStringLiteral(" ");
    } else {
        r.FACTOR = QStringLiteral(" ");
        r.TXB_PTAX = FormatMask(f.TXB_PTAX, u"###,##0.00");
    }
    r.LEVY = f.LEVY;
    r.LEGAL_DESC = f.LEGAL_DESC;
    r.ADDR1 = f.ADDR1;
    r.ADDR2 = f.ADDR2;
    r.ADDR3 = f.ADDR3;
    r.ADDR4 = f.ADDR4;
    r.ADDR5 = f.ADDR5;
    r.INACTIVE = f.INACTIVE == u"INACTIVE" ? QStringLiteral("Inactive") : QStringLiteral(" ");
    r.GRANT = f.GRANT == u"GRANT" ? QStringLiteral("* GRANT-IN-LIEU") : QStringLiteral(" ");
    r.OVERRIDE = f.OVERRIDE == u"Y" ? QStringLiteral("* TAX IS MANUALLY OVERRIDDEN")
                                    : QStringLiteral("");
    CloseUpAddress(r);
    return r;
}

// Runs in one DE transaction: the table is emptied and refilled, and commit is reached only after
// every row has been inserted. With includeInactive false, only folios whose INACTIVE is exactly
// "INACTIVE" are dropped. The returned list mirrors what was inserted, so the caller lays out the
// same rows without reading the table back.
QList<DetailReportRow> FillDetailReport(DE& de, const DistrictRow& d, FolioOrder order,
                                        bool includeInactive) {
    QList<DetailReportRow> out;
    DE::Transaction tx(de);
    de.deleteAll(QStringLiteral("DetailReport"));
    for (const DetailRow& f : de.folios(d.key(), order)) {
        // A folio without an INACTIVE value is taxed as active, so it is listed.
        if (!includeInactive && f.INACTIVE == u"INACTIVE") continue;
        DetailReportRow r = DetailReportRowFor(f, d.TAX_TYPE);
        de.insert(r);
        out << r;
    }
    tx.commit();
    return out;
}

// Only the run-time caption boxes get entries. Type A shows the Taxable and Actual totals, and F
// and H also show Minimum and Maximum. Parcel types show none of the four and head the factor
// column "FACTOR" instead of the type's name.
QMap<QString, QString> DetailReportCaptions(const DistrictRow& d) {
    const QString amt = QStringLiteral("###,###,##0.00");
    const bool afh = isAFH(d.TAX_TYPE);
    const bool fh = isFH(d.TAX_TYPE);
    const QString typeName = TaxTypeName(d.TAX_TYPE, true);
    QMap<QString, QString> c;
    c[QStringLiteral("Label_TAXTYPE1")] = d.TAX_TYPE + QStringLiteral(" - ") + typeName +
                                          QStringLiteral(" TAXES");
    c[QStringLiteral("Label_REG")] = d.REG_NM + QStringLiteral(" / ") + d.REG_DIST;
    c[QStringLiteral("Label_JUR")] = d.JUR_NM + QStringLiteral(" / ") + d.JUR_DIST;
    c[QStringLiteral("Label_CAT")] = AreaTypeLabel(d.JUR_CAT_CD, false) + u' ' +
                                     TrimBlanks(d.PARQ_NM) + QStringLiteral(" / ") + d.JUR_CAT_CD +
                                     u' ' + d.JUR_ITEM;
    // Fills the three boxes a total uses: stem, stem+"S" and stem+"AMT", for example Label_TAX,
    // Label_TAXS and Label_TAXAMT, matching kHeader. A hidden total gets empty strings, which the
    // painter does not draw.
    auto total = [&](const char* stem, bool shown, const char* caption, double value) {
        const QString s = QString::fromLatin1(stem);
        c[s] = shown ? QString::fromLatin1(caption) : QString();
        c[s + u'S'] = shown ? QStringLiteral("=") : QString();
        c[s + QStringLiteral("AMT")] = shown ? FormatMask(value, amt) : QString();
    };
    total("Label_TAX", afh, "Taxable", d.TAX);
    total("Label_MIN", fh, "Minimum", d.MIN_AMT);
    total("Label_ACT", afh, "Actual", d.ACT);
    total("Label_MAX", fh, "Maximum", d.MAX_AMT);
    c[QStringLiteral("Label_TAXABLE")] = afh ? QStringLiteral("TAXABLE") : QString();
    c[QStringLiteral("Label_TAXTYPE2")] = typeName;
    c[QStringLiteral("Label_FACTOR")] = afh ? typeName : QStringLiteral("FACTOR");
    return c;
}

// LayoutDetailReport uses one stamp for every page, so all pages of a print carry the same moment.
ReportStamp CurrentReportStamp() {
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale loc = QLocale::system();
    return {loc.toString(now.date(), QLocale::ShortFormat),
            loc.toString(now.time(), QLocale::ShortFormat)};
}

// Measures in the report font, whose pixel size is in twips, so advance and width share units.
// Example: a 1300-twip text in a 1138-twip box gives 165 × 1138 / 1300 = 144.4, so the search
// starts at 146 (kept within 100 to 164) and steps down until the text fits. If nothing above 100
// fits, 100 is returned untested, and the field's fitWidth then cuts what is still too wide.
int WholeTextTwips(const QString& text, bool bold, int width) {
    QFont font = DetailReportFont(bold);
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    if (advance <= width) return 0;
    // Widths grow about in proportion to the size: start a little above that
    // estimate, since rounding may let a larger size fit, and come down.
    int size = std::clamp(int(kDetailReportFontTwips * width / advance) + 2, kSmallestTwips,
                          kDetailReportFontTwips - 1);
    for (; size > kSmallestTwips; --size) {
        font.setPixelSize(size);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) break;
    }
    return size;
}

// Linear search. Header names are unique on a page, but detail names repeat in every block, so for
// those it finds the first block's item.
const ReportItem* ReportPage::item(const QString& name) const {
    for (const ReportItem& i : items)
        if (i.name == name) return &i;
    return nullptr;
}

// Counts txtCLNT1_NM items because each detail block adds exactly one.
int ReportPage::detailCount() const {
    int n = 0;
    for (const ReportItem& i : items)
        if (i.name == u"txtCLNT1_NM") ++n;
    return n;
}

QList<ReportPage> LayoutDetailReport(const QList<DetailReportRow>& rows,
                                     const QMap<QString, QString>& captions,
                                     const ReportStamp& stamp, int bodyHeight) {
    using namespace reportgeom;
    QList<ReportPage> pages;
    // The top of the next detail block on the current page, in twips from the body's top; newPage
    // resets it to the header height.
    int y = 0;
    auto newPage = [&] {
        ReportPage p;
        p.number = int(pages.size()) + 1;
        for (const Box& b : kHeader) {
            ReportItem i;
            i.name = QString::fromLatin1(b.name);
            i.rect = QRect(b.left, b.top, b.width, b.height);
            i.align = b.align;
            // The captions were sized for a narrower face: a left-aligned one may
            // run on to the body's edge rather than lose its last letters.
            if (b.align == L) i.fitWidth = std::max(b.width, kBodyWidth - b.left);
            const QString fixed = b.caption ? QString::fromLatin1(b.caption) : QString();
            // Placeholders are checked before the null test. A caption missing from the map gives
            // an empty string, so that box is skipped when painted.
            i.text = fixed == u"%d"   ? stamp.date
                     : fixed == u"%t" ? stamp.time
                     : fixed == u"%p" ? QString::number(p.number)
                     : b.caption      ? fixed
                                      : captions.value(i.name);
            p.items << i;
        }
        ReportItem line;
        line.kind = ReportItem::Line;
        line.name = QStringLiteral("Line1");
        // The rule under the column headings, drawn from x 170 across 8107 twips at the top of its
        // zero-height rect.
        line.rect = QRect(170, 2437, 8107, 0);
        p.items << line;
        pages << p;
        y = kPageHeader;
    };
    newPage();
    for (const DetailReportRow& r : rows) {
        // The second test keeps at least one block on every page, so a bodyHeight smaller than
        // header plus block cannot loop on empty pages. With the default 12960-twip body, six
        // blocks fit on a page: a seventh would end at 14319.
        if (y + kDetail > bodyHeight && y > kPageHeader) newPage();
        for (const Field& f : kDetailFields) {
            ReportItem i;
            i.name = QString::fromLatin1(f.name);
            i.rect = QRect(f.left, y + f.top, f.width, kFieldHeight);
            i.align = f.align;
            i.bold = f.bold;
            // Every field is cut to its box. For a whole field the cut applies at the reduced
            // size, so only text too wide even at the smallest size loses letters.
            i.fitWidth = f.width;
            i.text = f.text(r);
            if (f.whole) {
                i.fontTwips = WholeTextTwips(i.text, i.bold, f.width);
                // On the line's baseline, as the texts beside it.
                if (i.fontTwips > 0) {
                    QFont smaller = DetailReportFont(i.bold);
                    smaller.setPixelSize(i.fontTwips);
                    i.rect.translate(0, qRound(QFontMetricsF(DetailReportFont(i.bold)).ascent() -
                                               QFontMetricsF(smaller).ascent()));
                }
            }
            pages.back().items << i;
        }
        y += kDetail;
    }
    // The closing line needs kReportFooter twips. After six blocks on the default body y is 12630,
    // and 12630 + 330 = 12960 still fits, so it shares that page. With no rows it sits right under
    // the first page's header.
    if (y + kReportFooter > bodyHeight) newPage();
    ReportItem end;
    end.name = QStringLiteral("Label32");
    end.rect = QRect(2154, y + 57, 4545, 225);
    end.align = C;
    end.text = QStringLiteral("******************* END OF REPORT ********************");
    pages.back().items << end;
    return pages;
}

} // namespace lumo
