// Line ends, ^Z and byte-order marks in the three files the program reads: the
// requisition data file, Exchange.txt and RATE.CSV. Each reader gets the same
// lines with every kind of line end, and must read what a clean CR LF file gives
// it, or refuse the file, naming the line in doubt, with nothing changed.
#include "core/ansi.h"
#include "core/rate.h"
#include "core/system.h"
#include "exchange/exchangeimport.h"
#include "exchange/exchangelayout.h"
#include "startup/datafile.h"
#include "tests/support/fixture.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace lumo;
using namespace lumo::test;

// Readable failures for texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Lines = QList<QByteArray>;

// The lines, each followed by the line end that endOf gives for its index.
QByteArray joined(const Lines& lines, const std::function<QByteArray(qsizetype)>& endOf) {
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) out += lines[i] + endOf(i);
    return out;
}
QByteArray crLf(const Lines& l) { return joined(l, [](qsizetype) { return "\r\n"; }); }

// The same lines written in other ways, each meant to read as the CR LF file.
const struct {
    const char* what;
    std::function<QByteArray(const Lines&)> file;
} kSameLines[] = {
    {"CR LF", crLf},
    {"LF", [](const Lines& l) { return joined(l, [](qsizetype) { return "\n"; }); }},
    {"CR", [](const Lines& l) { return joined(l, [](qsizetype) { return "\r"; }); }},
    {"CR LF LF", [](const Lines& l) { return joined(l, [](qsizetype) { return "\r\n\n"; }); }},
    {"some lines ending LF alone",
     [](const Lines& l) { return joined(l, [](qsizetype i) { return i % 5 == 2 ? "\n" : "\r\n"; }); }},
    {"first half LF, then CR LF",
     [](const Lines& l) {
         return joined(l, [&](qsizetype i) { return i < l.size() / 2 ? "\n" : "\r\n"; });
     }},
    {"first half CR LF, then LF",
     [](const Lines& l) {
         return joined(l, [&](qsizetype i) { return i < l.size() / 2 ? "\r\n" : "\n"; });
     }},
    {"CR and CR LF by turns",
     [](const Lines& l) { return joined(l, [](qsizetype i) { return i % 2 ? "\r" : "\r\n"; }); }},
    {"^Z at the end", [](const Lines& l) { return crLf(l) + "\x1A"; }},
    {"byte-order mark", [](const Lines& l) { return "\xEF\xBB\xBF" + crLf(l); }},
    {"mark, LF and ^Z",
     [](const Lines& l) {
         return "\xEF\xBB\xBF" + joined(l, [](qsizetype) { return "\n"; }) + "\x1A\x1A\n";
     }},
};

// The line number a refusal names.
int namedLine(const QString& message) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("[Ll]ine (\\d+)")).match(message);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString refusedAt(int line) { return QStringLiteral("refused at line %1").arg(line); }

// One reader: its clean file's lines, and what it makes of a file in a fresh
// setting. A refusal reads "refused at line N", once the test has made sure that
// nothing was changed.
struct Reader {
    virtual ~Reader() = default;
    virtual Lines lines() const = 0;
    virtual QStringList read(const QByteArray& bytes) = 0;
};

// Every row of the tables a load fills, as text.
QStringList tableDump(DE& de) {
    const QString byId = QStringLiteral("ORDER BY id");
    return rowTexts(de.select<DistrictRow>(byId)) + rowTexts(de.select<DetailRow>(byId)) +
           rowTexts(de.select<AcreageRateRow>(byId)) + rowTexts(de.select<LumoSystemRow>(byId)) +
           rowTexts(de.select<ExchangeRow>(byId));
}

struct DataFileReader : Reader {
    Lines lines() const override {
        QFile f(dataFile(QStringLiteral("requisition.csv")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        Lines l = f.readAll().split('\n');
        l.removeLast(); // after the last line end
        for (QByteArray& line : l) line.chop(1); // its CR
        return l;
    }
    QStringList read(const QByteArray& bytes) override {
        DbFixture fx;
        // An earlier load, which a refused file must leave as it was.
        const QByteArray earlier = "LUMO DATA FOR YEAR 2024\r\nMINISTRY INFORMATION\r\n"
                                   "Collection Fee,0.06000,55\r\nDISTRICT INFORMATION\r\n"
                                   "PARCEL DETAIL INFORMATION\r\n77,,,1,,,,EARLIER,,,,,,,,,\r\n";
        EXPECT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("earlier.csv", earlier)));
        const QStringList before = tableDump(*fx.de);
        if (LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes))) {
            EXPECT_TRUE(fx.prompt.shown.isEmpty());
            return tableDump(*fx.de);
        }
        EXPECT_EQ(tableDump(*fx.de), before);
        EXPECT_EQ(fx.prompt.shown.size(), 1);
        EXPECT_EQ(fx.readFile("a.csv"), bytes);
        return {refusedAt(namedLine(fx.prompt.lastText()))};
    }
};

