// Line ends, ^Z and byte-order marks in the three files the program reads: the
// requisition data file, Exchange.txt and RATE.CSV. Each reader gets the same
// lines with every kind of line end, and must read what a clean CR LF file gives
// it, or refuse the file, naming the line in doubt, with nothing changed. Beside
// them stand near misses for every test of a whole line: lines that one slip in
// the test would read as something else without a word.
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
#include <random>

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

        const QByteArray lastCopy("\"COLL FEE\",0.05,1\r\n");
        fx.writeFile(QStringLiteral("RATE.BAK"), lastCopy);
        fx.writeFile(QStringLiteral("RATE.CSV"), bytes);
        RateUpdate(fx.ctx);
        // A file whose lines cannot be told apart leaves the last copy as it was.
        const bool linesRefused = fx.prompt.lastText().startsWith(QStringLiteral("RATE.CSV: "));
        EXPECT_EQ(fx.readFile(QStringLiteral("RATE.BAK")), linesRefused ? lastCopy : bytes);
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

// A file and what the reader must make of it: the reading of a clean CR LF file
// (of `as`, or of the reader's own lines) with some texts replaced, or a refusal.
struct Case {
    const char* what;
    QByteArray bytes;
    int refusedLine = 0;
    Lines as = {};
    QList<std::pair<QString, QString>> changes = {};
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
            want = c.as.isEmpty() ? clean : reader.read(crLf(c.as));
            ASSERT_FALSE(want.value(0).startsWith(QStringLiteral("refused"))) << c.what;
            const QStringList before = want;
            for (const auto& [from, to] : c.changes) want.replaceInStrings(from, to);
            if (!c.changes.isEmpty()) {
                ASSERT_NE(want, before) << c.what;
            }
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

// The lines with others put in before line `at` (counting from 1).
Lines inserting(Lines lines, qsizetype at, const Lines& more) {
    for (qsizetype i = 0; i < more.size(); ++i) lines.insert(at - 1 + i, more[i]);
    return lines;
}

// The lines each ending CR LF, but for those given (by line, counting from 1).
QByteArray endingAt(const Lines& lines, const QMap<qsizetype, QByteArray>& ends) {
    return joined(lines, [&](qsizetype i) { return ends.value(i + 1, "\r\n"); });
}

// Lines that end LF alone at the given indexes, the others CR LF: read as the
// same lines all ending CR LF.
void expectReadAsCrLf(Reader& reader, const Lines& lines, const QList<qsizetype>& lfAt,
                      const char* what) {
    expectSame(reader.read(joined(lines, [&](qsizetype i) { return lfAt.contains(i) ? "\n" : "\r\n"; })),
               reader.read(crLf(lines)), what);
}

// Every line end of the lines drawn at random from CR LF, CR and LF, with a fixed
// seed: each file reads as the CR LF file or is refused, never as something else.
void expectNoOtherReading(Reader& reader, const Lines& lines, int trials, unsigned seed) {
    const QStringList clean = reader.read(crLf(lines));
    std::mt19937 random(seed);
    int refused = 0;
    for (int t = 0; t < trials; ++t) {
        const QByteArray bytes = joined(lines, [&](qsizetype) {
            const char* ends[] = {"\r\n", "\r", "\n"};
            return QByteArray(ends[random() % 3]);
        });
        const QStringList got = reader.read(bytes);
        if (got.size() == 1 && got[0].startsWith(QStringLiteral("refused"))) {
            ++refused;
            continue;
        }
        if (got != clean) {
            expectSame(got, clean, "mixed line ends");
            ADD_FAILURE() << "trial " << t << " read as something else:\n" << bytes.toStdString();
            return;
        }
    }
    EXPECT_LT(refused, trials) << "nothing was ever read";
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
    // Lines of the file that the near misses stand beside.
    const qsizetype folio = lineOf(lines, "12345678901,"); // with its net tax and fee
    const qsizetype other = lineOf(lines, "100200301,");
    const qsizetype last = lineOf(lines, "7004,") + 1;       // the empty line after the last folio
    const qsizetype district = lineOf(lines, "Regional District Name,Peace River") - 1;
    const qsizetype parcels = lineOf(lines, "100200300,") - 2; // its section line
    const qsizetype contact = lineOf(lines, "Contact Name,JANE DOE,");
    const qsizetype area = lineOf(lines, "Electorial Area,Quesnel");
    const qsizetype fee = lineOf(lines, "Collection Fee,");
    const qsizetype band = lineOf(lines, "Acreage Rate,0,");
    Lines cutShort = lines; // a parcel line the ministry wrote short
    cutShort[other - 1] = "100200301,,,1,30,30,,OLD MILL";
    // The column header cut in its second field: its rest has a parcel line's fields.
    Lines cutHeader = lines;
    cutHeader[parcels] = lines[parcels].first(22);
    cutHeader.insert(parcels + 1, lines[parcels].sliced(22));
    expectReadings(
        reader,
        {
            {"lone LF in a client name", QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\nOWNER,"),
             0, {}, {{"UNKNOWN OWNER", "UNKNOWN\nOWNER"}}},
            {"lone CR in a client name", QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\rOWNER,"),
             0, {}, {{"UNKNOWN OWNER", "UNKNOWN\rOWNER"}}},
            {"lone LF in a client name of a CR file",
             QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\nOWNER,").replace("\r\n", "\r"),
             0, {}, {{"UNKNOWN OWNER", "UNKNOWN\nOWNER"}}},
            {"lone LFs in the values of label and parcel lines",
             QByteArray(clean)
                 .replace("Contact Name,JANE DOE,", "Contact Name,JANE\nDOE,")
                 .replace("SMITH JOHN,123 MAIN ST", "SMITH\nJOHN,123\nMAIN\nST")
                 .replace("LOT 1 PLAN 1234", "LOT 1\nPLAN 1234"),
             0, {},
             {{"JANE DOE", "JANE\nDOE"}, {"SMITH JOHN", "SMITH\nJOHN"}, {"123 MAIN ST", "123\nMAIN\nST"},
              {"LOT 1 PLAN 1234", "LOT 1\nPLAN 1234"}}},
            // An inactive folio's line ends LF alone before a line of another shape:
            // whether that LF ends a line cannot be told.
            {"LF before a line of another shape",
             joined(shortNext, [&](qsizetype i) { return i == inactive - 1 ? "\n" : "\r\n"; }), int(inactive)},
            {"LF after a line of 17 fields before a line of another shape",
             joined(shortAfter, [&](qsizetype i) { return i == seventeen - 1 ? "\n" : "\r\n"; }),
             int(seventeen)},

            // A line of commas and blanks before a parcel line is no line of its own.
            {"commas, CR, a parcel line", endingAt(inserting(lines, other, {",,,,"}), {{other, "\r"}}),
             0, inserting(lines, other, {",,,,"})},
            {"commas and blanks, CR, a parcel line",
             endingAt(inserting(lines, other, {"  ,  ,"}), {{other, "\r"}}), 0,
             inserting(lines, other, {"  ,  ,"})},
            {"commas, LF, a parcel line", endingAt(inserting(lines, other, {",,,,"}), {{other, "\n"}}),
             0, inserting(lines, other, {",,,,"})},
            // Joined to a short parcel line, commas make a line of 17 or 18 fields with
            // no folio number and every field moved.
            {"commas, CR, a short parcel line",
             endingAt(inserting(lines, last, {",,,,,,,,,", "111,,,1,10,10,,ANN"}), {{last, "\r"}}), int(last)},
            {"commas, LF, a short parcel line",
             endingAt(inserting(lines, last, {",,,,,,,,,,", "111,,,1,10,10,,ANN"}), {{last, "\n"}}), int(last)},
            // A note before a parcel line: its line end falls in a code.
            {"a note, LF, a parcel line",
             endingAt(inserting(lines, folio, {"NOTE,CHECKED"}), {{folio, "\n"}}), int(folio)},
            // ... or in the folio number, which would take the note's digit.
            {"a note, LF, a parcel line, the end in the folio number",
             endingAt(inserting(lines, folio, {"NOTE 1"}), {{folio, "\n"}}), int(folio)},
            // Two short parcel lines, which the loader reads, are not one.
            {"two short parcel lines by CR",
             endingAt(inserting(lines, last, {"111,,,1,10,10,,ANN", "222,,,1,20,20,,BOB"}), {{last, "\r"}}),
             int(last)},
            // Joined, the second's name would stand in the net tax: not a number.
            {"two short parcel lines by CR, 17 fields together",
             endingAt(inserting(lines, last, {"111,,,1,10,10,,ANN", "222,,,1,20,20,,BOB,,"}), {{last, "\r"}}),
             int(last)},
            // Joined, more than 18 fields, the last of them empty.
            {"a short parcel line, LF, a parcel line",
             endingAt(inserting(lines, last, {"111,,,1,10,10,,ANN", "222,,,1,20,20,,,,,,,,,,,"}),
                      {{last, "\n"}}),
             int(last)},
            // Joined, its exempt indicator would hold the line end.
            {"a short parcel line ending in its exempt indicator, LF, the rest",
             endingAt(inserting(lines, last, {"111,,,1,10,10,Y", "ANN,,,,,,,,100,5.25,"}), {{last, "\n"}}),
             int(last)},
            {"a parcel line the ministry wrote short, LF alone, in a file without CR LF",
             joined(cutShort, [](qsizetype) { return "\n"; }), int(other)},
            {"a parcel line the ministry wrote short, in a CR file",
             joined(cutShort, [](qsizetype) { return "\r"; }), int(other)},
            // The program's own save with a line feed in a name, made an LF file.
            {"a saved line feed in a name, in an LF file",
             QByteArray(clean).replace(",UNKNOWN OWNER,", ",UNKNOWN\nOWNER,").replace("\r\n", "\n"),
             int(lineOf(lines, "UNKNOWN OWNER"))},
            // ... and in a label value, whose rest begins with another label.
            {"a saved line feed in a contact name going on with a label, in an LF file",
             QByteArray(clean).replace("Contact Name,JANE DOE,", "Contact Name,JANE\nGROUP LEADER,").replace("\r\n", "\n"),
             int(contact)},

            // Section lines: nothing after them but commas and blanks.
            {"a section line, LF, a line of no kind",
             endingAt(inserting(lines, district + 1, {"JUNK"}), {{district, "\n"}}), int(district)},
            {"a section line, LF, the column header", endingAt(lines, {{parcels, "\n"}}), 0, lines},
            {"a section line with commas and blanks, LF, a label line",
             endingAt([&] { Lines l = lines; l[district - 1] += ",, ,"; return l; }(), {{district, "\n"}}), 0,
             [&] { Lines l = lines; l[district - 1] += ",, ,"; return l; }()},
            {"the first line, LF, a line of no kind", endingAt([&] { Lines l = lines; l[1] = "JUNK"; return l; }(),
                                                               {{1, "\n"}}),
             1},
            {"the first line, LF, a section line", endingAt([&] { Lines l = lines; l.removeAt(1); return l; }(),
                                                            {{1, "\n"}}),
             0, [&] { Lines l = lines; l.removeAt(1); return l; }()},
            {"the column header, LF, a line of no kind",
             endingAt(inserting(lines, parcels + 2, {"JUNK"}), {{parcels + 1, "\n"}}), int(parcels + 1)},
            {"the column header cut by the line end of an LF file",
             joined(cutHeader, [](qsizetype) { return "\n"; }), int(parcels + 1)},
            {"the column header cut by the line end of a CR file",
             joined(cutHeader, [](qsizetype) { return "\r"; }), int(parcels + 1)},
            // With CR LF the line is the header, whatever follows its first words.
            {"the column header with more after it, in a CR LF file",
             crLf([&] { Lines l = lines; l[parcels] += ",NOTES"; return l; }()), 0},
            {"the acreage column header, LF, a line of no kind",
             endingAt(inserting(lines, fee + 2, {"JUNK"}), {{fee + 1, "\n"}}), int(fee + 1)},
            // Ministry lines hold numbers: the line end is not in one.
            {"the collection fee broken in its check code by CR",
             QByteArray(clean).replace("Collection Fee,0.05250,54\r\n", "Collection Fee,0.05250,5\r4\r\n"),
             int(fee)},
            {"the collection fee's label holding CR",
             QByteArray(clean).replace("Collection Fee,0.05250,", "Collection Fee\rX,0.05250,"), int(fee)},
            {"a collection fee that is no number, LF, a line",
             endingAt([&] { Lines l = lines; l[fee - 1] = "Collection Fee,N/A,54"; return l; }(), {{fee, "\n"}}),
             int(fee)},
            {"an acreage rate line holding no number, LF, a band",
             endingAt([&] { Lines l = lines; l[band - 1] = "Acreage Rate,0,5,N/A,100.00,0.00,48"; return l; }(),
                      {{band, "\n"}}),
             int(band)},

            // Label lines: a known label, its value, its marker, and no more.
            {"a label line, LF, a line of no kind",
             endingAt(inserting(lines, contact + 1, {"JUNK"}), {{contact, "\n"}}), int(contact)},
            {"a label line without its marker, LF, the rest of its value",
             endingAt([&] { Lines l = lines; l[contact - 1] = "Contact Name,JANE"; return inserting(l, contact + 1, {"DOE"}); }(),
                      {{contact, "\n"}}),
             int(contact)},
            {"a label line with commas after its marker, LF, a label line",
             endingAt([&] { Lines l = lines; l[contact - 1] += ",,"; return l; }(), {{contact, "\n"}}), 0,
             [&] { Lines l = lines; l[contact - 1] += ",,"; return l; }()},
            {"a label holding CR", QByteArray(clean).replace("Contact Name,JANE DOE,", "Contact Name\rX,JANE DOE,"),
             int(contact)},
            {"a code of the key holding CR",
             QByteArray(clean).replace("Jurisdiction Code,764,", "Jurisdiction Code,764\r,"),
             int(lineOf(lines, "Jurisdiction Code,764,"))},
            {"a number holding CR",
             QByteArray(clean).replace("Requisition Amount,12500.00,", "Requisition Amount,125\r00.00,"),
             int(lineOf(lines, "Requisition Amount,12500.00,"))},
            // A label line whose line end is in doubt, beside two label lines.
            {"a label line with a space before it, CR, a value holding a comma",
             endingAt([&] {
                 return inserting(lines, area, {" Jurisdiction Code,999,CONSTANT",
                                                "Electorial Area,\"WATER, SEWER\",CONSTANT"});
             }(),
                      {{area, "\r"}}),
             int(area)},
        });

    // A parcel line ending LF alone right before the next tax item's section line:
    // the section line is not taken in as the value of the line's last field.
    Lines noBlank = lines;
    for (const char* number : {"100200304,", "900000000000000001,"})
        noBlank.removeAt(lineOf(noBlank, number)); // the empty line after it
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
    // Two lines cut short by another tool, whose lengths with the LF between them
    // make a whole line's.
    Lines cut = lines;
    cut[0] = cut[0].left(300);
    cut[1] = cut[1].left(kExchangeLineLength - 301);
    // The same, where the joined line also ends in a quote: only the quotes and
    // commas between its fields tell it from a line.
    Lines misplaced = lines;
    misplaced[0] = misplaced[0].left(252);
    misplaced[1] = misplaced[1].left(190);
    // A line of another tool that ends after the legal description, and one longer
    // than the layout, each with a line feed in a name.
    Lines trimmed = lines;
    trimmed[12] = trimmed[12].left(388);
    trimmed[12].replace("OWNER NUMBER 12", "OWNER\nNUMBER 12");
    Lines longer = lines;
    longer[12] += "  ";
    longer[12].replace("OWNER NUMBER 12", "OWNER\nNUMBER 12");
    Lines noClosingQuote = lines;
    noClosingQuote[12].back() = ' ';
    noClosingQuote[12].replace("OWNER NUMBER 12", "OWNER\nNUMBER 12");
    // A line feed in a field of codes: the inactive flag of an active folio.
    Lines inFlag = lines;
    inFlag[5][75] = '\n';
    Lines blankLines = inserting(lines, 7, {"", "     "});
    expectReadings(
        reader,
        {
            {"lone LF in a client name", QByteArray(clean).replace("OWNER NUMBER 4", "OWNER\nNUMBER 4"), 0,
             {}, {{"OWNER NUMBER 4 ", "OWNER\nNUMBER 4 "}}},
            {"lone CR in a client name", QByteArray(clean).replace("OWNER NUMBER 4", "OWNER\rNUMBER 4"), 0,
             {}, {{"OWNER NUMBER 4 ", "OWNER\rNUMBER 4 "}}},
            {"lone LF in an address and a legal description",
             QByteArray(clean).replace("7 MAIN ST", "7 MAIN\nST").replace("LOT 9", "LOT\n9"), 0, {},
             {{"7 MAIN ST", "7 MAIN\nST"}, {"LOT 9 ", "LOT\n9 "}}},
            {"LF before a line of another shape",
             joined(junk, [](qsizetype i) { return i == 4 ? "\n" : "\r\n"; }), 5},
            {"not a number, after a name holding an LF", crLf(notNumber), 6},
            {"short lines joined by LF to a whole line's length", endingAt(cut, {{1, "\n"}}), 1},
            {"short lines joined by LF to a line's length, ending in a quote",
             endingAt(misplaced, {{1, "\n"}}), 1},
            {"a shorter line, holding LF", crLf(trimmed), 13},
            {"a line longer than the layout, holding LF", crLf(longer), 13},
            {"a line without its closing quote, holding LF", crLf(noClosingQuote), 13},
            {"a line with LF in its inactive flag", crLf(inFlag), 6},
            // Lines of nothing but blanks are no rows, wherever they stand.
            {"an empty line and a line of blanks", crLf(blankLines), 0, lines},
            {"an empty line and a line of blanks, after a line ending LF", endingAt(blankLines, {{6, "\n"}}),
             0, lines},
            {"one extra line break at the end", clean + "\r\n", 0, lines},
        });
}

TEST(LineEnds, RateFile) {
    RateFileReader reader;
    const Lines lines = reader.lines();
    Lines other = lines;
    other.insert(2, "\"OTHER   \",ignored");
    // A band's line without its check code: first on a line of its own, then
    // before the next band.
    Lines noCode = lines;
    noCode[1].chop(2);
    Lines codeApart = noCode;
    codeApart.insert(2, lines[1].right(2));
    Lines notNumber = lines;
    notNumber[1].replace(",0,10,0,", ",0,10,X,");
    Lines more = lines;
    more[1] += ",X";
    expectReadings(reader,
                   {
                       {"LF before a line of another kind", endingAt(other, {{2, "\n"}}), 2},
                       {"a band broken before its check code by LF", endingAt(codeApart, {{2, "\n"}}), 2},
                       {"a band without its check code, LF, a band", endingAt(noCode, {{2, "\n"}}), 2},
                       {"a band holding a field that is no number, LF, a band",
                        endingAt(notNumber, {{2, "\n"}}), 2},
                       {"a band with more after its check code, LF, a band", endingAt(more, {{2, "\n"}}), 2},
                       {"a line of blanks after a line ending LF",
                        endingAt(inserting(lines, 3, {"   "}), {{2, "\n"}}), 2},
                   });
}

// Random mixtures of line ends over the files the readers are given, among them
// the program's own save with line feeds in its values.
TEST(LineEnds, MixedLineEndsReadAsTheCleanFileOrAreRefused) {
    DataFileReader data;
    Lines withFeeds = data.lines();
    for (QByteArray& l : withFeeds) l.replace("SMITH JOHN", "SMITH\nJOHN").replace("JANE DOE", "JANE\nDOE");
    expectNoOtherReading(data, data.lines(), 40, 1);
    expectNoOtherReading(data, withFeeds, 40, 2);
    ExchangeReader exchange;
    expectNoOtherReading(exchange, exchange.lines(), 40, 3);
    RateFileReader rate;
    expectNoOtherReading(rate, rate.lines(), 40, 4);
}

// A byte-order mark, ^Z and line ends with nothing else stand for an empty file.
TEST(LineEnds, AMarkAloneIsAnEmptyFile) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\x1A"),
                                    QByteArray("\xEF\xBB\xBF\x1A\r\n")}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        {
            // The data file: not loaded, without a word, and the tables as they were.
            DbFixture fx;
            ASSERT_TRUE(LoadRequisitionFile(
                fx.ctx, fx.writeFile("earlier.csv", "LUMO DATA FOR YEAR 2024\r\nDISTRICT INFORMATION\r\n")));
            const QStringList before = tableDump(*fx.de);
            EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
            EXPECT_TRUE(fx.prompt.shown.isEmpty());
            EXPECT_EQ(tableDump(*fx.de), before);
        }
        {
            // RATE.CSV: nothing applied, nothing deleted, no copy.
            DbFixture fx;
            AcreageRateRow band;
            band.Cealing = 5;
            fx.de->insert(band);
            const QStringList before = tableDump(*fx.de);
            fx.writeFile(QStringLiteral("RATE.CSV"), bytes);
            RateUpdate(fx.ctx);
            EXPECT_TRUE(fx.prompt.shown.isEmpty());
            EXPECT_EQ(tableDump(*fx.de), before);
            EXPECT_EQ(fx.readFile(QStringLiteral("RATE.CSV")), bytes);
            EXPECT_FALSE(QFile::exists(fx.file(QStringLiteral("RATE.BAK"))));
            // Nor is it moved over the copy of the last rate file when no band fits.
            fx.writeFile(QStringLiteral("RATE.BAK"), "old\r\n");
            ReportRateError(fx.ctx);
            EXPECT_EQ(fx.prompt.lastText(), QStringLiteral("Error The Rates in the LUMO system is invalid. "
                                                           "Please contact Corvane for a new Rate file."));
            EXPECT_EQ(fx.readFile(QStringLiteral("RATE.BAK")), "old\r\n");
            EXPECT_EQ(fx.readFile(QStringLiteral("RATE.CSV")), bytes);
        }
    }
}
