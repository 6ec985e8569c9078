/*
 * Tests reading fixed-width Exchange.txt lines into ExchangeRow values, loading the whole file
 * into the Exchange table, checking and correcting each row, and importing checked rows into
 * Detail with the Replace or Append option. The ImportTest fixture builds two tax items in a fresh
 * database: a, which has a folio mask, and b, which has none. It also sets the collection fee rate
 * that the fee expectations depend on. The helpers rowOf, lineOf and fileOf turn a stored folio
 * into an exchange row, a fixed-width line and a file of CR LF lines. folioDump gives a full
 * snapshot of Detail, so a test can assert that nothing changed, and RecordingView keeps every
 * message and progress width the code reports.
 */
#include "core/ansi.h"
#include "core/calc.h"
#include "core/system.h"
#include "exchange/exchangeexport.h"
#include "exchange/exchangeimport.h"
#include "exchange/exchangelayout.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace lumo;
using namespace lumo::test;

namespace {

// The largest finite double, used to reach the check that numbers must fit the data file.
const double kLargest = std::numeric_limits<double>::max();

// Keeps every message in order, every progress width in twips, the progress visibility and a count
// of event yields. last() gives an empty text when nothing was reported.
struct RecordingView : ImportView {
    QStringList messages;
    QList<int> widths;
    bool progressVisible = false;
    int yields = 0;
    void setMessage(const QString& text) override { messages << text; }
    void setProgressVisible(bool visible) override { progressVisible = visible; }
    void setProgressWidth(int twips) override { widths << twips; }
    void yieldEvents() override { ++yields; }
    QString last() const { return messages.isEmpty() ? QString() : messages.back(); }
};

// Splits the eight-character DISTRICT key by position: 2 region, 3 jurisdiction, 2 catalogue and 1
// item, so "12345AB7" gives "12", "345", "AB" and "7". The stored display folio is copied too,
// which lets the tests check that reading ignores it.
ExchangeRow rowOf(const DetailRow& f) {
    ExchangeRow x;
    x.RegionalDistrictCode = f.DISTRICT.mid(0, 2);
    x.JurisdictionCode = f.DISTRICT.mid(2, 3);
    x.JurisdictionCatalogueCode = f.DISTRICT.mid(5, 2);
    x.JurisdictionItem = f.DISTRICT.mid(7, 1);
    x.FolioNumber = f.FOLIO_NUM;
    x.FolioStatusCode = f.FOLIO_STAT_CD;
    x.FolioSourceCode = f.FOLIO_SOURCE_CD;
    x.FolioNumberDispledWithFolioMask = f.FOLIO_DISP;
    x.InactiveFolio = f.INACTIVE;
    x.ProrateFactor = f.FACTOR;
    x.ActualBaseAmount = f.ACT_PTAX;
    x.TaxableBaseAmount = f.TXB_PTAX;
    x.ClientName = f.CLNT1_NM;
    x.ClientAddressLine1 = f.ADDR1;
    x.ClientAddressLine2 = f.ADDR2;
    x.ClientAddressLine3 = f.ADDR3;
    x.ClientAddressLine4 = f.ADDR4;
    x.ClientAddressLine5 = f.ADDR5;
    x.LegalDescription = f.LEGAL_DESC;
    x.NetTaxAmount = f.NET;
    x.CollectionFee = f.FEE;
    x.LevyAmount = f.LEVY;
    x.TaxCalculationOverridden = f.OVERRIDE;
    return x;
}

// A line that buildExchangeLine rejects fails the test without stopping it, and its bytes are
// still returned.
QByteArray lineOf(const ExchangeRow& x) {
    const ExchangeLine line = buildExchangeLine(x);
    EXPECT_TRUE(line.ok());
    return line.bytes;
}

// Every line, including the last, ends with CR LF.
QByteArray fileOf(const QList<ExchangeRow>& rows) {
    QByteArray out;
    for (const ExchangeRow& x : rows) out += lineOf(x) + "\r\n";
    return out;
}

// Every folio as text, in key order, without the row ids.
QStringList folioDump(DE& de) {
    QStringList out;
    // Doubles are written with 17 significant digits, so any change to the value shows. Texts are
    // bracketed, so trailing blanks show as well.
    for (const DetailRow& f : de.select<DetailRow>(QStringLiteral("ORDER BY DISTRICT, FOLIO_NUM"))) {
        QStringList cols;
        // visitColumns takes a non-const row; the visitor here only reads.
        DetailRow::visitColumns(const_cast<DetailRow&>(f), [&](const char* n, const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, double>)
                cols << QStringLiteral("%1=%2").arg(QLatin1String(n)).arg(v, 0, 'g', 17);
            else
                cols << QStringLiteral("%1=[%2]").arg(QLatin1String(n), v);
        });
        out << cols.join(u' ');
    }
    return out;
}

class ImportTest : public ::testing::Test {
protected:
    ImportTest() {
        // This rate matches the one folio() uses for CalculateCollectionFee, so the stored fees
        // agree with what the check recomputes.
        fx.state.CollectionFeeRate = 0.0525;
        a = fx.addDistrict("12", "345", "AB", "7");
        // Only a gets a folio mask, so a's display numbers are masked and b's are the bare 18
        // digits.
        a.FOLIO_MASK = QStringLiteral(" ###-###-####");
        fx.de->update(a);
        b = fx.addDistrict("05", "123", "45", "6", "F");
    }

    // A complete folio with its fee and levy as the calculation gives them.
    DetailRow folio(const DistrictRow& d, const QString& digits, const QString& name, double net) {
        // Gives the folio address, legal and amount fields, with the fee and levy as the check
        // would compute them, so an export followed by an import leaves it unchanged.
        DetailRow f = fx.addFolio(d, digits, name, 100.5);
        f.ACT_PTAX = 200.25;
        f.FACTOR = 1.25;
        f.ADDR1 = QStringLiteral("1 MAIN ST");
        f.ADDR3 = QStringLiteral("SOMEWHERE BC");
        f.LEGAL_DESC = QStringLiteral("LOT 1 PLAN 42");
        f.NET = net;
        f.FEE = CalculateCollectionFee(net, 0.0525);
        f.LEVY = f.NET + f.FEE;
        fx.de->update(f);
        return f;
    }

    void writeExchange(const QByteArray& bytes) { fx.writeFile(QStringLiteral("Exchange.txt"), bytes); }

