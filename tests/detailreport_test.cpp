// The owner list: its table, its page header, its pages and its print.
#include "report/detailreport.h"
#include "report/foliolistprint.h"
#include "report/reportprint.h"
#include "core/system.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

#include <optional>

using namespace lumo;
using namespace lumo::test;

namespace {

// Stands in for the folio list window: each hook call is appended to log as one line, so a test
// can compare the exact order of messages, busy starts, busy ends and event yields. The expected
// logs show the two flags of a busy call as digits, so "begin:11" is a start with both flags set
// and "end:01" an end with only the second.
struct Window {
    QStringList log;
    foliolist::Hooks hooks() {
        foliolist::Hooks h;
        h.setMessage = [this](const QString& t) { log << QStringLiteral("msg:") + t; };
        h.beginBusy = [this](bool c, bool p) { log << QStringLiteral("begin:%1%2").arg(c).arg(p); };
        h.endBusy = [this](bool c, bool p) { log << QStringLiteral("end:%1%2").arg(c).arg(p); };
        h.processEvents = [this] { log << QStringLiteral("yield"); };
        return h;
    }
};

// A fixed stamp keeps every page's date and time labels, and the golden texts compared against
// them, independent of the clock at which a test runs.
const ReportStamp kStamp{QStringLiteral("2026-03-14"), QStringLiteral("9:26 AM")};

// A frontage tax item: nine folios, three of them inactive, one without an
// INACTIVE value.
DistrictRow reportFixture(DbFixture& f) {
    // The tax item's key is its first four values run together, "27766BS1", which is the key the
    // PDF file names below carry; the fifth value is the tax type the captions and rows follow.
    DistrictRow d = f.addDistrict("27", "766", "BS", "1", "F");
    d.REG_NM = QStringLiteral("CAPITAL");
    d.JUR_NM = QStringLiteral("SALT SPRING ISLAND");
    // The padded name lets the header captions show whether they trim it, as the captions test
    // expects for its own padded area name.
    d.PARQ_NM = QStringLiteral("  FERNWOOD WATER  ");
    d.TAX = 123456.78;
    d.ACT = 2345678.9;
    d.MIN_AMT = 10;
    d.MAX_AMT = 1000000;
    d.FOLIO_MASK = QStringLiteral("###-#####.###");
    f.de->update(d);
    // A second tax item with a folio of its own, so the report must pick only the folios of d; its
    // owner name must never appear in d's lists.
    f.addFolio(f.addDistrict("27", "766", "BS", "2", "F"), "5", "OTHER TAX ITEM");
    const char* names[] = {"ANDERSON, MARY", "BROWN, PETER AND PAULA", "CHEN, WEI",
                           "DUBOIS, JEAN-LUC", "EVANS, ROBERT", "FISCHER HOLDINGS LTD",
                           "GARCIA, ANA", "HUGHES, THOMAS EDWARD ALEXANDER MONTGOMERY-SMYTHE III",
                           "IVERSEN, KARI"};
    // Folio numbers step by ten from 76600100 and the taxable base by a thousand, so i = 1 gives
    // folio 76600110, shown through the mask as "000-76600.110", and a base of 2000.5, shown as
    // "2,000.50".
    for (int i = 0; i < 9; ++i) {
        DetailRow r = f.addFolio(d, QString::number(76600100 + i * 10), QLatin1String(names[i]),
                                 1000 * (i + 1) + 0.5);
        r.ACT_PTAX = 250000.0 * (i + 1);
        r.LEVY = 52.5 * (i + 1);
        r.LEGAL_DESC = QStringLiteral("LOT %1, PLAN VIP%2").arg(i + 1).arg(1000 + i);
        r.ADDR1 = QStringLiteral("%1 MAIN ROAD").arg(100 + i);
        // Every odd folio has an empty second address line, so the fill's close-up of the address
        // is exercised on half the rows.
        r.ADDR2 = i % 2 ? QStringLiteral("") : QStringLiteral("UNIT %1").arg(i);
        r.ADDR3 = QStringLiteral("SALT SPRING ISLAND BC");
        r.ADDR4 = QStringLiteral("V8K 2A%1").arg(i);
        // Folios 2, 5 and 8 are inactive; folio 3 gets a null INACTIVE, which the tests expect to
        // count as active.
        if (i == 2 || i == 5 || i == 8) r.INACTIVE = QStringLiteral("INACTIVE");
        if (i == 3) r.INACTIVE = QString();
        // Folios 4, 6 and 7 each carry one mark of their own, so each mark shows up on exactly one
        // row of the report.
        if (i == 4) {
            r.GRANT = QStringLiteral("GRANT");
            r.FOLIO_STAT_CD = QStringLiteral("3");
        }
        if (i == 6) r.OVERRIDE = QStringLiteral("Y");
        if (i == 7) r.FOLIO_SOURCE_CD = QStringLiteral("A");
        f.de->update(r);
    }
    return d;
}

// pdftotext with -layout keeps the columns in place and writes to standard output, with a form
// feed after each page. After up to a minute, or on a nonzero exit, the failure is recorded and
// empty text returned, so later comparisons fail instead of the test stopping.
QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed (poppler-utils installed?)";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}


// A golden file that cannot be opened is flagged, and its empty text then makes the comparison
// fail as well.
QString goldenText(const QString& name) {
    QFile f(dataFile(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Prints to the tax item's PDF file and gives the text of its pages.
QStringList printedPages(DbFixture& f, const DistrictRow& d, bool includeInactive, Window& w) {
    // Printing to PDF with the fixed stamp puts the file in the fixture's folder under the name
    // DetailReportPdfName gives for the key and the active or all choice.
    foliolist::PrintOptions o;
    o.toPdf = true;
    o.stamp = kStamp;
    EXPECT_TRUE(foliolist::PrintDetailReport(f.ctx, d.id, includeInactive, w.hooks(), o));
    QStringList pages = pdfText(f.file(DetailReportPdfName(d.key(), includeInactive))).split(u'\f');
    // The text ends with a form feed, which leaves an empty last piece after the split; dropping
    // it makes the list's size the page count.
    if (!pages.isEmpty() && pages.back().isEmpty()) pages.removeLast();
    return pages;
}

// Rows are read in id order, which is the order the fill inserted them in, so the names come out
// in the report's list order.
QStringList reportNames(DE& de) {
    QStringList out;
    for (const DetailReportRow& r : de.select<DetailReportRow>(QStringLiteral("ORDER BY id")))
        out << r.CLNT1_NM;
    return out;
}

} // namespace

// QFontInfo gives the font actually matched, so the family check fails when the pinned face is
// missing and another one stands in for it.
TEST(DetailReport, PinsItsFont) {
    EXPECT_EQ(QFontInfo(DetailReportFont(false)).family(), QStringLiteral("DejaVu Sans Condensed"));
    EXPECT_TRUE(QFontInfo(DetailReportFont(true)).bold());
}

// Worked cases: a parcel factor of 1.00004 rounds to a whole 1 and shows as a blank, 0.5 shows as
// "0.5000"; an H base of 1234567.125 shows as "1,234,567.13". For A, F and H the factor is blank
// and the base is shown; for any other type it is the other way round.
TEST(DetailReport, FormatsFactorAndTaxableBaseByParcelType) {
    struct Case {
        const char* type;
        double factor, txb;
        const char* factorText;
        const char* txbText;
    } cases[] = {
        {"P", 1.00004, 5, " ", " "}, // rounds to a whole 1
        {"P", 0.5, 5, "0.5000", " "},
        {"P", 12.34567, 5, "12.3457", " "},
        {"p", 0.25, 5, "0.2500", " "}, // the header treats "p" as parcel, so do the rows
        {"X", 0.25, 5, "0.2500", " "}, // and any type but A, F or H
        {" ", 0.25, 5, "0.2500", " "},
        {"F", 0.5, 1234.5, " ", "1,234.50"},
        {"A", 1, 0, " ", "0.00"},
        {"H", 1, 1234567.125, " ", "1,234,567.13"},
    };
    for (const Case& c : cases) {
        DetailRow f;
        f.FACTOR = c.factor;
        f.TXB_PTAX = c.txb;
        const DetailReportRow r = DetailReportRowFor(f, QLatin1String(c.type));
        EXPECT_EQ(r.FACTOR, QLatin1String(c.factorText)) << c.type << " " << c.factor;
        EXPECT_EQ(r.TXB_PTAX, QLatin1String(c.txbText)) << c.type << " " << c.txb;
        // The rows print what the header's column heads announce.
        DistrictRow d;
        d.TAX_TYPE = QLatin1String(c.type);
        const auto captions = DetailReportCaptions(d);
        // Each row has to match its header: the factor column is headed FACTOR exactly when the
        // taxable base is blank, and the TAXABLE heading is empty in that same case.
        EXPECT_EQ(captions["Label_FACTOR"] == u"FACTOR", r.TXB_PTAX == u" ") << c.type;
        EXPECT_EQ(captions["Label_TAXABLE"].isEmpty(), r.TXB_PTAX == u" ") << c.type;
    }
}

// Each line is checked once from the top, and a blank or all-space line pulls up everything below
// it by one. The line that moves into its place is not checked again, so two blanks at the top
// close up by one line only.
TEST(DetailReport, ClosesUpTheAddressOnceFromTheTop) {
    struct Case {
        QStringList in, out;
    } cases[] = {
        {{"", "X", "", "Y", ""}, {"X", "Y", "", "", ""}},
        {{"", "", "X", "", ""}, {"", "X", "", "", ""}}, // two blanks close up by one line only
        {{"   ", "X", "Y", "Z", "W"}, {"X", "Y", "Z", "W", ""}},
        {{"A", "B", "C", "D", "E"}, {"A", "B", "C", "D", "E"}},
        {{"A", "B", "C", " ", "E"}, {"A", "B", "C", "E", ""}}, // the fourth line is tested too
    };
    for (const Case& c : cases) {
        DetailReportRow r;
        r.ADDR1 = c.in[0], r.ADDR2 = c.in[1], r.ADDR3 = c.in[2], r.ADDR4 = c.in[3], r.ADDR5 = c.in[4];
        CloseUpAddress(r);
        EXPECT_EQ((QStringList{r.ADDR1, r.ADDR2, r.ADDR3, r.ADDR4, r.ADDR5}), c.out) << c.in.join(u'|').toStdString();
    }
}

TEST(DetailReport, FillsTheTableWithMarksInTheListOrder) {
    DbFixture f;
    const DistrictRow d = reportFixture(f);
    DetailReportRow stale;
    stale.CLNT1_NM = QStringLiteral("LEFT FROM THE LAST PRINT");
    // A row left from an earlier print; the names checked next leave it out, so filling replaces
    // the table's contents rather than adding to them.
    f.de->insert(stale);

    // Folio order without inactive folios: six of the nine remain, and the one with a null
    // INACTIVE stays in.
    FillDetailReport(*f.de, d, FolioOrder::FolioNumber, false);
    // Inactive folios are left out; one without an INACTIVE value is active.
    EXPECT_EQ(reportNames(*f.de), (QStringList{"ANDERSON, MARY", "BROWN, PETER AND PAULA",
                                               "DUBOIS, JEAN-LUC", "EVANS, ROBERT", "GARCIA, ANA",
                                               "HUGHES, THOMAS EDWARD ALEXANDER MONTGOMERY-SMYTHE III"}));

    // Folio number "1" comes first by number but last by name, so the two orders below can be told
    // apart by where this row lands.
    f.addFolio(d, "1", "ZZ FIRST BY NUMBER");
    FillDetailReport(*f.de, d, FolioOrder::ClientName, true);
    QStringList names = reportNames(*f.de);
    ASSERT_EQ(names.size(), 10);
    EXPECT_EQ(names.front(), QStringLiteral("ANDERSON, MARY"));
    EXPECT_EQ(names.back(), QStringLiteral("ZZ FIRST BY NUMBER"));
    FillDetailReport(*f.de, d, FolioOrder::FolioNumber, true);
    EXPECT_EQ(reportNames(*f.de).front(), QStringLiteral("ZZ FIRST BY NUMBER"));

    // After the last fill (by folio number, inactive included) id order puts the folio numbered 1
    // first, so rows[i + 1] holds the fixture's folio i: rows[3] is the inactive folio 2, rows[5]
    // the grant, rows[7] the override and rows[8] the source code.
    const auto rows = f.de->select<DetailReportRow>(QStringLiteral("ORDER BY id"));
    const DetailReportRow& chen = rows[3];
    EXPECT_EQ(chen.INACTIVE, QStringLiteral("Inactive"));
    EXPECT_EQ(rows[1].INACTIVE, QStringLiteral(" "));
    EXPECT_EQ(rows[5].GRANT, QStringLiteral("* GRANT-IN-LIEU"));
    EXPECT_EQ(rows[1].GRANT, QStringLiteral(" "));
    EXPECT_EQ(rows[7].OVERRIDE, QStringLiteral("* TAX IS MANUALLY OVERRIDDEN"));
    // A row without an override mark holds the empty text, while the other marks use a single
    // blank.
    EXPECT_FALSE(rows[1].OVERRIDE.isNull()); // the empty text, not a blank and not null
    EXPECT_EQ(rows[1].OVERRIDE, QString(""));
    EXPECT_EQ(rows[8].FOLIO_SOURCE_CD, QStringLiteral("A"));
    EXPECT_EQ(rows[5].FOLIO_STAT_CD, QStringLiteral("3"));
    EXPECT_EQ(rows[2].ADDR2, QStringLiteral("SALT SPRING ISLAND BC")); // closed up
    EXPECT_EQ(rows[2].FOLIO_DISP, QStringLiteral("000-76600.110"));
    EXPECT_EQ(rows[2].TXB_PTAX, QStringLiteral("2,000.50"));
}

// Lower-case "p" and "f" are included because the captions upper-case the tax type before
// choosing; "X" stands for any type outside A, F and H.
TEST(DetailReport, HeaderCaptionsFollowTheParcelType) {
    DistrictRow d;
    d.REG_NM = QStringLiteral("CAPITAL");
    d.REG_DIST = QStringLiteral("27");
    d.JUR_NM = QStringLiteral("SALT SPRING");
    d.JUR_DIST = QStringLiteral("766");
    d.JUR_CAT_CD = QStringLiteral("BE");
    d.JUR_ITEM = QStringLiteral("1");
    d.PARQ_NM = QStringLiteral("  AREA F  ");
    d.TAX = 1234.5;
    d.ACT = 1234567.891;
    d.MIN_AMT = 10;
    d.MAX_AMT = 0;
    const QStringList totals{"Label_TAX", "Label_TAXS", "Label_TAXAMT", "Label_ACT", "Label_ACTS",
                             "Label_ACTAMT"};
    const QStringList limits{"Label_MIN", "Label_MINS", "Label_MINAMT", "Label_MAX", "Label_MAXS",
                             "Label_MAXAMT"};
    for (const char* type : {"A", "F", "H", "P", "p", "X", "f"}) {
        d.TAX_TYPE = QLatin1String(type);
        const auto c = DetailReportCaptions(d);
        const QString t = d.TAX_TYPE.toUpper();
        const bool afh = t == u"A" || t == u"F" || t == u"H";
        const bool fh = t == u"F" || t == u"H";
        const QString name = TaxTypeName(d.TAX_TYPE, true);
        SCOPED_TRACE(type);
        EXPECT_EQ(c["Label_TAXTYPE1"], d.TAX_TYPE + QStringLiteral(" - ") + name + QStringLiteral(" TAXES"));
        EXPECT_EQ(c["Label_REG"], QStringLiteral("CAPITAL / 27"));
        EXPECT_EQ(c["Label_JUR"], QStringLiteral("SALT SPRING / 766"));
        EXPECT_EQ(c["Label_CAT"], QStringLiteral("Electoral Area  : AREA F / BE 1"));
        // Totals are shown for A, F and H; minimum and maximum only for F and H.
        for (const QString& k : totals) EXPECT_EQ(c[k].isEmpty(), !afh) << k.toStdString();
        for (const QString& k : limits) EXPECT_EQ(c[k].isEmpty(), !fh) << k.toStdString();
        EXPECT_EQ(c["Label_TAXABLE"], afh ? QStringLiteral("TAXABLE") : QString());
        EXPECT_EQ(c["Label_TAXTYPE2"], name);
        EXPECT_EQ(c["Label_FACTOR"], afh ? name : QStringLiteral("FACTOR"));
        if (fh) {
            EXPECT_EQ(c["Label_TAX"], QStringLiteral("Taxable"));
            EXPECT_EQ(c["Label_TAXS"], QStringLiteral("="));
            EXPECT_EQ(c["Label_TAXAMT"], QStringLiteral("1,234.50"));
            EXPECT_EQ(c["Label_ACTAMT"], QStringLiteral("1,234,567.89"));
            EXPECT_EQ(c["Label_MIN"], QStringLiteral("Minimum"));
            EXPECT_EQ(c["Label_MINAMT"], QStringLiteral("10.00"));
            EXPECT_EQ(c["Label_MAX"], QStringLiteral("Maximum"));
            // A maximum of zero is still printed as an amount rather than left out.
            EXPECT_EQ(c["Label_MAXAMT"], QStringLiteral("0.00"));
        }
    }
}

// Six folios fit on a page. No rows at all still give one page, and 13 rows give pages of 6, 6 and
// 1.
TEST(DetailReport, LaysOutSixFoliosAPageAndTheClosingLineAfterTheLast) {
    struct Case {
        int rows;
        QList<int> perPage;
    } cases[] = {{0, {0}}, {1, {1}}, {6, {6}}, {7, {6, 1}}, {12, {6, 6}}, {13, {6, 6, 1}}};
    QMap<QString, QString> captions{{"Label_REG", "CAPITAL / 27"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        QList<DetailReportRow> rows(c.rows);
        const QList<ReportPage> pages = LayoutDetailReport(rows, captions, kStamp);
        ASSERT_EQ(pages.size(), c.perPage.size());
        for (int p = 0; p < pages.size(); ++p) {
            EXPECT_EQ(pages[p].detailCount(), c.perPage[p]);
            // Label13, Label17 and Label18 carry the page number, the stamp's date and its time on
            // every page.
            EXPECT_EQ(pages[p].item("Label13")->text, QString::number(p + 1));
            EXPECT_EQ(pages[p].item("Label17")->text, kStamp.date);
            EXPECT_EQ(pages[p].item("Label18")->text, kStamp.time);
            EXPECT_EQ(pages[p].item("Label_REG")->text, QStringLiteral("CAPITAL / 27"));
            EXPECT_EQ(pages[p].item("Label_TAX")->text, QString());
            // The closing line, Label32, appears on the last page only.
            EXPECT_EQ(pages[p].item("Label32") != nullptr, p == pages.size() - 1);
            for (const ReportItem& i : pages[p].items)
                EXPECT_LE(i.rect.bottom(), reportgeom::kBodyHeight) << i.name.toStdString();
        }
        const ReportItem* end = pages.back().item("Label32");
        // Its top is the page header plus one detail band per folio on that page plus 57 twips;
        // for 13 rows that is the header plus one band plus 57.
        EXPECT_EQ(end->rect.top(), reportgeom::kPageHeader + reportgeom::kDetail * c.perPage.back() + 57);
    }
    // The marks are the only bold texts.
    const ReportPage page = LayoutDetailReport({DetailReportRow()}, captions, kStamp).front();
    QStringList bold;
    for (const ReportItem& i : page.items)
        if (i.bold) bold << i.name;
    EXPECT_EQ(bold, (QStringList{"txtINACTIVE", "txtGRANT", "txtOVERRIDE"}));
}

TEST(DetailReport, ShrinksToFitAPageSmallerThanItsDesign) {
    // A printer that takes neither Letter nor A4 prints on its own, smaller page.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.pdf"));
    QList<DetailReportRow> rows(6);
    rows[5].CLNT1_NM = QStringLiteral("LASTOWNER");
    const QList<ReportPage> pages = LayoutDetailReport(rows, {}, kStamp);
    {
        QPdfWriter pdf(path);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A6), QPageLayout::Portrait,
                                      QMarginsF(0.3, 0.3, 0.3, 0.3), QPageLayout::Inch));
        QPainter painter(&pdf);
        // The owner of the sixth row is still found on an A6 page with small margins, so the page
        // is shrunk to fit instead of cut off.
        PaintDetailReport(painter, pdf, pages);
    }
    EXPECT_TRUE(pdfText(path).contains(QStringLiteral("LASTOWNER")));
}

TEST(DetailReport, PrintsAllFoliosToPdfAsTheGoldenText) {
    DbFixture f;
    const DistrictRow d = reportFixture(f);
    // Set to 0 beforehand, so the check after the print shows the print itself moved the list to
    // its first folio by number.
    f.state.currentDetailId = 0;
    Window w;
    const QStringList pages = printedPages(f, d, true, w);
    EXPECT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.join(u'\f').toStdString(), goldenText(QStringLiteral("detailreport_all.txt")).toStdString());
    // The busy state opens before the first message and ends after printing; each message is
    // followed by an event yield so the window can redraw.
    EXPECT_EQ(w.log, (QStringList{"begin:11", "msg:Preparing the Report, Please Wait...", "yield",
                                  "msg:Printing the Report, Please Wait...", "yield", "end:01",
                                  "msg:Report Printed to " + f.file(DetailReportPdfName(d.key(), true))}));
    // The list then stands on its first folio.
    EXPECT_EQ(f.state.currentDetailId, f.de->folios(d.key(), FolioOrder::FolioNumber).front().id);
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST(DetailReport, PrintsActiveFoliosOnlyToPdfAsTheGoldenText) {
    DbFixture f;
    const DistrictRow d = reportFixture(f);
    Window w;
    const QStringList pages = printedPages(f, d, false, w);
    // With inactive folios left out six folios remain, and these together with the closing line
    // fill exactly one page.
    EXPECT_EQ(pages.size(), 1); // six folios and the closing line fill one page exactly
    const QString text = pages.join(u'\f');
    EXPECT_EQ(text.toStdString(), goldenText(QStringLiteral("detailreport_active.txt")).toStdString());
    EXPECT_FALSE(text.contains(QStringLiteral("Inactive")));
    EXPECT_FALSE(text.contains(QStringLiteral("CHEN")));
    EXPECT_TRUE(text.contains(QStringLiteral("DUBOIS"))); // no INACTIVE value: active
}

TEST(DetailReport, KeepsEachListOfEachTaxItemInAFileOfItsOwnWhereNoPrinterIsConfigured) {
    DbFixture f;
    const DistrictRow d = reportFixture(f);
    // A second tax item of parcel type, so the two items' file names, "27766BS1" and "09234BE1",
    // differ in every part of the key.
    const DistrictRow e = f.addDistrict("09", "234", "BE", "1", "P");
    f.addFolio(e, "42", "SECOND ITEM OWNER");
    Window w;
    ASSERT_TRUE(foliolist::Command_PrintActive(f.ctx, d.id, w.hooks()));
    ASSERT_TRUE(foliolist::Command_PrintAll(f.ctx, d.id, w.hooks()));
    ASSERT_TRUE(foliolist::Command_PrintActive(f.ctx, e.id, w.hooks()));
    ASSERT_TRUE(foliolist::Command_PrintAll(f.ctx, e.id, w.hooks()));
    // Each file must hold one owner and lack another, showing that neither the lists nor the tax
    // items share a file.
    const struct {
        const char* file;
        const char* holds;
        const char* lacks;
    } files[] = {
        {"DetailReport_27766BS1_Active.pdf", "ANDERSON, MARY", "CHEN, WEI"},
        {"DetailReport_27766BS1_All.pdf", "CHEN, WEI", "SECOND ITEM OWNER"},
        {"DetailReport_09234BE1_Active.pdf", "SECOND ITEM OWNER", "ANDERSON, MARY"},
        {"DetailReport_09234BE1_All.pdf", "SECOND ITEM OWNER", "CHEN, WEI"},
    };
    QStringList said;
    for (const QString& line : w.log)
        if (line.startsWith(QStringLiteral("msg:Report Printed to "))) said << line;
    ASSERT_EQ(said.size(), 4);
    for (int i = 0; i < 4; ++i) {
        const QString path = f.file(QLatin1String(files[i].file));
        SCOPED_TRACE(files[i].file);
        const QString text = pdfText(path);
        EXPECT_TRUE(text.contains(QLatin1String(files[i].holds)));
        EXPECT_FALSE(text.contains(QLatin1String(files[i].lacks)));
        // The message line names the file each print went to.
        EXPECT_EQ(said[i], QStringLiteral("msg:Report Printed to ") + path);
    }
    EXPECT_TRUE(f.prompt.shown.isEmpty());
}

TEST(DetailReport, AFailedPrintIsReportedNotCalledPrinted) {
    DbFixture f;
    const DistrictRow d = reportFixture(f);
    // A folder with the PDF's own name stops the file from being written, which gives a print that
    // fails.
    ASSERT_TRUE(QDir(f.dir()).mkdir(DetailReportPdfName(d.key(), true)));
    Window w;
    foliolist::PrintOptions o;
    o.toPdf = true;
    EXPECT_FALSE(foliolist::PrintDetailReport(f.ctx, d.id, true, w.hooks(), o));
    EXPECT_EQ(w.log.last(), QStringLiteral("msg:Report NOT Printed"));
    EXPECT_FALSE(w.log.contains(QStringLiteral("msg:Report Printed")));
    ASSERT_EQ(f.prompt.shown.size(), 1);
    EXPECT_EQ(f.prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(f.prompt.shown[0].text.startsWith(QStringLiteral("The report was NOT printed: ")));
    // After the failure the working folder holds only the database file, so no part of a PDF is
    // left behind.
    EXPECT_EQ(QDir(f.dir()).entryList(QDir::Files), QStringList{DE::kDatabaseFile});
}

TEST(DetailReport, ChoosesLetterElseA4ElseThePrintersOwnPage) {
    const QPageSize letter(QPageSize::Letter), a4(QPageSize::A4), a5(QPageSize::A5), legal(QPageSize::Legal);
    struct Case {
        QList<QPageSize> taken;
        QPageSize own;
        QPageSize::PageSizeId want;
    } cases[] = {
        {{}, QPageSize(), QPageSize::Letter}, // the printer does not say
        {{a4, letter}, a4, QPageSize::Letter},
        {{a4, a5}, a4, QPageSize::A4},
        {{a5}, a5, QPageSize::A5},
        {{a5, legal}, QPageSize(), QPageSize::Letter},
    };
    for (const Case& c : cases) {
        const QPageLayout page = DetailReportPageLayoutFor(c.taken, c.own);
        EXPECT_EQ(page.pageSize().id(), c.want) << c.taken.size() << " " << int(c.own.id());
        EXPECT_EQ(page.orientation(), QPageLayout::Portrait);
    }
}

TEST(DetailReport, IsCalledPrintedOnlyWhenThePrinterAcceptsTheJob) {
    enum Case { Accepts, Refuses, SpoolCutShort };
    for (const Case c : {Accepts, Refuses, SpoolCutShort}) {
        SCOPED_TRACE(int(c));
        DbFixture f;
        const DistrictRow d = reportFixture(f);
        // A named printer in the fixture sends the print to it instead of to a PDF in the working
        // folder; refuse() makes it turn the job down.
        f.print.printer = QStringLiteral("Office");
        f.print.sizes = {QPageSize(QPageSize::A4)};
        if (c == Refuses) f.print.refuse();
        Window w;
        foliolist::Hooks hooks = w.hooks();
        // Once the report's rows are in the database, the disk takes no more
        // than the start of the spool file.
        std::optional<FileSizeLimit> limit;
        // The wrapper keeps a copy of the earlier setMessage, so the window log still records
        // every message. Once the printing message appears the report's rows are already stored,
        // so the size limit then affects only the spool file.
        if (c == SpoolCutShort)
            hooks.setMessage = [&, log = hooks.setMessage](const QString& text) {
                log(text);
                if (text.startsWith(QStringLiteral("Printing the Report"))) limit.emplace(4096);
            };
        const bool printed = foliolist::PrintDetailReport(f.ctx, d.id, true, hooks);
        // Lifting the limit right after the print lets the test write sent.pdf below without it.
        limit.reset();
        EXPECT_EQ(printed, c == Accepts);
        EXPECT_FALSE(QFile::exists(f.file(DetailReportPdfName(d.key(), true))));

        // The report went to the printer as a PDF, never to the working folder;
        // a spool file that is not whole is not handed over at all.
        if (c == SpoolCutShort) {
            // A spool file cut short never reaches the printer, so no job exists at all.
            EXPECT_TRUE(f.print.jobs.isEmpty());
        } else {
            ASSERT_EQ(f.print.jobs.size(), 1);
            EXPECT_EQ(f.print.jobs[0].printer, QStringLiteral("Office"));
            EXPECT_EQ(f.print.jobs[0].title, QStringLiteral("Detail Report"));
            const QString sent = f.writeFile(QStringLiteral("sent.pdf"), f.print.jobs[0].pdf);
            EXPECT_TRUE(pdfText(sent).contains(QStringLiteral("IVERSEN, KARI")));
        }

        if (c == Accepts) {
            EXPECT_EQ(w.log.last(), QStringLiteral("msg:Report Printed"));
            EXPECT_TRUE(f.prompt.shown.isEmpty());
            continue;
        }
        EXPECT_EQ(w.log.last(), QStringLiteral("msg:Report NOT Printed"));
        EXPECT_FALSE(w.log.contains(QStringLiteral("msg:Report Printed")));
        ASSERT_EQ(f.prompt.shown.size(), 1);
        EXPECT_EQ(f.prompt.shown[0].icon, PromptIcon::Critical);
        EXPECT_EQ(f.prompt.shown[0].text,
                  c == Refuses
                      ? QStringLiteral("The report was NOT printed: the printer Office did not accept "
                                       "the job: lp: Destination \"Office\" is not accepting jobs.")
                      : QStringLiteral("The report was NOT printed: the temporary file for the print "
                                       "could not be written: ") +
                            FileSizeLimit::reason() + u'.');
    }
}

// Each folio number is 16 fixed digits plus 10 + 11i, so i = 7 gives "987654321012345687": 18
// digits, or 20 characters once the mask adds its two hyphens.
TEST(DetailReport, PrintsEveryFolioNumberAndAmountWhole) {
    // Without a mask a folio number is its 18 digits; a mask may make it 20 characters.
    for (const char* mask : {"", "###-###-############"}) {
        SCOPED_TRACE(mask);
        DbFixture f;
        DistrictRow d = f.addDistrict("27", "766", "BS", "1", "F");
        d.FOLIO_MASK = QLatin1String(mask);
        f.de->update(d);
        QStringList numbers;
        for (int i = 0; i < 8; ++i) {
            DetailRow r = f.addFolio(d, QStringLiteral("9876543210123456%1").arg(10 + i * 11),
                                     QStringLiteral("OWNER %1").arg(i), 1234567.5);
            numbers << r.FOLIO_DISP;
            // Only the last folio gets the largest amounts, so at most one line has to fit the
            // widest numbers.
            if (i == 7) {
                r.ACT_PTAX = 987654321098.25;
                r.LEVY = 123456789.75;
                f.de->update(r);
            }
        }
        ASSERT_EQ(numbers[0].size(), QByteArray(mask).isEmpty() ? 18 : 20);
        Window w;
        const QString text = printedPages(f, d, true, w).join(u'\f');
        for (const QString& n : numbers) EXPECT_EQ(text.count(n), 1) << n.toStdString() << "\n" << text.toStdString();
        // One whole number per folio, nothing cut from one to look like another.
        const QRegularExpression folio(QStringLiteral("\\b[0-9-]{18,}\\b"));
        // Counting runs of 18 or more digits and hyphens proves each folio number printed once and
        // whole: a number split across lines or columns would leave shorter runs and lower the
        // count.
        EXPECT_EQ(text.count(folio), 8) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("987,654,321,098.25"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("123,456,789.75")));
        EXPECT_EQ(text.count(QStringLiteral("1,234,567.50")), 8);
        // Each number stays on its owner's line.
        for (int i = 0; i < 8; ++i) {
            const QRegularExpression line(QStringLiteral("OWNER %1 .*%2").arg(i).arg(QRegularExpression::escape(numbers[i])));
            EXPECT_TRUE(text.contains(line)) << i;
        }
    }
}

TEST(DetailReport, ShrinksOnlyWhatWouldBeCut) {
    QList<DetailReportRow> rows(1);
    rows[0].CLNT1_NM = QStringLiteral("A NAME FAR TOO LONG FOR ITS BOX, WHICH IS CUT AS BEFORE");
    rows[0].FOLIO_DISP = QStringLiteral("000000000123456789");
    rows[0].TXB_PTAX = QStringLiteral("1,234.50");
    const ReportPage page = LayoutDetailReport(rows, {}, kStamp).front();
    const ReportItem* folio = page.item(QStringLiteral("txtFOLIO_DISP"));
    // A fontTwips of 0 means the report's own size. Here only the unmasked 18-digit folio needs a
    // smaller size, while the too long name is still cut.
    ASSERT_GT(folio->fontTwips, 0);
    EXPECT_LT(folio->fontTwips, kDetailReportFontTwips);
    QFont smaller = DetailReportFont(false);
    smaller.setPixelSize(folio->fontTwips);
    EXPECT_LE(QFontMetricsF(smaller).horizontalAdvance(folio->text), folio->fitWidth);
    EXPECT_EQ(FitText(folio->text, smaller, folio->fitWidth), folio->text);
    EXPECT_EQ(page.item(QStringLiteral("txtTXB_PTAX"))->fontTwips, 0);
    EXPECT_EQ(page.item(QStringLiteral("txtCLNT1_NM"))->fontTwips, 0);
    // A masked folio number fits its 1195-twip box at the report's own size, so 0 comes back.
    EXPECT_EQ(WholeTextTwips(QStringLiteral("000-76600.110"), false, 1195), 0);
}

TEST(DetailReport, PrintsWhatWouldBeCutInTheLargestSizeThatFitsOnTheSameBaseline) {
    // The pixel size is set to the twip value, so an advance measured this way is directly
    // comparable with a box width in twips.
    const auto advance = [](const QString& text, bool bold, int twips) {
        QFont font = DetailReportFont(bold);
        font.setPixelSize(twips);
        return QFontMetricsF(font).horizontalAdvance(text);
    };
    const struct {
        const char* text;
        bool bold;
        int width;
    } cases[] = {
        {"000000000123456789", false, 1195},      // a folio number without a mask
        {"987-654-321012345678", false, 1195},    // one with a mask
        {"987,654,321,098.25", false, 1138},      // an actual amount
        {"123,456,789.75", false, 1157},          // a levy
        {"12,345,678.90", false, 1043},           // a taxable base
        {"* TAX IS MANUALLY OVERRIDDEN", true, 2000},
        {"99999999999999999999999999999999", false, 1195}, // too long even at the smallest
    };
    for (const auto& c : cases) {
        const QString text = QLatin1String(c.text);
        SCOPED_TRACE(c.text);
        const int twips = WholeTextTwips(text, c.bold, c.width);
        ASSERT_GT(twips, 0) << "the text is meant not to fit at the report's own size";
        ASSERT_LT(twips, kDetailReportFontTwips);
        // 100 twips is five points at twenty twips a point, the smallest size returned. At that
        // floor the text may still be too wide, as the 32-digit case is, so the fit check applies
        // only above it.
        ASSERT_GE(twips, 100); // five points
        if (twips > 100) {
            EXPECT_LE(advance(text, c.bold, twips), c.width);
        }
        // Not a twip larger fits.
        EXPECT_GT(advance(text, c.bold, twips + 1), c.width) << twips;
    }

    // Laid out, the smaller face stands on the baseline of the line's other texts.
    QList<DetailReportRow> rows(1);
    rows[0].FOLIO_DISP = QStringLiteral("000000000123456789");
    rows[0].LEVY = 123456789.75;
    const ReportPage page = LayoutDetailReport(rows, {}, kStamp).front();
    const qreal baseline =
        page.item(QStringLiteral("txtCLNT1_NM"))->rect.top() + QFontMetricsF(DetailReportFont(false)).ascent();
    for (const char* name : {"txtFOLIO_DISP", "txtLEVY"}) {
        const ReportItem* i = page.item(QLatin1String(name));
        ASSERT_GT(i->fontTwips, 0) << name;
        QFont smaller = DetailReportFont(false);
        smaller.setPixelSize(i->fontTwips);
        // The design puts these two boxes two twips above the name's.
        EXPECT_NEAR(i->rect.top() + QFontMetricsF(smaller).ascent(), baseline - 2, 1) << name;
    }
}