struct NoView : ImportView {
    void setMessage(const QString&) override {}
    void setProgressVisible(bool) override {}
    void setProgressWidth(int) override {}
    void yieldEvents() override {}
};

struct ExchangeReader : Reader {
    Lines lines() const override {
        Lines l;
        for (int i = 0; i < 18; ++i) {
            ExchangeRow x;
            x.RegionalDistrictCode = QStringLiteral("12");
            x.JurisdictionCode = QStringLiteral("345");
            x.JurisdictionCatalogueCode = QStringLiteral("AB");
            x.JurisdictionItem = i % 3 ? QStringLiteral("7") : QStringLiteral("8");
            x.FolioNumber = PadFolioNumber(QString::number(1000 + i));
            x.FolioStatusCode = QStringLiteral("1");
            x.FolioSourceCode = QStringLiteral("S");
            x.InactiveFolio = i % 4 ? QStringLiteral(" ") : QStringLiteral("INACTIVE");
            x.ProrateFactor = 1;
            x.TaxableBaseAmount = 10 + i;
            x.ClientName = QStringLiteral("OWNER NUMBER %1").arg(i);
            x.ClientAddressLine1 = QStringLiteral("%1 MAIN ST").arg(i);
            x.LegalDescription = QStringLiteral("LOT %1").arg(i);
            x.NetTaxAmount = 100 + i;
            x.CollectionFee = 5;
            x.LevyAmount = 105 + i;
            x.TaxCalculationOverridden = i % 5 ? QStringLiteral(" ") : QStringLiteral("Y");
            const ExchangeLine line = buildExchangeLine(x);
            EXPECT_TRUE(line.ok());
            l << line.bytes;
        }
        return l;
    }
    QStringList read(const QByteArray& bytes) override {
        DbFixture fx;
        fx.addDistrict("12", "345", "AB", "7");
        NoView view;
        fx.writeFile(QStringLiteral("Exchange.txt"), lines().first() + "\r\n");
        EXPECT_TRUE(LoadExchangeText(fx.ctx, view).ok());
        const QStringList before = tableDump(*fx.de);
        const qint64 current = fx.state.currentDistrictId;
        fx.writeFile(QStringLiteral("Exchange.txt"), bytes);
        const ExchangeLoadResult r = LoadExchangeText(fx.ctx, view);
        if (r.ok()) return tableDump(*fx.de);
        EXPECT_EQ(r.status, ExchangeLoadResult::Status::Refused);
        EXPECT_EQ(tableDump(*fx.de), before);
        EXPECT_EQ(fx.state.currentDistrictId, current);
        EXPECT_EQ(namedLine(r.message), r.failedLine);
        EXPECT_TRUE(r.message.endsWith(QStringLiteral("Nothing was loaded."))) << r.message.toStdString();
        return {refusedAt(r.failedLine)};
    }
};