    DbFixture fx;
    DistrictRow a, b;
    // The view is shared by all steps of one test, so its messages build up unless they are
    // cleared.
    RecordingView view;
};

// ---- reading one line -------------------------------------------------------

TEST(ExchangeLineTest, FieldsAreConvertedByPosition) {
    ExchangeRow x;
    x.RegionalDistrictCode = "12";
    x.JurisdictionCode = "345";
    x.JurisdictionCatalogueCode = "AB";
    x.JurisdictionItem = "7";
    // The folio number is read back zero-padded to 18 digits.
    x.FolioNumber = " 12345";
    x.FolioStatusCode = "1";
    x.FolioSourceCode = "S";
    // The masked folio field is discarded on reading and becomes empty.
    x.FolioNumberDispledWithFolioMask = "SHOULD BE IGNORED";
    x.InactiveFolio = "INACTIVE";
    x.ProrateFactor = 1.5;
    x.ActualBaseAmount = -5;
    x.ClientName = "SMITH, JOHN \"JR\"";
    x.NetTaxAmount = 1234.5;
    x.TaxCalculationOverridden = "Y";
    // Characters past the fixed width are ignored.
    const QString line = fromAnsi(lineOf(x)) + QStringLiteral("TRAILING JUNK");
    const std::optional<ExchangeRow> r = exchangeRowFromLine(line);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->RegionalDistrictCode, "12");
    EXPECT_EQ(r->JurisdictionItem, "7");
    EXPECT_EQ(r->FolioNumber, "000000000000012345");
    EXPECT_EQ(r->FolioNumberDispledWithFolioMask, "");
    EXPECT_EQ(r->InactiveFolio, "INACTIVE");
    EXPECT_EQ(r->ProrateFactor, 1.5);
    EXPECT_EQ(r->ActualBaseAmount, -5);
    EXPECT_EQ(r->TaxableBaseAmount, 0);
    // The client name keeps its padding to the 70-character field width.
    EXPECT_EQ(r->ClientName, QStringLiteral("SMITH, JOHN \"JR\"").leftJustified(70, u' '));
    EXPECT_EQ(r->NetTaxAmount, 1234.5);
    EXPECT_EQ(r->TaxCalculationOverridden, "Y");

    // Quotes and commas between the fields are never looked at.
    QString mangled = line;
    // Positions are 1-based. 1, 4, 5 and 6 are the quote, quote, comma and quote around the first
    // field; 441 and 443 surround the one-character flag at 442.
    for (int p : {1, 4, 5, 6, 441, 443}) mangled[p - 1] = u'x';
    const std::optional<ExchangeRow> same = exchangeRowFromLine(mangled);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->FolioNumber, r->FolioNumber);
    EXPECT_EQ(same->TaxCalculationOverridden, "Y");
}

TEST(ExchangeLineTest, ShortAndBlankLines) {
    // The line stops inside the jurisdiction code's quotes. Fields it does not reach come back as
    // blanks of their width, and numbers come back as zero.
    const std::optional<ExchangeRow> r = exchangeRowFromLine(QStringLiteral("\"12\",\"345"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->RegionalDistrictCode, "12");
    EXPECT_EQ(r->JurisdictionCode, "345");
    EXPECT_EQ(r->JurisdictionCatalogueCode, "  ");
    EXPECT_EQ(r->FolioNumber, ""); // a blank folio number stays blank
    EXPECT_EQ(r->NetTaxAmount, 0);
    EXPECT_EQ(r->ClientName, QString(70, u' '));
}

TEST(ExchangeLineTest, NumberFields) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"        ", 0.0},   {"    1.50", 1.5}, {"   -5.00", -5.0}, {"  12,345", std::nullopt},
        {"     1.5", 1.5},   {"      .5", 0.5}, {"      7.", 7.0},  {"   +3.25", 3.25},
        {"   1 2.0", std::nullopt}, {"    abc ", std::nullopt}, {"  1.2.3 ", std::nullopt},
        {"    1e5 ", std::nullopt}, {"    -   ", std::nullopt}, {"\t1.00   ", std::nullopt},
    };
    // An 8-character field may be blank (read as 0) or hold a sign and a decimal point at either
    // end. Thousands separators, inner blanks, exponents, tabs, a lone sign or other letters give
    // no value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readExchangeNumber(QString::fromLatin1(c.text)), c.value);
    }
    // More digits than a double can hold is no number either.
    EXPECT_EQ(readExchangeNumber(QString(400, u'9')), std::nullopt);
    // 308 nines round to exactly 1e308, which is still within the double range.
    EXPECT_EQ(readExchangeNumber(QString(308, u'9')), 1e308);
    // The loader names the field that is not a number.
    ExchangeRow x;
    QString line = fromAnsi(lineOf(x));
    // Offset 390, length 14, is the Net Tax Amount field, positions 391 to 404.
    line.replace(390, 14, QStringLiteral("        12,345"));
    int bad = -1;
    EXPECT_FALSE(exchangeRowFromLine(line, &bad));
    // The field index is 0-based. Net Tax Amount is the twentieth field of the layout, so its
    // index is 19.
    EXPECT_EQ(bad, 19);
}

// ---- loading Exchange.txt ---------------------------------------------------

TEST_F(ImportTest, LoadsEveryLineWhateverItsLineEnd) {
    ExchangeRow x = rowOf(folio(a, "4711", "SMITH", 10));
    ExchangeRow y = rowOf(folio(b, "99", "JONES", 20));
    // Item "9" matches no tax item.
    ExchangeRow unknown = x;
    unknown.JurisdictionItem = "9";
    // A line feed alone inside the client name of the second line, where a blank stood.
    QByteArray strayLf = lineOf(y);
    // Offset 117 is the start of the client name (position 118). Offset +5 is the first blank
    // after "JONES".
    strayLf[117 + 5] = '\n';
    QByteArray strayCr = lineOf(y);
    strayCr[117 + 5] = '\r';
    // A line end of a kind the file does not use stays part of the name instead of splitting the
    // line: a stray LF in a CR LF or CR file, and a stray CR in an LF file.
    const struct {
        const char* what;
        QByteArray end;
        QByteArray second;
        const char* name; // the second line's client name as loaded
    } cases[] = {
        {"CR LF", "\r\n", strayLf, "JONES\n"},
        {"CR", "\r", strayLf, "JONES\n"},
        {"LF", "\n", strayCr, "JONES\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An empty line and a line of blanks, which are no rows, and no line end
        // after the last line.
        writeExchange(lineOf(x) + c.end + c.second + c.end + c.end + lineOf(x) + c.end + "   " +
                      c.end + lineOf(y) + c.end + lineOf(unknown));
        view.messages.clear();
        const ExchangeLoadResult r = LoadExchangeText(fx.ctx, view);
        ASSERT_TRUE(r.ok()) << r.message.toStdString();
        // The file holds x, the second line, an empty line, x, a line of blanks, y and the unknown
        // row. The empty and blank lines are skipped, which leaves 5 rows.
        EXPECT_EQ(r.lines, 5);
        EXPECT_TRUE(r.unmatchedTaxItem);
        EXPECT_EQ(r.message, importmsg::kLoaded);
        EXPECT_TRUE(view.messages.contains(importmsg::kLoading + QStringLiteral(" (5)")));

        const QList<ExchangeRow> rows = fx.de->select<ExchangeRow>(QStringLiteral("ORDER BY id"));
        ASSERT_EQ(rows.size(), 5);
        // Loading fills the display folio: a's mask turns 4711 into "000-000-4711", and b, without
        // a mask, shows all 18 digits.
        EXPECT_EQ(rows[0].FolioNumberDispledWithFolioMask, "000-000-4711");
        EXPECT_EQ(rows[1].FolioNumberDispledWithFolioMask, "000000000000000099");
        EXPECT_EQ(rows[1].ClientName.left(6), QString::fromLatin1(c.name));
        // The stray character takes the place of a blank, so the name stays 70 characters long.
        EXPECT_EQ(rows[1].ClientName.size(), 70);
        EXPECT_EQ(rows[1].NetTaxAmount, 20); // the fields after the name kept their places
        EXPECT_EQ(rows[2].FolioNumber, x.FolioNumber);
        EXPECT_EQ(rows[3].FolioNumber, y.FolioNumber);
        // A row whose tax item is unknown gets an empty display folio.
        EXPECT_EQ(rows[4].FolioNumberDispledWithFolioMask, "");
        // The last line names no tax item: the first one becomes current.
        EXPECT_EQ(fx.state.currentDistrictId, fx.de->districts().front().id);
    }

    // A second loading replaces the table; its last line's tax item is current.
    writeExchange(lineOf(y));
    ASSERT_TRUE(LoadExchangeText(fx.ctx, view).ok());
    EXPECT_EQ(fx.de->select<ExchangeRow>().size(), 1);
    EXPECT_EQ(fx.state.currentDistrictId, b.id);
}

TEST_F(ImportTest, LoadFailuresLeaveTheTableAsItWas) {
    ExchangeRow x = rowOf(folio(a, "4711", "SMITH", 10));
    writeExchange(lineOf(x) + "\r\n");
    ASSERT_TRUE(LoadExchangeText(fx.ctx, view).ok());
    // The current tax item from the good loading, which every failure below must leave alone.
    const qint64 before = fx.state.currentDistrictId;

    // Missing and empty files, and files that stand for an empty one: their lines,
    // if any, are no rows.
    QFile::remove(fx.file("Exchange.txt"));
    ExchangeLoadResult r = LoadExchangeText(fx.ctx, view);
    EXPECT_EQ(r.status, ExchangeLoadResult::Status::NoFile);
    EXPECT_EQ(r.message, importmsg::kNoFile);
    // Each variant holds only marker bytes, line ends or blanks, in various combinations. Each
    // counts as no file and leaves both the table and the current tax item untouched.
    for (const QByteArray& empty : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\x1A"),
                                    QByteArray("\r\n\r\n"), QByteArray("\xEF\xBB\xBF\x1A\r\n\n\r"),
                                    QByteArray(" "), QByteArray("\xEF\xBB\xBF  \r\n \n\r\x1A")}) {
        SCOPED_TRACE(empty.toHex().toStdString());
        writeExchange(empty);
        EXPECT_FALSE(ExchangeTextFound(fx.file("Exchange.txt")));
        r = LoadExchangeText(fx.ctx, view);
        EXPECT_EQ(r.status, ExchangeLoadResult::Status::NoFile);
        EXPECT_EQ(r.message, importmsg::kNoFile);
        EXPECT_EQ(fx.de->select<ExchangeRow>().size(), 1);
        EXPECT_EQ(fx.state.currentDistrictId, before);
    }

    // A number field that is not a number, on the third line.
    QByteArray bad = lineOf(x);
    bad.replace(390, 14, "        12,345");
    writeExchange(lineOf(x) + "\r\n" + lineOf(x) + "\r\n" + bad + "\r\n" + lineOf(x) + "\r\n");
    r = LoadExchangeText(fx.ctx, view);
    EXPECT_EQ(r.status, ExchangeLoadResult::Status::Refused);
    EXPECT_EQ(r.failedLine, 3);
    // The message gives the 1-based line, the field label and the text as written.
    EXPECT_EQ(r.message, "Line 3 of Exchange.txt: the Net Tax Amount (12,345) is not a number. "
                         "Nothing was loaded.");
    // The table still holds the single row from the earlier loading, because a refused file loads
    // nothing.
    EXPECT_EQ(fx.de->select<ExchangeRow>().size(), 1);

    // A database failure on the second line undoes the emptying and the first line.
    fx.de->exec("CREATE TRIGGER fail BEFORE INSERT ON Exchange WHEN NEW.ClientName LIKE 'BOOM%' "
                "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    ExchangeRow boom = x;
    boom.ClientName = "BOOM";
    boom.JurisdictionItem = "X";
    writeExchange(lineOf(x) + "\r\n" + lineOf(boom) + "\r\n" + lineOf(x) + "\r\n");
    fx.state.currentDistrictId = before;
    r = LoadExchangeText(fx.ctx, view);
    EXPECT_EQ(r.status, ExchangeLoadResult::Status::Failed);
    EXPECT_EQ(r.failedLine, 2);
    EXPECT_TRUE(r.message.startsWith("Loading Exchange.txt FAILED at line 2: ")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("injected"));
    EXPECT_NE(r.message, importmsg::kLoaded);
    const QList<ExchangeRow> rows = fx.de->select<ExchangeRow>();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].FolioNumber, "000000000000004711");
    // The current tax item is kept when loading fails.
    EXPECT_EQ(fx.state.currentDistrictId, before);

    // The failing line is named as a text editor counts it: an empty line and a
    // line feed in a name come before it, which are no rows of their own.
    QByteArray fed = lineOf(x);
    fed[117 + 5] = '\n';
    writeExchange(lineOf(x) + "\r\n\r\n" + fed + "\r\n" + lineOf(boom) + "\r\n");
    r = LoadExchangeText(fx.ctx, view);
    EXPECT_EQ(r.status, ExchangeLoadResult::Status::Failed);
    EXPECT_EQ(r.failedLine, 5);
    EXPECT_TRUE(r.message.startsWith("Loading Exchange.txt FAILED at line 5: ")) << r.message.toStdString();
    EXPECT_EQ(fx.de->select<ExchangeRow>().size(), 1);

    // A commit refused once every row is stored is no line's fault: none is named.
    writeExchange(lineOf(x) + "\r\n" + lineOf(x) + "\r\n");
    {
        // The refusal lasts only while this object is in scope.
        RefusedCommits refused(*fx.de);
        r = LoadExchangeText(fx.ctx, view);
    }
    EXPECT_EQ(r.status, ExchangeLoadResult::Status::Failed);
    // When the commit itself fails, failedLine stays at 0.
    EXPECT_EQ(r.failedLine, 0);
    EXPECT_TRUE(r.message.startsWith("Loading Exchange.txt FAILED: ")) << r.message.toStdString();
    EXPECT_EQ(fx.de->select<ExchangeRow>().size(), 1);
}