struct RateFileReader : Reader {
    Lines lines() const override {
        Lines l{"\"COLL FEE\",0.06," + QByteArray::number(CollectionFeeCheckCode(0.06))};
        for (const AcreageRateLine& band : {AcreageRateLine{0, 10, 0, 100, 0},
                                            AcreageRateLine{10, 50, 1, 100, 2.5},
                                            AcreageRateLine{50, 99999, 1, 200, 7.25}})
            l << "\"ACR RATE\"," + QByteArray::number(band.Base) + "," +
                     QByteArray::number(band.Cealing) + "," + QByteArray::number(band.Increment) +
                     "," + QByteArray::number(band.BaseTax) + "," +
                     QByteArray::number(band.OverBase) + "," +
                     QByteArray::number(AcreageRateCheckCode(band));
        return l;
    }
    QStringList read(const QByteArray& bytes) override {
        DbFixture fx;
        LumoSystemRow sys;
        sys.Drive = sys.Dir = sys.File = sys.Year = QStringLiteral("?");
        sys.CollectionFee = 0.05;
        sys.CollectionFeeKey = CollectionFeeCheckCode(0.05);
        fx.de->insert(sys);
        fx.state.CollectionFeeRate = 0.05;
        AcreageRateRow old;
        old.Cealing = 5;
        old.BaseTax = 7;
        old.KeyNumber = 50;
        fx.de->insert(old);
        const QStringList before = tableDump(*fx.de);

        fx.writeFile(QStringLiteral("RATE.CSV"), bytes);
        RateUpdate(fx.ctx);
        EXPECT_EQ(fx.readFile(QStringLiteral("RATE.BAK")), bytes);
        if (!QFile::exists(fx.file(QStringLiteral("RATE.CSV")))) {
            EXPECT_TRUE(fx.prompt.shown.isEmpty());
            return tableDump(*fx.de) << QString::number(fx.state.CollectionFeeRate);
        }
        EXPECT_EQ(fx.readFile(QStringLiteral("RATE.CSV")), bytes);
        EXPECT_EQ(tableDump(*fx.de), before);
        EXPECT_EQ(fx.state.CollectionFeeRate, 0.05);
        EXPECT_EQ(fx.prompt.shown.size(), 1);
        EXPECT_EQ(fx.prompt.shown.value(0).title, QStringLiteral("LUMO Rate Error"));
        return {refusedAt(namedLine(fx.prompt.lastText()))};
    }
};

// A file and what the reader must make of it: the clean file's reading with some
// texts replaced, or a refusal.
struct Case {
    const char* what;
    QByteArray bytes;
    QList<std::pair<QString, QString>> changes = {};
    int refusedLine = 0;
};

// The first row that differs, rather than both whole tables.
void expectSame(const QStringList& got, const QStringList& want, const char* what) {
    EXPECT_EQ(got.size(), want.size()) << what;
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << what << ", row " << i << ":\n  " << got[i].toStdString() << "\nwant\n  "
                          << want[i].toStdString();
            return;
        }
}

void expectReadings(Reader& reader, const QList<Case>& cases) {
    const Lines lines = reader.lines();
    const QStringList clean = reader.read(crLf(lines));
    ASSERT_FALSE(clean.isEmpty());
    ASSERT_FALSE(clean[0].startsWith(QStringLiteral("refused"))) << clean[0].toStdString();
    for (const auto& same : kSameLines)
        expectSame(reader.read(same.file(lines)), clean, same.what);
    for (const Case& c : cases) {
        QStringList want = {refusedAt(c.refusedLine)};
        if (!c.refusedLine) {
            want = clean;
            for (const auto& [from, to] : c.changes) want.replaceInStrings(from, to);
            ASSERT_NE(want, clean) << c.what;
        }
        expectSame(reader.read(c.bytes), want, c.what);
    }
}

// The line (counting from 1) that holds `text`.
qsizetype lineOf(const Lines& lines, const QByteArray& text) {
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains(text)) return i + 1;
    ADD_FAILURE() << text.toStdString();
    return 0;
}

// Lines that end LF alone at the given indexes, the others CR LF: read as the
// same lines all ending CR LF.
void expectReadAsCrLf(Reader& reader, const Lines& lines, const QList<qsizetype>& lfAt,
                      const char* what) {
    expectSame(reader.read(joined(lines, [&](qsizetype i) { return lfAt.contains(i) ? "\n" : "\r\n"; })),
               reader.read(crLf(lines)), what);
}

} // namespace