// ---- the check --------------------------------------------------------------

TEST_F(ImportTest, PositionToDistrict) {
    DistrictPosition pos(fx.ctx);
    const qint64 first = fx.de->districts().front().id;
    // A match makes that tax item current and returns true.
    EXPECT_TRUE(pos.PositionToDistrict("05", "123", "45", "6"));
    EXPECT_EQ(fx.state.currentDistrictId, b.id);
    EXPECT_TRUE(pos.PositionToDistrict("05", "123", "45", "6")); // the current one: no move
    // Without a match, the first tax item becomes current and the call returns false.
    EXPECT_FALSE(pos.PositionToDistrict("05", "123", "45", "9"));
    EXPECT_EQ(fx.state.currentDistrictId, first);
    // Codes are compared exactly as given; the padding of "5" to "05" happens in the check, not
    // here.
    EXPECT_FALSE(pos.PositionToDistrict("5", "123", "45", "6")); // exact codes only
    fx.de->deleteAll("District");
    DistrictPosition none(fx.ctx);
    // With no tax items there is nothing to fall back to, so the current id is 0 and current() is
    // null.
    EXPECT_FALSE(none.PositionToDistrict("05", "123", "45", "6"));
    EXPECT_EQ(fx.state.currentDistrictId, 0);
    EXPECT_EQ(none.current(), nullptr);
}

TEST_F(ImportTest, EachCheckGivesItsMessage) {
    const ExchangeRow good = rowOf(folio(a, "4711", "SMITH", 10));
    // Most messages end with this suffix. The missing tax item message has its own ending, which
    // lists the four codes.
    const QString end = QStringLiteral(" Imported Cancelled!.");
    struct Case {
        const char* what;
        std::function<void(ExchangeRow&)> change;
        QString message;
    };
    const QList<Case> cases = {
        {"3-char region", [](ExchangeRow& r) { r.RegionalDistrictCode = "123"; },
         "ERROR! Missing Regional District Code found." + end},
        {"blank region", [](ExchangeRow& r) { r.RegionalDistrictCode = "  "; },
         "ERROR! Missing Regional District Code found." + end},
        {"null region", [](ExchangeRow& r) { r.RegionalDistrictCode = QString(); },
         "ERROR! Missing Regional District Code found." + end},
        {"jurisdiction", [](ExchangeRow& r) { r.JurisdictionCode = "34 "; },
         "ERROR! Invalid Jurisdiction Code found." + end},
        {"catalogue", [](ExchangeRow& r) { r.JurisdictionCatalogueCode = "A"; },
         "ERROR! Invalid Jurisdiction Catalogue Code found." + end},
        {"item", [](ExchangeRow& r) { r.JurisdictionItem = "77"; },
         "ERROR! Invalid Jurisdiction Item found." + end},
        {"no tax item",
         [](ExchangeRow& r) {
             // These are b's codes except the item, so no tax item matches.
             r.RegionalDistrictCode = "05";
             r.JurisdictionCode = "123";
             r.JurisdictionCatalogueCode = "45";
             r.JurisdictionItem = "9";
         },
         "ERROR! Missing requisition group. Please load this years Lumo.csv file first! "
         "( 05 123 45 9 )"},
        {"blank folio", [](ExchangeRow& r) { r.FolioNumber = "   "; },
         "ERROR! Missing Folio Number found." + end},
        {"folio character", [](ExchangeRow& r) { r.FolioNumber = " 12-34 "; },
         "ERROR! Invalid character found (-) in the Folio Number (12-34)." + end},
        {"19 significant digits", [](ExchangeRow& r) { r.FolioNumber = "1234567890123456789"; },
         "ERROR! The Folio Number (1234567890123456789) has more than 18 digits." + end},
        {"status", [](ExchangeRow& r) { r.FolioStatusCode = "2"; },
         "ERROR! Invalid Folio Status Code found (2) Must be a 1 or 3 (1-regular folio, 3-Grant "
         "Folio)." + end},
        {"source", [](ExchangeRow& r) { r.FolioSourceCode = "X"; },
         "ERROR! Invalid Folio Source Code found (X) Must be A,D,E, or S." + end},
        {"blank source", [](ExchangeRow& r) { r.FolioSourceCode = " "; },
         "ERROR! Invalid Folio Source Code found ( ) Must be A,D,E, or S." + end},
        {"two source letters", [](ExchangeRow& r) { r.FolioSourceCode = "DE"; },
         "ERROR! Invalid Folio Source Code found (DE) Must be A,D,E, or S." + end},
        {"empty source", [](ExchangeRow& r) { r.FolioSourceCode = ""; },
         "ERROR! Invalid Folio Source Code found () Must be A,D,E, or S." + end},
        {"blank name", [](ExchangeRow& r) { r.ClientName = QString(70, u' '); },
         "ERROR! Missing Client Name." + end},
        {"long name", [](ExchangeRow& r) { r.ClientName = QString(71, u'N'); },
         "ERROR! The Client Name is longer than 70 characters." + end},
        {"long address", [](ExchangeRow& r) { r.ClientAddressLine4 = " " + QString(31, u'a'); },
         "ERROR! The Client Address Line 4 is longer than 30 characters." + end},
        {"long legal", [](ExchangeRow& r) { r.LegalDescription = QString(33, u'L'); },
         "ERROR! The Legal Description is longer than 32 characters." + end},
        {"negative net", [](ExchangeRow& r) { r.NetTaxAmount = -0.01; },
         "ERROR! Invalid Net Tax amount! (Must not be negative)." + end},
        // Only a table filled by another tool can hold these.
        {"infinite factor", [](ExchangeRow& r) { r.ProrateFactor = qInf(); },
         "ERROR! The Prorate Factor is not a number." + end},
        {"infinite actual", [](ExchangeRow& r) { r.ActualBaseAmount = -qInf(); },
         "ERROR! The Actual Base Amount is not a number." + end},
        {"infinite taxable", [](ExchangeRow& r) { r.TaxableBaseAmount = qInf(); },
         "ERROR! The Taxable Base Amount is not a number." + end},
        {"infinite net", [](ExchangeRow& r) { r.NetTaxAmount = qInf(); },
         "ERROR! The Net Tax Amount is not a number." + end},
        // Numbers whose 15 written digits would read back beyond the limit of a double.
        {"factor at the limit", [](ExchangeRow& r) { r.ProrateFactor = kLargest; },
         "ERROR! The Prorate Factor on line 1 (1.79769313486232E+308) is too large for the "
         "data file." + end},
        {"actual at the limit", [](ExchangeRow& r) { r.ActualBaseAmount = -kLargest; },
         "ERROR! The Actual Base Amount on line 1 (-1.79769313486232E+308) is too large for "
         "the data file." + end},
        {"taxable at the limit", [](ExchangeRow& r) { r.TaxableBaseAmount = kLargest; },
         "ERROR! The Taxable Base Amount on line 1 (1.79769313486232E+308) is too large for "
         "the data file." + end},
        {"net at the limit", [](ExchangeRow& r) { r.NetTaxAmount = kLargest; },
         "ERROR! The Net Tax Amount on line 1 (1.79769313486232E+308) is too large for the "
         "data file." + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExchangeRow r = good;
        c.change(r);
        DistrictPosition pos(fx.ctx);
        // An empty text means the row passed. The line number 1 is the one the "too large"
        // messages quote.
        EXPECT_EQ(CheckExchangeRow(r, pos, 0.0525, 1), c.message);
    }
}

TEST_F(ImportTest, CheckCorrectsTheRow) {
    ExchangeRow r = rowOf(folio(a, "1", "x", 0));
    r.RegionalDistrictCode = "12";
    // Blanks around the folio number are dropped before it is padded to 18 digits.
    r.FolioNumber = "  4711 ";
    r.FolioNumberDispledWithFolioMask = "stale";
    r.InactiveFolio = "INACTIVE";
    r.ProrateFactor = -1;
    r.ActualBaseAmount = -2;
    r.TaxableBaseAmount = -3;
    r.ClientName = "  smith, joé  ";
    // A null address must come back empty but not null.
    r.ClientAddressLine2 = QString(); // no value at all
    r.LegalDescription = " lot µ ";
    r.NetTaxAmount = 1000;
    r.CollectionFee = 999;
    r.LevyAmount = 999;
    r.TaxCalculationOverridden = "Y";
    DistrictPosition pos(fx.ctx);
    ASSERT_EQ(CheckExchangeRow(r, pos, 0.0525, 1), "");
    EXPECT_EQ(r.FolioNumber, "000000000000004711");
    EXPECT_EQ(r.FolioNumberDispledWithFolioMask, "000-000-4711");
    EXPECT_EQ(r.InactiveFolio, "INACTIVE");
    EXPECT_EQ(r.ProrateFactor, 0);
    EXPECT_EQ(r.ActualBaseAmount, 0);
    EXPECT_EQ(r.TaxableBaseAmount, 0);
    EXPECT_EQ(r.ClientName, "SMITH, JOÉ");
    EXPECT_EQ(r.ClientAddressLine2, "");
    EXPECT_FALSE(r.ClientAddressLine2.isNull());
    EXPECT_EQ(r.LegalDescription, "LOT µ"); // its capital has no single-byte form
    // The fee is recomputed from the net: 1000 × 0.0525 = 52.5, and the levy is 1000 + 52.5 =
    // 1052.5. The 999 values given are overwritten.
    EXPECT_EQ(r.CollectionFee, 52.5);
    EXPECT_EQ(r.LevyAmount, 1052.5);
    EXPECT_EQ(r.TaxCalculationOverridden, "Y");

    // One-character region code, leading zeros beyond 18 digits, flags that mean nothing.
    r.RegionalDistrictCode = "5";
    r.JurisdictionCode = "123";
    r.JurisdictionCatalogueCode = "45";
    r.JurisdictionItem = "6";
    // Twenty digits with two leading zeros: dropping the zeros leaves 18, which is allowed.
    r.FolioNumber = "00123456789012345678";
    r.InactiveFolio = "ACTIVE";
    r.TaxCalculationOverridden = "N";
    r.NetTaxAmount = 0;
    // "5" is padded to "05", which matches b, so b becomes current.
    ASSERT_EQ(CheckExchangeRow(r, pos, 0.0525, 1), "");
    EXPECT_EQ(r.RegionalDistrictCode, "05");
    EXPECT_EQ(r.FolioNumber, "123456789012345678");
    // b has no mask, so the display folio is the padded number itself.
    EXPECT_EQ(r.FolioNumberDispledWithFolioMask, "123456789012345678");
    // Flags that are not one of the exact accepted values become a single blank.
    EXPECT_EQ(r.InactiveFolio, " ");
    EXPECT_EQ(r.TaxCalculationOverridden, " ");
    EXPECT_EQ(r.LevyAmount, 0);
    // The tax item of the last row checked is left current.
    EXPECT_EQ(fx.state.currentDistrictId, b.id);
}

TEST_F(ImportTest, FlagsAreComparedExactly) {
    const ExchangeRow good = rowOf(folio(a, "4711", "SMITH", 10));
    // Only exactly "INACTIVE" and "Y" are kept. Other case, surrounding blanks, other words and
    // null all become " ".
    const struct {
        QString inactive, inactiveAfter, overridden, overriddenAfter;
    } cases[] = {
        {"INACTIVE", "INACTIVE", "Y", "Y"},
        {"inactive", " ", "y", " "},
        {"Inactive", " ", " ", " "},
        {" INACTIVE", " ", " Y", " "},
        {"INACTIVE ", " ", "Y ", " "},
        {"ACTIVE", " ", "N", " "},
        {QString(), " ", QString(), " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inactive.toStdString() + "/" + c.overridden.toStdString());
        ExchangeRow r = good;
        r.InactiveFolio = c.inactive;
        r.TaxCalculationOverridden = c.overridden;
        DistrictPosition pos(fx.ctx);
        ASSERT_EQ(CheckExchangeRow(r, pos, 0.0525, 1), "");
        EXPECT_EQ(r.InactiveFolio, c.inactiveAfter);
        EXPECT_EQ(r.TaxCalculationOverridden, c.overriddenAfter);
    }
}

TEST_F(ImportTest, CheckPassStopsAtTheFirstFault) {
    RecordingView empty;
    DistrictPosition pos(fx.ctx);
    // An empty table fails before any progress is shown.
    ExchangeCheckResult r = IsImportDataOK(fx.ctx, empty, pos);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, importmsg::kEmptyTable);
    EXPECT_TRUE(empty.widths.isEmpty());

    ExchangeRow x = rowOf(folio(a, "1", "SMITH", 10));
    x.ClientName = "smith";
    ExchangeRow bad = x;
    bad.FolioStatusCode = "2";
    bad.ClientName = "jones";
    // Four rows, of which the third is faulty.
    for (ExchangeRow row : {x, x, bad, x}) fx.de->insert(row);
    r = IsImportDataOK(fx.ctx, view, pos);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith("ERROR! Invalid Folio Status Code found (2)"));
    EXPECT_EQ(view.last(), r.message);
    // The progress bar is hidden again after a failure.
    EXPECT_FALSE(view.progressVisible);
    const QList<ExchangeRow> rows = fx.de->select<ExchangeRow>("ORDER BY id");
    EXPECT_EQ(r.failedRowId, rows[2].id);
    // Rows checked before the fault were corrected and written back; the failing row and the rows
    // after it were not touched.
    EXPECT_EQ(rows[0].ClientName, "SMITH"); // corrected and saved
    EXPECT_EQ(rows[1].ClientName, "SMITH");
    EXPECT_EQ(rows[2].ClientName, "jones"); // the failing row and those after it stay
    EXPECT_EQ(rows[3].ClientName, "smith");

    fx.de->remove<ExchangeRow>(rows[2].id);
    RecordingView three;
    r = IsImportDataOK(fx.ctx, three, pos);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(three.last(), importmsg::kPassed);
    // The progress widths grow by a third of 8747 twips per row: 0, 2915, 5831 and 8747, each
    // truncated.
    EXPECT_EQ(three.widths, (QList<int>{0, 2915, 5831, 8747}));
}