TEST(LineEnds, DataFile) {
    DataFileReader reader;
    const Lines lines = reader.lines();
    const QByteArray clean = crLf(lines);
    // The parcel lines of an inactive folio, and of the folio after it.
    const qsizetype inactive = lineOf(lines, "100200302,"), next = inactive + 1;
    Lines shortNext = lines;
    shortNext[next - 1] = "100200303,3,"; // a line of three fields, as the ministry may write one
    // The same after a line of 17 fields, whose last is empty.
    const qsizetype seventeen = lineOf(lines, "7001,"), after = seventeen + 1;
    Lines shortAfter = lines;
    shortAfter[after - 1] = "7002,3,";
    expectReadings(
        reader,
        {
            {"lone LF in a client name", QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\nOWNER,"),
             {{"UNKNOWN OWNER", "UNKNOWN\nOWNER"}}},
            {"lone CR in a client name", QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\rOWNER,"),
             {{"UNKNOWN OWNER", "UNKNOWN\rOWNER"}}},
            {"lone LF in a client name of a CR file",
             QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\nOWNER,").replace("\r\n", "\r"),
             {{"UNKNOWN OWNER", "UNKNOWN\nOWNER"}}},
            {"lone LFs in the values of label and parcel lines",
             QByteArray(clean)
                 .replace("Contact Name,JANE DOE,", "Contact Name,JANE\nDOE,")
                 .replace("SMITH JOHN,123 MAIN ST", "SMITH\nJOHN,123\nMAIN\nST"),
             {{"JANE DOE", "JANE\nDOE"}, {"SMITH JOHN", "SMITH\nJOHN"}, {"123 MAIN ST", "123\nMAIN\nST"}}},
            // An inactive folio's line ends LF alone before a line of another shape:
            // whether that LF ends a line cannot be told.
            {"LF before a line of another shape",
             joined(shortNext, [&](qsizetype i) { return i == inactive - 1 ? "\n" : "\r\n"; }),
             {}, int(next)},
            {"LF after a line of 17 fields before a line of another shape",
             joined(shortAfter, [&](qsizetype i) { return i == seventeen - 1 ? "\n" : "\r\n"; }),
             {}, int(after)},
        });

    // A parcel line ending LF alone right before the next tax item's section line:
    // the section line is not taken in as the value of the line's last field.
    Lines noBlank = lines;
    for (const char* folio : {"100200304,", "900000000000000001,"})
        noBlank.removeAt(lineOf(noBlank, folio)); // the empty line after it
    expectReadAsCrLf(reader, noBlank,
                     {lineOf(noBlank, "100200304,") - 1, lineOf(noBlank, "900000000000000001,") - 1},
                     "LF after an inactive flag, and after a 17th field, before a section");
}

TEST(LineEnds, ExchangeText) {
    ExchangeReader reader;
    const Lines lines = reader.lines();
    const QByteArray clean = crLf(lines);
    Lines junk = lines;
    junk[5] = "NOT AN EXCHANGE LINE";
    // A line that is not a number is named as a text editor counts it: the line
    // feed in a name before it makes a line of its own there.
    Lines notNumber = lines;
    notNumber[1].replace("OWNER NUMBER 1", "OWNER\nNUMBER 1");
    notNumber[4].replace("104.00", "1O4.00");
    expectReadings(
        reader,
        {
            {"lone LF in a client name", QByteArray(clean).replace("OWNER NUMBER 4", "OWNER\nNUMBER 4"),
             {{"OWNER NUMBER 4 ", "OWNER\nNUMBER 4 "}}},
            {"lone CR in a client name", QByteArray(clean).replace("OWNER NUMBER 4", "OWNER\rNUMBER 4"),
             {{"OWNER NUMBER 4 ", "OWNER\rNUMBER 4 "}}},
            {"LF before a line of another shape",
             joined(junk, [](qsizetype i) { return i == 4 ? "\n" : "\r\n"; }), {}, 6},
            {"not a number, after a name holding an LF", crLf(notNumber), {}, 6},
        });

    // Two lines cut short by another tool, whose lengths with the LF between them
    // make a whole line's: two lines all the same.
    Lines cut = lines;
    cut[0] = cut[0].left(300);
    cut[1] = cut[1].left(kExchangeLineLength - 301);
    expectReadAsCrLf(reader, cut, {0}, "short lines joined by LF to a whole line's length");

    // Lines with more after their last quote, which the reader leaves aside: the
    // first half ending LF alone are still lines of their own, and a line feed in
    // a name stays in it.
    for (const char* tail : {"  ", ",", "\t"}) {
        SCOPED_TRACE(tail);
        Lines longer = lines;
        for (QByteArray& l : longer) l += tail;
        expectReadAsCrLf(reader, longer, {0, 1, 2, 3, 4, 5, 6, 7, 8},
                         "lines longer than the layout, the first half ending LF");
        QStringList want = reader.read(crLf(longer));
        want.replaceInStrings("OWNER NUMBER 12 ", "OWNER\nNUMBER 12 ");
        longer[12].replace("OWNER NUMBER 12", "OWNER\nNUMBER 12");
        expectSame(reader.read(crLf(longer)), want, "a line feed in a name of a longer line");
    }
}

TEST(LineEnds, RateFile) {
    RateFileReader reader;
    Lines other = reader.lines();
    other.insert(2, "\"OTHER   \",ignored");
    expectReadings(reader, {
                               {"LF before a line of another kind",
                                joined(other, [](qsizetype i) { return i == 1 ? "\n" : "\r\n"; }),
                                {}, 3},
                           });
}