// ---- the import -------------------------------------------------------------

TEST_F(ImportTest, ExportThenReplaceLeavesEveryFolioAsItWas) {
    folio(a, "4711", "SMITH, JOHN", 10.01);
    // A grant folio, an inactive and overridden folio with full-width name and address fields and
    // quotes, and an 18-digit number, so the round trip covers every kind of field.
    DetailRow grant = folio(a, "12", "CROWN", 0);
    grant.FOLIO_STAT_CD = "3";
    grant.GRANT = "GRANT";
    grant.EXEMPT_IND = "Y";
    grant.FOLIO_SOURCE_CD = "A";
    fx.de->update(grant);
    DetailRow inactive = folio(b, "4711", "O'BRIEN \"TIM\"", 55.55);
    inactive.INACTIVE = "INACTIVE";
    inactive.OVERRIDE = "Y";
    inactive.ADDR5 = QString(30, u'Z');
    inactive.CLNT1_NM = QString(70, u'Q');
    fx.de->update(inactive);
    folio(b, "123456789012345678", "JONES", 1234567.89);
    const QStringList before = folioDump(*fx.de);

    struct ExportView : ExchangeExportView {
        QString text;
        void setExporting(bool) override {}
        void setMessage(const QString& t) override { text = t; }
        QString message() const override { return text; }
        void yieldEvents() override {}
    } exportView;
    ASSERT_TRUE(ExchangeExport(fx.ctx, exportView).run().ok);
    // Emptying the table makes sure the loading refills it from the file alone.
    fx.de->deleteAll("Exchange"); // the loading must refill it from the file alone
    ASSERT_TRUE(LoadExchangeText(fx.ctx, view).ok());
    // Importing unchanged data must not set the recalculation flag.
    fx.state.setRecalcNeeded(false);
    const ImportResult r = ImportExchangeRows(fx.ctx, view, ImportOption::Replace);
    ASSERT_EQ(r.status, ImportResult::Status::Completed) << r.message.toStdString();
    EXPECT_EQ(r.imported, 4);
    // The dump matches to 17 digits, so the file round trip loses nothing for these values.
    EXPECT_EQ(folioDump(*fx.de), before);
    EXPECT_FALSE(fx.state.RecalcNeeded());
    EXPECT_EQ(view.last(), importmsg::kCompleted);
    EXPECT_FALSE(view.progressVisible);
}

TEST_F(ImportTest, ReplaceDeletesFoliosOfEveryTaxItem) {
    folio(a, "1", "A ONE", 1);
    folio(b, "2", "B TWO", 2);
    ExchangeRow x = rowOf(folio(a, "3", "A THREE", 3));
    // The row goes straight into the Exchange table, without a file or a loading.
    fx.de->insert(x);
    ASSERT_EQ(ImportExchangeRows(fx.ctx, view, ImportOption::Replace).status,
              ImportResult::Status::Completed);
    // Replace empties Detail for every tax item, including b, which the file never names.
    const QList<DetailRow> left = fx.de->select<DetailRow>();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].FOLIO_NUM, "000000000000000003");
    EXPECT_TRUE(view.messages.contains(importmsg::kRemovingDetail));
}

TEST_F(ImportTest, AppendChangesAndAddsExactlyTheRowsOfTheFile) {
    const DetailRow keep = folio(a, "1", "KEEP", 1);
    DetailRow changed = folio(a, "2", "OLD NAME", 2);
    changed.FOLIO_STAT_CD = "3";
    changed.GRANT = "GRANT";
    changed.EXEMPT_IND = "Y";
    fx.de->update(changed);
    folio(b, "9", "OTHER ITEM", 9);
    const QStringList before = folioDump(*fx.de);

    ExchangeRow update = rowOf(changed);
    update.ClientName = "new name";
    // Changing the status from grant to regular clears GRANT and EXEMPT_IND.
    update.FolioStatusCode = "1";
    update.FolioSourceCode = "E";
    update.NetTaxAmount = 77;
    // A new number that copies the grant status gets the GRANT marker.
    ExchangeRow added = rowOf(changed);
    added.FolioNumber = "555";
    added.ClientName = "ADDED";
    ExchangeRow sameNumberOtherItem = rowOf(changed);
    sameNumberOtherItem.RegionalDistrictCode = "5"; // the other tax item, corrected to "05"
    sameNumberOtherItem.JurisdictionCode = "123";
    sameNumberOtherItem.JurisdictionCatalogueCode = "45";
    sameNumberOtherItem.JurisdictionItem = "6";
    sameNumberOtherItem.ClientName = "NEW IN B";
    // Two rows with the same key give one folio, and the later row's values win.
    ExchangeRow twiceFirst = added;
    twiceFirst.FolioNumber = "777";
    twiceFirst.ClientName = "FIRST";
    ExchangeRow twiceLater = twiceFirst;
    twiceLater.ClientName = "LATER";
    writeExchange(fileOf({update, added, sameNumberOtherItem, twiceFirst, twiceLater}));
    ASSERT_TRUE(LoadExchangeText(fx.ctx, view).ok());
    const ImportResult r = ImportExchangeRows(fx.ctx, view, ImportOption::Append);
    ASSERT_EQ(r.status, ImportResult::Status::Completed) << r.message.toStdString();
    // During the import the bar counts down in fifths of 8747 twips over the five rows: 6997,
    // 5248, 3498, 1749 and 0.
    EXPECT_EQ(view.widths.mid(view.widths.size() - 5), (QList<int>{6997, 5248, 3498, 1749, 0}));
    // Append deletes nothing.
    EXPECT_FALSE(view.messages.contains(importmsg::kRemovingDetail));

    const QStringList after = folioDump(*fx.de);
    // Three new folios are added: 555 in a, 2 in b and 777 in a (the pair counts once).
    ASSERT_EQ(after.size(), before.size() + 3);
    // Every folio the file does not change must come out identical.
    for (const QString& line : before)
        if (!line.contains("OLD NAME")) {
            EXPECT_TRUE(after.contains(line)) << line.toStdString();
        }

    // The updated folio keeps its row id.
    const std::optional<DetailRow> u = fx.de->byId<DetailRow>(changed.id);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->DISTRICT, a.key());
    EXPECT_EQ(u->FOLIO_NUM, "000000000000000002");
    EXPECT_EQ(u->CLNT1_NM, "NEW NAME");
    EXPECT_EQ(u->FOLIO_SOURCE_CD, "E");
    EXPECT_EQ(u->GRANT, " ");
    EXPECT_EQ(u->EXEMPT_IND, " ");
    EXPECT_EQ(u->NET, 77);
    EXPECT_EQ(u->FEE, CalculateCollectionFee(77, 0.0525));
    EXPECT_EQ(u->LEVY, 77 + u->FEE);
    EXPECT_EQ(u->FOLIO_DISP, "000-000-0002");

    // Looks up one folio by key and padded number. value(0) gives a default row when none is
    // found, so the field checks that follow fail rather than crash.
    auto one = [&](const QString& key, const QString& num) {
        const QList<DetailRow> f = fx.de->select<DetailRow>("WHERE DISTRICT = ? AND FOLIO_NUM = ?",
                                                            {key, PadFolioNumber(num)});
        EXPECT_EQ(f.size(), 1) << key.toStdString() << " " << num.toStdString();
        return f.value(0);
    };
    EXPECT_EQ(one(a.key(), "555").CLNT1_NM, "ADDED");
    EXPECT_EQ(one(a.key(), "555").GRANT, "GRANT");
    EXPECT_EQ(one(b.key(), "2").CLNT1_NM, "NEW IN B");
    EXPECT_EQ(one(b.key(), "2").FOLIO_DISP, "000000000000000002");
    EXPECT_EQ(one(a.key(), "777").CLNT1_NM, "LATER");
    EXPECT_EQ(one(a.key(), "1").CLNT1_NM, keep.CLNT1_NM);
    // The tax item of the last row is the current one afterwards.
    EXPECT_EQ(fx.state.currentDistrictId, a.id);
}

TEST_F(ImportTest, EveryBrokenFileLeavesDetailUnchanged) {
    folio(a, "1", "ONE", 1);
    folio(b, "2", "TWO", 2);
    const ExchangeRow good = rowOf(folio(a, "3", "THREE", 3));
    const QStringList withGood = folioDump(*fx.de);
    const QString end = QStringLiteral(" Imported Cancelled!.");
    struct Case {
        const char* what;
        std::function<void(ExchangeRow&)> change;
        QString message;
    };
    // Each broken row sits between two good ones, and the test runs with both options. The check
    // refuses the file before anything is written, so Detail keeps the good folio untouched.
    const QList<Case> cases = {
        {"region", [](ExchangeRow& r) { r.RegionalDistrictCode = ""; },
         "ERROR! Missing Regional District Code found." + end},
        {"jurisdiction", [](ExchangeRow& r) { r.JurisdictionCode = "1"; },
         "ERROR! Invalid Jurisdiction Code found." + end},
        {"catalogue", [](ExchangeRow& r) { r.JurisdictionCatalogueCode = ""; },
         "ERROR! Invalid Jurisdiction Catalogue Code found." + end},
        {"item", [](ExchangeRow& r) { r.JurisdictionItem = ""; },
         "ERROR! Invalid Jurisdiction Item found." + end},
        {"tax item", [](ExchangeRow& r) { r.JurisdictionItem = "8"; },
         "ERROR! Missing requisition group. Please load this years Lumo.csv file first! "
         "( 12 345 AB 8 )"},
        {"folio", [](ExchangeRow& r) { r.FolioNumber = ""; },
         "ERROR! Missing Folio Number found." + end},
        {"folio char", [](ExchangeRow& r) { r.FolioNumber = "12A"; },
         "ERROR! Invalid character found (A) in the Folio Number (00000000000000012A)." + end},
        {"status", [](ExchangeRow& r) { r.FolioStatusCode = ""; },
         "ERROR! Invalid Folio Status Code found ( ) Must be a 1 or 3 (1-regular folio, 3-Grant "
         "Folio)." + end},
        {"source", [](ExchangeRow& r) { r.FolioSourceCode = "a"; },
         "ERROR! Invalid Folio Source Code found (a) Must be A,D,E, or S." + end},
        {"name", [](ExchangeRow& r) { r.ClientName = ""; }, "ERROR! Missing Client Name." + end},
        {"net", [](ExchangeRow& r) { r.NetTaxAmount = -1; },
         "ERROR! Invalid Net Tax amount! (Must not be negative)." + end},
    };
    for (const Case& c : cases) {
        for (ImportOption option : {ImportOption::Replace, ImportOption::Append}) {
            SCOPED_TRACE(c.what);
            ExchangeRow broken = good;
            c.change(broken);
            writeExchange(fileOf({good, broken, good}));
            // Loading accepts each broken line; only the import check refuses it.
            ASSERT_TRUE(LoadExchangeText(fx.ctx, view).ok());
            const ImportResult r = ImportExchangeRows(fx.ctx, view, option);
            EXPECT_EQ(r.status, ImportResult::Status::CheckFailed);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(folioDump(*fx.de), withGood);
        }
    }

    // Values too wide for the file's fields can only come from a table filled by hand.
    const QList<Case> byHand = {
        {"long name", [](ExchangeRow& r) { r.ClientName = QString(80, u'N'); },
         "ERROR! The Client Name is longer than 70 characters." + end},
        {"long address", [](ExchangeRow& r) { r.ClientAddressLine2 = QString(31, u'A'); },
         "ERROR! The Client Address Line 2 is longer than 30 characters." + end},
        {"long legal", [](ExchangeRow& r) { r.LegalDescription = QString(33, u'L'); },
         "ERROR! The Legal Description is longer than 32 characters." + end},
        {"19 digits", [](ExchangeRow& r) { r.FolioNumber = "9000000000000000003"; },
         "ERROR! The Folio Number (9000000000000000003) has more than 18 digits." + end},
        {"two source letters", [](ExchangeRow& r) { r.FolioSourceCode = "ES"; },
         "ERROR! Invalid Folio Source Code found (ES) Must be A,D,E, or S." + end},
        // Stored, it would make every save of the data file fail.
        {"overridden net at the limit",
         [](ExchangeRow& r) {
             r.NetTaxAmount = 1.7976931348623157e308;
             r.TaxCalculationOverridden = "Y";
         },
         "ERROR! The Net Tax Amount on line 2 (1.79769313486232E+308) is too large for the "
         "data file." + end},
    };
    for (const Case& c : byHand) {
        for (ImportOption option : {ImportOption::Replace, ImportOption::Append}) {
            SCOPED_TRACE(c.what);
            fx.de->deleteAll("Exchange");
            ExchangeRow broken = good;
            c.change(broken);
            // The rows are inserted straight into the table, which gets around the file's field
            // widths.
            for (ExchangeRow row : {good, broken, good}) fx.de->insert(row);
            const ImportResult r = ImportExchangeRows(fx.ctx, view, option);
            EXPECT_EQ(r.status, ImportResult::Status::CheckFailed);
            EXPECT_EQ(r.message, c.message);
            EXPECT_EQ(folioDump(*fx.de), withGood);
        }
    }
}

TEST_F(ImportTest, AFailureInTheMiddleOfAReplaceLeavesEveryFolioInPlace) {
    QList<ExchangeRow> rows;
    // Six folios, odd numbers in a and even numbers in b.
    for (int i = 1; i <= 6; ++i) rows << rowOf(folio(i % 2 ? a : b, QString::number(i), "N", i));
    const QStringList before = folioDump(*fx.de);
    // The fourth row fires the trigger only once Replace has already deleted Detail and inserted
    // three rows.
    rows[3].ClientName = "BOOM";
    writeExchange(fileOf(rows));
    ASSERT_TRUE(LoadExchangeText(fx.ctx, view).ok());
    fx.de->exec("CREATE TRIGGER fail BEFORE INSERT ON Detail WHEN NEW.CLNT1_NM = 'BOOM' "
                "BEGIN SELECT RAISE(ABORT, 'injected'); END");
    const QList<ExchangeRow> loaded = fx.de->select<ExchangeRow>("ORDER BY id");

    const ImportResult r = ImportExchangeRows(fx.ctx, view, ImportOption::Replace);
    EXPECT_EQ(r.status, ImportResult::Status::Failed);
    EXPECT_EQ(r.message, "Import FAILED! Nothing was imported and no folio was changed.");
    EXPECT_NE(view.last(), importmsg::kCompleted);
    // The database error reaches the user once, in a critical prompt.
    ASSERT_EQ(fx.prompt.shown.size(), 1);
    EXPECT_EQ(fx.prompt.shown[0].icon, PromptIcon::Critical);
    EXPECT_TRUE(fx.prompt.lastText().contains("injected"));
    // The Replace is undone as a whole, which restores the deleted folios.
    EXPECT_EQ(folioDump(*fx.de), before);
    // The exchange rows are as they were too.
    const QList<ExchangeRow> after = fx.de->select<ExchangeRow>("ORDER BY id");
    ASSERT_EQ(after.size(), loaded.size());
    EXPECT_EQ(after[0].ClientName, loaded[0].ClientName);
    EXPECT_EQ(after[0].FolioNumberDispledWithFolioMask, loaded[0].FolioNumberDispledWithFolioMask);
}

TEST_F(ImportTest, NoTaxItemsChecksNothing) {
    ExchangeRow x = rowOf(folio(a, "1", "x", 1));
    fx.de->insert(x);
    fx.de->deleteAll("District");
    const ImportResult r = ImportExchangeRows(fx.ctx, view, ImportOption::Replace);
    EXPECT_EQ(r.status, ImportResult::Status::NoTaxItems);
    EXPECT_EQ(r.message, importmsg::kNoTaxItems);
    // With no tax items the import stops before the check: no messages, the exchange row stays
    // uncorrected and Detail stays as it was.
    EXPECT_TRUE(view.messages.isEmpty());
    EXPECT_EQ(fx.de->select<ExchangeRow>().front().ClientName, "x");
    EXPECT_EQ(fx.de->select<DetailRow>().size(), 1);
}

} // namespace
