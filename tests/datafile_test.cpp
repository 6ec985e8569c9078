// The requisition data file: text routines, loading, writing and the round trip,
// over a real database and real files.
#include "core/ansi.h"
#include "core/calc.h"
#include "core/system.h"
#include "startup/datafile.h"
#include "startup/dataformat.h"
#include "startup/datatext.h"
#include "tests/support/asuser.h"
#include "tests/support/disksync.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixture.h"
#include "tests/support/unreadable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <optional>

#include <pwd.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void; a
// missing fixture records a failure and yields empty bytes.
QByteArray fixtureBytes() {
    QFile f(dataFile(QStringLiteral("requisition.csv")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Every row of the four tables a load touches, as text, and the indexes of the
// database, for before/after checks.
QStringList snapshot(DE& de) {
    QStringList out;
    // The indexes are listed by name with their SQL, so a load that dropped or changed one would
    // show.
    QSqlQuery q = de.exec("SELECT name, sql FROM sqlite_master WHERE type = 'index' ORDER BY name");
    while (q.next()) out << q.value(0).toString() + u'=' + q.value(1).toString();
    const QString byId = QStringLiteral("ORDER BY id");
    // Rows are ordered by id, so two snapshots are equal only when every row and its id match.
    return out + rowTexts(de.select<DistrictRow>(byId), true) +
           rowTexts(de.select<DetailRow>(byId), true) +
           rowTexts(de.select<AcreageRateRow>(byId), true) +
           rowTexts(de.select<LumoSystemRow>(byId), true);
}

// A data file with one tax item: the ministry section, the given label lines and
// the given parcel lines, joined by CR LF.
QByteArray smallFile(const QStringList& labels, const QStringList& parcels,
                     const QString& header = QStringLiteral("LUMO DATA FOR YEAR 2024")) {
    // The lines every small file opens with: header, an empty line, the ministry section with its
    // fee line, and the district section header.
    QStringList l{header, "", "MINISTRY INFORMATION", "Collection Fee,0.05250,54",
                  "DISTRICT INFORMATION"};
    l << labels << "PARCEL DETAIL INFORMATION" << datafile::ParcelHeader() << parcels;
    return ansiLines(l);
}

std::optional<DetailRow> folio(DE& de, const QString& num) {
    // Folio numbers are stored padded, so the lookup pads first.
    return de.selectOne<DetailRow>(QStringLiteral("WHERE FOLIO_NUM = ?"), {PadFolioNumber(num)});
}

} // namespace

// ------------------------------------------------------------------ text routines

TEST(DataText, CleaningRoutines) {
    // Each case runs one routine on its input. The table pins the edges: tabs are not collapsed,
    // leading zeros go even before a point or down to nothing, trailing zeros go only after a
    // point and take the point when nothing is left, numbers with an exponent stay as they are,
    // and blanks are trimmed before trailing commas go.
    const struct {
        QString (*fn)(const QString&);
        const char *in, *want;
    } cases[] = {
        {CollapseSpaces, "  A   B  C ", "A B C"},
        {CollapseSpaces, "", ""},
        {CollapseSpaces, "A\tB", "A\tB"},
        {StripLeadingZeros, "000000000012345678", "12345678"},
        {StripLeadingZeros, "000", ""},
        {StripLeadingZeros, "0.50", ".50"},
        {StripLeadingZeros, "100", "100"},
        {StripLeadingZeros, " 007 ", "7"},
        {StripTrailingZeros, "1.500", "1.5"},
        {StripTrailingZeros, "2.000", "2"},
        {StripTrailingZeros, "0.00", "0"},
        {StripTrailingZeros, "0.05", "0.05"},
        {StripTrailingZeros, ".50", ".5"},
        {StripTrailingZeros, "100", "100"},
        {StripTrailingZeros, "0", "0"},
        {StripTrailingZeros, "1.5E+20", "1.5E+20"},
        {StripTrailingZeros, "1.5E-10", "1.5E-10"},
        {StripTrailingCommas, "ABC,,,", "ABC"},
        {StripTrailingCommas, ",,,", ""},
        {StripTrailingCommas, "A,B", "A,B"},
        {StripTrailingCommas, "A , ,", "A , "},
        {StripTrailingCommas, "  A,  ", "A"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(QString::fromLatin1(c.in)), QString::fromLatin1(c.want)) << c.in;

    // A line of only commas and blanks holds no data, while a tab counts as data.
    EXPECT_FALSE(LineHasData(u",,,,,"));
    EXPECT_FALSE(LineHasData(u" , , "));
    EXPECT_FALSE(LineHasData(u""));
    EXPECT_TRUE(LineHasData(u"A,,,"));
    EXPECT_TRUE(LineHasData(u"\t"));
    EXPECT_FALSE(LineHasData(u"A", false));
}

TEST(DataText, TakeNextFieldSplitsAtEveryComma) {
    auto split = [](const QString& line, int n) {
        QStringList out;
        QStringView rest = line, f;
        for (int i = 0; i < n; ++i) out << (TakeNextField(rest, f) ? f.toString() : "<none>");
        return out;
    };
    EXPECT_EQ(split("A,B", 3), QStringList({"A", "B", "<none>"}));
    EXPECT_EQ(split(",B", 2), QStringList({"<none>", "B"}));
    EXPECT_EQ(split("A,", 3), QStringList({"A", "<none>", "<none>"}));
    // A blank alone is a field, not an empty one.
    EXPECT_EQ(split(" ,B", 2), QStringList({" ", "B"}));
    EXPECT_EQ(split("A,,C", 3), QStringList({"A", "<none>", "C"}));

    // Line positions are 16-bit: a comma at 32,768 overflows, at 32,767 only with more after it.
    const QString at32767 = QString(32766, u'x') + u',';
    QStringView rest = at32767, f;
    EXPECT_TRUE(TakeNextField(rest, f));
    const QString more = at32767 + u'y';
    rest = more;
    EXPECT_THROW(TakeNextField(rest, f), DataFileError);
    // 32,767 characters before the comma put it at 32,768, which throws even with nothing after
    // it.
    const QString far = QString(32767, u'x') + u',';
    rest = far;
    EXPECT_THROW(TakeNextField(rest, f), DataFileError);
}

// ------------------------------------------------------------------ round trip

TEST(DataFile, FixtureLoadsAndWritesBackByteForByte) {
    DbFixture fx;
    const QByteArray original = fixtureBytes();
    // writeFile returns the path of the file it wrote.
    const QString path = fx.writeFile("LumoData2024.csv", original);
    QStringList progress;
    // The callback collects each progress message the load sends.
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, path, [&](const QString& t) { progress << t; }))
        << fx.prompt.texts().join("\n").toStdString();
    EXPECT_TRUE(fx.prompt.shown.isEmpty());
    // After a load the Detail table carries two indexes.
    EXPECT_EQ(fx.de->scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                            "tbl_name = 'Detail'").toInt(), 2);
    // Lines 100 and 200, and the end; the message line keeps its own text.
    EXPECT_EQ(progress, QStringList(3, "Setting up LUMO data, please wait..."));

    DE& de = *fx.de;
    const LumoSystemRow s = *de.lumoSystem();
    EXPECT_EQ(s.Year, "2024");
    EXPECT_DOUBLE_EQ(s.CollectionFee, 0.0525);
    EXPECT_EQ(s.CollectionFeeKey, 54);
    // The load also sets the collection fee rate held in the program's state.
    EXPECT_DOUBLE_EQ(fx.state.CollectionFeeRate, 0.0525);
    ASSERT_EQ(de.acreageRates().size(), 3);
    EXPECT_EQ(de.acreageRates()[2].Cealing, 99999);
    EXPECT_DOUBLE_EQ(de.acreageRates()[2].OverBase, 7.25);

    const QList<DistrictRow> items = de.districts();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0].key(), "        "); // the block without codes keeps its blanks
    EXPECT_EQ(items[0].GROUP, "        ");
    const DistrictRow a = *de.districtByCodes("41", "764", "BD", "1");
    EXPECT_EQ(a.TAX_TYPE, "A");
    EXPECT_EQ(a.REG_NM, "Cariboo Regional District");
    EXPECT_DOUBLE_EQ(a.PARQ_AMT, 12500);
    EXPECT_EQ(a.ACT_Y, 3);
    EXPECT_EQ(a.FILE_ID, "001");
    EXPECT_EQ(a.CREATE_DT, "2024-01-15");
    // Folios refer to their tax item by its key, the four codes run together, as grant.DISTRICT
    // below shows.
    EXPECT_EQ(de.folioCount(a.key()), 4);
    const DistrictRow p = *de.districtByCodes("05", "121", "BD", "4");
    EXPECT_DOUBLE_EQ(p.TOT_FACTOR, 2.5);
    // No folio is left with an empty tax item key.
    EXPECT_EQ(de.folioCount(""), 0);

    const DetailRow grant = *folio(de, "12345678902");
    EXPECT_EQ(grant.DISTRICT, "41764BD1");
    EXPECT_EQ(grant.FOLIO_DISP, "01-234-567-8902"); // the last twelve digits in the mask
    EXPECT_EQ(grant.FOLIO_STAT_CD, "3");
    EXPECT_EQ(grant.EXEMPT_IND, "Y");
    EXPECT_EQ(grant.GRANT, "GRANT");
    // The levy is the net amount plus the fee, as plain's 4000.5 + 210.03 below shows.
    EXPECT_DOUBLE_EQ(grant.LEVY, 526.25);
    const DetailRow plain = *folio(de, "12345678901");
    EXPECT_EQ(plain.FOLIO_STAT_CD, "1");
    EXPECT_EQ(plain.FOLIO_SOURCE_CD, "S");
    EXPECT_EQ(plain.EXEMPT_IND, "");
    // Unset codes default differently: an empty exemption and override, but a blank grant and
    // inactive.
    EXPECT_EQ(plain.GRANT, " ");
    EXPECT_EQ(plain.OVERRIDE, "");
    EXPECT_EQ(plain.INACTIVE, " ");
    EXPECT_EQ(plain.ADDR3, "V2J 1A1");
    EXPECT_DOUBLE_EQ(plain.LEVY, 4000.5 + 210.03);
    EXPECT_EQ(folio(de, "12345678903")->OVERRIDE, "Y");
    EXPECT_EQ(folio(de, "12345678903")->FOLIO_SOURCE_CD, "A");
    EXPECT_EQ(folio(de, "12345678904")->INACTIVE, "INACTIVE");
    EXPECT_EQ(folio(de, "12345678904")->CLNT1_NM, QString::fromUtf8("ÉCOLE DU NORD"));
    EXPECT_EQ(folio(de, "100200301")->FOLIO_DISP, "100-200-301");
    const DetailRow closed = *folio(de, "100200304"); // inactive and overridden
    EXPECT_EQ(closed.OVERRIDE, "Y");
    EXPECT_EQ(closed.INACTIVE, "INACTIVE");
    // A negative levy is kept as it is.
    EXPECT_DOUBLE_EQ(closed.LEVY, -12.5);
    EXPECT_EQ(folio(de, "7002")->FOLIO_DISP, "07002");
    EXPECT_DOUBLE_EQ(folio(de, "7002")->FACTOR, 0.5);
    EXPECT_EQ(folio(de, "900000000000000001")->FOLIO_DISP, "900000000000000001"); // no mask
    EXPECT_EQ(folio(de, "0")->CLNT1_NM, "UNKNOWN OWNER");

    const QString out = fx.file("written.csv");
    // The save returns -1 on success.
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, s.Year, out, fx.file("written.bak")), -1);
    EXPECT_TRUE(fx.prompt.shown.isEmpty());
    const QByteArray written = fx.readFile("written.csv");
    EXPECT_EQ(written, original);
    // On a mismatch each differing line is reported; value() gives an empty line past the end, so
    // files of different lengths are compared to the last line.
    if (written != original) {
        const QList<QByteArray> w = written.split('\n'), o = original.split('\n');
        for (qsizetype i = 0; i < std::max(w.size(), o.size()); ++i)
            if (w.value(i) != o.value(i))
                ADD_FAILURE() << "line " << i + 1 << ": " << w.value(i).toStdString() << " | "
                              << o.value(i).toStdString();
    }
}

TEST(DataFile, AnyLineEndLoadsEveryLine) {
    // The fixture loaded with its own CR LF line ends.
    DbFixture crlf;
    ASSERT_TRUE(LoadRequisitionFile(crlf.ctx, crlf.writeFile("a.csv", fixtureBytes())));
    // That load is the reference every other line end must match.
    const QStringList want = snapshot(*crlf.de);

    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r")}) {
        DbFixture fx;
        QByteArray bytes = fixtureBytes();
        // Every CR LF becomes the other line end.
        bytes.replace("\r\n", end);
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
        EXPECT_EQ(snapshot(*fx.de), want) << (end == "\n" ? "LF" : "CR");
        ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak")), -1);
        // The save writes CR LF again, so the file matches the fixture.
        EXPECT_EQ(fx.readFile("a.csv"), fixtureBytes());
        // The backup is the file as it stood on disk, with its LF or CR line ends.
        EXPECT_EQ(fx.readFile("a.bak"), bytes);
    }
}

TEST(DataFile, ALineFeedAloneStaysInsideTheLineOfACrLfFile) {
    // Parcel lines of 17 fields, the first with a line feed in its client name.
    auto parcel = [](const char* folio, const char* factor, const char* name) {
        // Folio, two empty fields, factor, three empty, client name, then nine empty fields: 17 in
        // all.
        return QStringLiteral("%1,,,%2,,,,%3,,,,,,,,,").arg(folio, factor, name);
    };
    const QStringList parcels{parcel("12347", "1", "SMITH\nJOHN"), parcel("12348", "2", "JONES")};
    // Each entry is the padded folio number, the factor and the client name as read.
    const QStringList read{"000000000000012347=1 SMITH\nJOHN", "000000000000012348=2 JONES"};
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList folios; // folio number, factor and name; none when refused
        // The line number the refusal must name; 0 means the file must load.
        int refusedLine = 0;
    } cases[] = {
        {"CR LF", smallFile({}, parcels), read},
        {"CR", smallFile({}, parcels).replace("\r\n", "\r"), read},
        // Line feeds that touch a line's end belong to it: no phantom folio from
        // an LF-only line, and the section header is still seen.
        {"CR LF, line feeds touching the ends",
         smallFile({}, {"\n12347,,,1", "\n", "12348,,,2\n"})
             .replace("\r\nPARCEL DETAIL", "\r\n\nPARCEL DETAIL"),
         {"000000000000012347=1 ", "000000000000012348=2 "}},
        {"CR LF, the first line ending LF CR LF", smallFile({}, parcels).replace("2024\r\n", "2024\n\r\n"),
         read},
        // In a file of LF lines the line feed ends the line, which leaves a parcel
        // line cut short: where it ends cannot be told.
        {"LF", smallFile({}, parcels).replace("\r\n", "\n"), {}, 8},
        // The same for a label value: "DOE,USER ENTERED" would be passed over as
        // a line of no label, and the contact name cut to "JANE". The label line
        // without its marker is named.
        {"LF, a line feed in a label value",
         smallFile({"Contact Name,JANE\nDOE,USER ENTERED"}, {parcel("12348", "2", "JONES")})
             .replace("\r\n", "\n"),
         {}, 6},
        {"LF, stray CR", smallFile({}, parcels).replace("\r\n", "\n").replace("SMITH\nJOHN", "SMITH\rJOHN"),
         {"000000000000012347=1 SMITH\rJOHN", "000000000000012348=2 JONES"}},
        // A line feed in the folio number of a short line: neither a line nor two.
        {"CR LF, a line feed in a folio number", smallFile({}, {"12347\nLF,,,1", "12348,,,2"}), {}, 8},
    };
    for (const auto& c : cases) {
        DbFixture fx;
        const bool loaded = LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", c.bytes));
        EXPECT_EQ(loaded, c.refusedLine == 0) << c.what;
        if (!loaded) {
            EXPECT_TRUE(fx.prompt.lastText().contains(QStringLiteral("line %1 ").arg(c.refusedLine)))
                << c.what << ": " << fx.prompt.lastText().toStdString();
            EXPECT_TRUE(fx.de->select<DetailRow>().isEmpty()) << c.what;
            continue;
        }
        QStringList folios;
        // Ordered by folio number, so the list does not depend on the order the load inserted.
        for (const DetailRow& f : fx.de->select<DetailRow>(QStringLiteral("ORDER BY FOLIO_NUM")))
            folios << f.FOLIO_NUM + u'=' + QString::number(f.FACTOR) + u' ' + f.CLNT1_NM;
        EXPECT_EQ(folios, c.folios) << c.what;
    }
}

TEST(DataFile, ALineFeedInsideAValueIsWrittenBackAsItCame) {
    // Line feeds put inside a client name and a contact name of the CR LF fixture.
    QByteArray bytes = fixtureBytes();
    bytes.replace(",UNKNOWN OWNER,", ",UNKNOWN\nOWNER,");
    bytes.replace("Contact Name,JANE DOE,", "Contact Name,JANE\nDOE,");
    DbFixture fx;
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
    EXPECT_EQ(folio(*fx.de, "0")->CLNT1_NM, "UNKNOWN\nOWNER");
    // The tax item must still hold three folios: the line feed neither split one off nor joined
    // two.
    EXPECT_EQ(fx.de->folioCount("05120BE3"), 3);
    EXPECT_EQ(fx.de->districtByCodes("41", "764", "BD", "1")->CONT_NM, "JANE\nDOE");
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak")), -1);
    // Saving writes each line feed back inside its value, so the file equals the input.
    EXPECT_EQ(fx.readFile("a.csv"), bytes);
}

// In a file of LF lines a line feed that cuts a label's name, the header or a
// ministry line leaves lines that a load would pass over, keeping the value's
// default; one that cuts the column header leaves its rest to be read as a folio.
TEST(DataFile, AnLfFileWithALineCutByALineFeedIsRefusedNamingTheLine) {
    // The parcel column header with "|" after its first `n` characters.
    auto headerCut = [](qsizetype n) { return datafile::ParcelHeader().toLatin1().insert(n, '|'); };
    // The length of the whole column header, for a cut before its last character.
    const qsizetype header = datafile::ParcelHeader().size();
    const struct {
        QByteArray text;     // as in the file, with "|" where the line feed cuts it
        int after = 0;       // the line refused, counted from the one the text begins on
        const char* is = ""; // what the message calls that line
    } cases[] = {
        {"Contact Na|me,JANE DOE,"},
        {"Requisition |Amount,12500.00,"},
        {"Regional District N|ame,Cariboo Regional District,"},
        {"LUMO Disk Creation Da|te,2024-01-15,"},
        {"LUMO Disk Creation Date|,2024-01-15,"}, // a label line without its marker
        // Outside the tax items the parts would be passed over, leaving the year, the
        // fee or a band as they were.
        {"LUMO| DATA FOR YEAR 2024"},
        {"MINISTRY| INFORMATION"},
        {"Collection Fee,0.0|5250,54"},
        {"Collection Fee,0.05250,5|4", 1},
        {"Acreage Rate,5,20,1.00,100.0|0,12.50,51"},
        // The rest of a cut column header would be a folio made of the header's words.
        {headerCut(22), 0, "not a whole parcel column header"}, // FOLIO STA|TUS CODE
        {headerCut(15), 0, "not a whole parcel column header"}, // FOLIO NUMBER,FO|LIO
        {headerCut(datafile::ParcelHeader().indexOf("LINE 2") + 2), 0, // ADDRESS LI|NE 2
         "not a whole parcel column header"},
        {headerCut(header - 1), 0, "not a whole parcel column header"}, // Y/|N
        {headerCut(9), 0, "a parcel line of fewer than 17 fields"}, // FOLIO NUM|BER
    };
    for (const auto& c : cases) {
        const QByteArray cut(c.text);
        SCOPED_TRACE(cut.toStdString());
        // The line as it stands in the fixture, without the mark.
        QByteArray whole = cut;
        whole.replace("|", "");
        QByteArray bytes = fixtureBytes();
        // Where the line starts: at offset 0, or just past a CR LF.
        const qsizetype at = bytes.startsWith(whole) ? 0 : bytes.indexOf("\r\n" + whole) + 2;
        // Guards a line not found: indexOf gives -1, and -1 + 2 is 1, which fails this check.
        ASSERT_TRUE(at == 0 || at > 2);
        // The refused line, counted from one. For Collection Fee,0.05250,5|4 after is 1, so the
        // line named is the one holding 4 alone.
        const int line = int(bytes.left(at).count('\n')) + 1 + c.after;
        bytes.replace(at, whole.size(), QByteArray(cut).replace("|", "\n"));
        // The cut's line feed goes in first, then every CR LF becomes LF.
        bytes.replace("\r\n", "\n");

        // Loaded over a file that loaded, so that anything stored would show.
        DbFixture fx;
        // A good file is loaded first so the refused load has tables to leave alone.
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("b.csv", fixtureBytes())));
        // Every folio's NET becomes 1; a refused load that still wrote folios from the file would
        // change it, and the snapshot would differ.
        fx.de->exec(QStringLiteral("UPDATE Detail SET NET = 1"));
        const QStringList before = snapshot(*fx.de);
        const double rate = fx.state.CollectionFeeRate;
        // Prompts from the first load are dropped so only the refusal is counted.
        fx.prompt.shown.clear();
        EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
        EXPECT_EQ(snapshot(*fx.de), before);
        EXPECT_EQ(fx.state.CollectionFeeRate, rate);
        EXPECT_EQ(fx.prompt.shown.size(), 1);
        const QString text = fx.prompt.lastText();
        EXPECT_TRUE(text.startsWith("The file " + fx.file("a.csv") + " cannot be loaded: "))
            << text.toStdString();
        // The message names the line and says what it is.
        EXPECT_TRUE(text.contains(QStringLiteral("and line %1 is %2").arg(line).arg(c.is))) << text.toStdString();
        EXPECT_FALSE(text.contains("line 0")) << text.toStdString();
    }
}

// The program's own save of a name holding a line feed, turned LF-only by another
// tool: the load names the line the line feed ends and says what to do with that
// line, and what it says gives the names back when followed.
TEST(DataFile, ALineCutInAnLfFileIsToldHowToMendThatLine) {
    DbFixture saved;
    ASSERT_TRUE(LoadRequisitionFile(saved.ctx, saved.writeFile("a.csv", fixtureBytes())));
    // char(10) is a line feed in SQLite; one client name gets it between its two words.
    saved.de->exec(QStringLiteral(
        "UPDATE Detail SET CLNT1_NM = 'SMITH' || char(10) || 'JOHN' WHERE CLNT1_NM = 'SMITH JOHN'"));
    ASSERT_EQ(SaveRequisitionFile(saved.ctx, "2024", saved.file("a.csv"), saved.file("a.bak")), -1);
    const QByteArray own = saved.readFile("a.csv");
    // The same file with its line ends turned to LF only, as another tool might leave it.
    const QByteArray lf = QByteArray(own).replace("\r\n", "\n");
    const qsizetype at = lf.indexOf("SMITH\n");
    ASSERT_GT(at, 0);
    // The line holding the first part of the name, counted from one.
    const int line = int(lf.left(at).count('\n')) + 1;

    // The line feed after line n (counting from 1), replaced.
    auto replacingEnd = [](QByteArray bytes, int n, const char* by) {
        // Finds the n-th line feed by searching on from the last one found; the bytes must hold at
        // least n.
        qsizetype i = -1;
        for (int k = 0; k < n; ++k) i = bytes.indexOf('\n', i + 1);
        return bytes.replace(i, 1, by);
    };
    // %1 is the line named, %2 the line after it and %3 the line before it.
    const QString told = QStringLiteral(
        ", so it is not clear whether a line end cut it short; line %1 ends with LF: in a text "
        "editor, join line %2 back onto line %1 if that line end cuts a value, or line %1 back onto "
        "line %3 if the line end before it does; otherwise end line %1 and the line before it with "
        "CR LF, then load it again.");
    {
        DbFixture fx;
        EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", lf)));
        // The line feed cuts the parcel line short, so the line named is the one holding the first
        // part of the name.
        EXPECT_EQ(fx.prompt.lastText(),
                  "The file " + fx.file("a.csv") + " cannot be loaded: its lines do not end in CR LF, "
                  "and line " + QString::number(line) + " is a parcel line of fewer than 17 fields" +
                      told.arg(line).arg(line + 1).arg(line - 1));
    }
    // Refused, told how to mend line `at`.
    auto expectToldAt = [&](const QByteArray& bytes, int at) {
        DbFixture fx;
        EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
        EXPECT_TRUE(fx.prompt.lastText().endsWith(told.arg(at).arg(at + 1).arg(at - 1)))
            << fx.prompt.lastText().toStdString();
    };
    {
        // Joined again: the name is whole.
        DbFixture fx;
        // Joining the next line back removes the line feed itself, so the name's two parts meet
        // with no blank.
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", replacingEnd(lf, line, ""))));
        EXPECT_EQ(folio(*fx.de, "12345678901")->CLNT1_NM, "SMITHJOHN");
        // The join neither gains nor loses a folio.
        EXPECT_EQ(fx.de->select<DetailRow>().size(), saved.de->select<DetailRow>().size());
    }

    // A parcel line the ministry wrote short, in an LF file: once it and the line
    // before it end with CR LF it is read as it stands.
    QByteArray shortLine = fixtureBytes().replace("SMITH JOHN,123 MAIN ST,QUESNEL BC,V2J 1A1,,,LOT 1 "
                                                  "PLAN 1234,4000.5,210.03,",
                                                  "SMITH JOHN");
    // This parcel line is short in the file itself, not cut by a line feed.
    shortLine.replace("\r\n", "\n");
    // The short parcel line, counted from one.
    const int shortAt = int(shortLine.left(shortLine.indexOf("SMITH JOHN")).count('\n')) + 1;
    expectToldAt(shortLine, shortAt);
    {
        DbFixture fx;
        // Ends the short line and the line before it with CR LF. Putting a CR before a line feed
        // leaves the count of line feeds as it was, so the second call still finds the right one.
        const QByteArray mended =
            replacingEnd(replacingEnd(shortLine, shortAt, "\r\n"), shortAt - 1, "\r\n");
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", mended)))
            << fx.prompt.lastText().toStdString();
        EXPECT_EQ(folio(*fx.de, "12345678901")->CLNT1_NM, "SMITH JOHN");
        // Fields the short line lacks load as zero.
        EXPECT_EQ(folio(*fx.de, "12345678901")->NET, 0);
    }

    // A value cut where its first part still makes a parcel line of 17 fields: the
    // line named is the rest, and joining it onto the line before gives it back.
    QByteArray tail = fixtureBytes().replace(",3999.5,209.97,Y\r\n", ",3999.5,209.97,\r\nY\r\n");
    // The override Y is moved to a line of its own; the parcel line before it still holds 17
    // fields.
    tail.replace("\r\n", "\n");
    // indexOf finds the line feed ending the parcel line, which lies on the parcel's own line; Y's
    // line is one further, hence + 2.
    const int tailAt = int(tail.left(tail.indexOf("\nY\n")).count('\n')) + 2;
    expectToldAt(tail, tailAt);
    {
        DbFixture fx;
        // Removing the line feed after line tailAt - 1 joins Y back on as the override field.
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", replacingEnd(tail, tailAt - 1, ""))))
            << fx.prompt.lastText().toStdString();
        EXPECT_EQ(folio(*fx.de, "12345678903")->OVERRIDE, "Y");
    }
}

// Names, addresses, legal descriptions and label values full of line feeds, many
// more than the file has line ends, some of them before texts that begin other
// kinds of line: the saved file loads back into the same rows and saves the same.
TEST(DataFile, ValuesFullOfLineFeedsComeBackTheSame) {
    DbFixture fx;
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", fixtureBytes())));
    // Values that begin with a line feed and then text that would start another kind of line: a
    // section header, a file header, a label name or an acreage line.
    const QStringList looks = {"\nMINISTRY INFORMATION", "X\nDISTRICT INFORMATION",
                               "\nPARCEL DETAIL INFORMATION", "\nLUMO DATA FOR YEAR 2020",
                               "\nGroup", "\n", "\n\n\n", "A\n", "Acreage Rate\nBase"};
    // Alternates a letter and a line feed up to width characters, the letter stepping by two;
    // width 5 and n 0 give A, LF, C, LF.
    auto feeds = [](int width, int n) {
        QString v;
        while (v.size() + 2 <= width) v += QChar(char16_t(u'A' + (n + v.size()) % 26)) + QStringLiteral("\n");
        return v;
    };
    int n = 0;
    for (DetailRow f : fx.de->select<DetailRow>(QStringLiteral("ORDER BY id"))) {
        // Every third folio takes one of the lookalike values as its name; the rest get a name
        // full of line feeds.
        f.CLNT1_NM = n % 3 ? feeds(datafile::kClientNameWidth, n) : looks[n % looks.size()];
        for (QString* a : {&f.ADDR1, &f.ADDR2, &f.ADDR3, &f.ADDR4, &f.ADDR5})
            *a = feeds(datafile::kAddressWidth, ++n);
        f.LEGAL_DESC = looks[++n % looks.size()];
        if (f.FOLIO_NUM == PadFolioNumber("0")) {
            // Its line would start with a comma, then its status code, a line
            // feed, and its other 17 fields: a whole line of their own. A code
            // holds no line end, so the line feed is written as a blank.
            f.FOLIO_STAT_CD = "\n";
            f.INACTIVE = "INACTIVE";
            f.CLNT1_NM = "NO NUMBER";
            f.ADDR1 = f.ADDR2 = f.ADDR3 = f.ADDR4 = f.ADDR5 = f.LEGAL_DESC = "";
        }
        fx.de->update(f);
    }
    for (DistrictRow d : fx.de->districts()) {
        d.REG_NM = looks[++n % looks.size()];
        // A line feed before Group, the name of a label.
        d.CONT_NM = "JANE\nGroup";
        d.CONT_PH = feeds(20, n);
        fx.de->update(d);
    }
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("b.csv"), fx.file("b.bak")), -1);
    const QByteArray saved = fx.readFile("b.csv");
    // Line feeds outside a CR LF outnumber the file's CRs more than three times, so the values
    // hold far more line feeds than the file has line ends.
    EXPECT_GT(saved.count('\n') - saved.count("\r\n"), 3 * saved.count('\r'));

    // Every row but its id, in a fixed order.
    auto rows = [](DE& de) {
        QStringList out = rowTexts(de.select<DistrictRow>()) + rowTexts(de.select<DetailRow>()) +
                          rowTexts(de.select<AcreageRateRow>());
        out.sort();
        return out;
    };
    // The status code, a blank once its line feed is, is written empty as blank
    // codes are, and comes back as the default.
    EXPECT_TRUE(saved.contains("\r\n,,,0,,,,NO NUMBER,")) << "the status code's line feed";
    // Looked up by its padded number.
    std::optional<DetailRow> noNumber = folio(*fx.de, "0");
    ASSERT_TRUE(noNumber);
    // A blank status code reads back as 1, so the original row is given that value before the two
    // databases are compared.
    noNumber->FOLIO_STAT_CD = "1";
    fx.de->update(*noNumber);
    DbFixture again;
    ASSERT_TRUE(LoadRequisitionFile(again.ctx, again.writeFile("b.csv", saved)))
        << again.prompt.texts().join("\n").toStdString();
    // The reloaded rows must equal the saved ones.
    EXPECT_EQ(rows(*again.de), rows(*fx.de));
    ASSERT_EQ(SaveRequisitionFile(again.ctx, "2024", again.file("b.csv"), again.file("b.bak")), -1);
    // A second save of the reloaded data gives the same bytes.
    EXPECT_EQ(again.readFile("b.csv"), saved);
}

// ------------------------------------------------------------------ reading rules

TEST(DataFile, LabelLinesAndTheirPaddingRules) {
    DbFixture fx;
    // Label names match whatever their case, codes are padded with zeros from the trimmed value, a
    // repeated label keeps its last value that is not empty (556, not the empty one after it), and
    // the blank in 1 234.50 is ignored.
    const QByteArray bytes = smallFile(
        {"regional district code, 5,CONSTANT", "Jurisdiction Code,123", "JURISDICTION CATALOGUE CODE,BE",
         "Jurisdiction Item,1,CONSTANT", "Group, 1234567,CONSTANT", "Regional District Name,X",
         "Contact Name, A B ,USER ENTERED", "Contact Phone Number,555",
         "Contact Phone Number,556", "Contact Phone Number,,USER ENTERED",
         "Parcel Type (A/F/H/P),f", "Requisition Amount,1 234.50", "Active Count,12",
         " Folio Mask,##", "File IDENTIFIER,777"},
        {"1"});
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
    const DistrictRow d = fx.de->districts().front();
    EXPECT_EQ(d.REG_DIST, "05"); // padded from the trimmed value
    EXPECT_EQ(d.GROUP, "01234567");
    EXPECT_EQ(d.key(), "05123BE1");
    EXPECT_EQ(d.REG_NM, "0X");
    EXPECT_EQ(d.CONT_NM, " A B ");
    EXPECT_EQ(d.CONT_PH, "556");
    EXPECT_EQ(d.TAX_TYPE, "f");
    EXPECT_DOUBLE_EQ(d.PARQ_AMT, 1234.5);
    EXPECT_EQ(d.ACT_Y, 12);
    EXPECT_EQ(d.FOLIO_MASK, ""); // a leading blank defeats the label
    EXPECT_EQ(d.FILE_ID, "777");
    // The one parcel line, 1, belongs to this item.
    EXPECT_EQ(fx.de->folios(d.key(), FolioOrder::FolioNumber).size(), 1);
}

TEST(DataFile, ParcelFieldsDefaultsAndConversions) {
    DbFixture fx;
    const QString longName = QString(75, u'N');
    // Parcel lines for the conversions: a folio number with dashes, a blank and a point; a blank
    // code; amounts with a blank or a trailing letter; flags in lower case or spelled out; a name
    // with apostrophes and over 70 characters; a 21-digit folio number; a comma and a tab; commas
    // and blanks; and the section header again.
    const QByteArray bytes = smallFile(
        {"Folio Mask,#########"},
        {"12-34 5.6,3,A", "2, ,,,,,,NAME,,,,,,,100.25,5.25,y", "3,,,,1 234.50,12.5X,y,,,,,,,,,,YES,y",
         "4,,,,,,YES,NAME,,,,,,,,, N,N", "5,,,,,,,'O'Brien " + longName + ",,,,,,,,,,",
         "123456789012345678901,,,,,,,,,,,,,,,", ",\t", " , ,", "PARCEL DETAIL INFORMATION"});
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
    DE& de = *fx.de;
    // Seven folios: the line of commas and blanks and the repeated header add none.
    EXPECT_EQ(de.select<DetailRow>().size(), 7);

    // 12-34 5.6 keeps only its digits, 123456.
    const DetailRow a = *folio(de, "123456");
    EXPECT_EQ(a.FOLIO_DISP, "000123456"); // nine "#": the last nine digits
    EXPECT_EQ(a.FOLIO_STAT_CD, "3");
    EXPECT_EQ(a.FOLIO_SOURCE_CD, "A");
    // A line that stops before the factor gets 0 for it.
    EXPECT_DOUBLE_EQ(a.FACTOR, 0);
    EXPECT_EQ(a.INACTIVE, " ");
    EXPECT_EQ(a.OVERRIDE, "");

    const DetailRow b = *folio(de, "2");
    EXPECT_EQ(b.FOLIO_STAT_CD, " "); // a blank is a value
    // 100.25 + 5.25 = 105.5.
    EXPECT_DOUBLE_EQ(b.LEVY, 105.5);
    EXPECT_EQ(b.OVERRIDE, "Y");      // "y" is stored as "Y"

    const DetailRow c = *folio(de, "3");
    EXPECT_DOUBLE_EQ(c.ACT_PTAX, 1234.5);
    // 12.5X reads as 12.5, the trailing letter ignored.
    EXPECT_DOUBLE_EQ(c.TXB_PTAX, 12.5);
    EXPECT_EQ(c.EXEMPT_IND, "Y");
    // GRANT comes with the exemption, as for the grant folio of the fixture.
    EXPECT_EQ(c.GRANT, "GRANT");
    // YES in the override field gives Y, and y in the last field gives INACTIVE.
    EXPECT_EQ(c.OVERRIDE, "Y");
    EXPECT_EQ(c.INACTIVE, "INACTIVE");

    const DetailRow d = *folio(de, "4");
    EXPECT_EQ(d.EXEMPT_IND, ""); // only "Y" or "y" alone
    // An override field of a blank and N gives a blank, and N in the last field gives a blank too.
    EXPECT_EQ(d.OVERRIDE, " ");
    EXPECT_EQ(d.INACTIVE, " ");

    const DetailRow e = *folio(de, "5");
    // Apostrophes are removed and the name is cut to 70 characters.
    EXPECT_EQ(e.CLNT1_NM.size(), 70);
    EXPECT_TRUE(e.CLNT1_NM.startsWith("OBrien NNN"));

    EXPECT_TRUE(folio(de, "456789012345678901"));            // the last 18 digits
    EXPECT_TRUE(folio(de, "000000000000000000"));            // the line of a comma and a tab
}

TEST(DataFile, MinistryLinesAndLaterHeaders) {
    DbFixture fx;
    // The header may carry trailing commas, and a later header replaces the year.
    const QByteArray bytes = ansiLines({
        "LUMO DATA FOR YEAR 2030,,,", "MINISTRY INFORMATION", "collection fees,0.06", "COLLECTION FEE,,55",
        "Acreage Rate, 0, 10,25.00,100.00,2.50, 52", "ACREAGE RATE,BASE,CEALING", "ACREAGE RATE,5,,7",
        "PRINT DESTINATION,PRINTER", "TOTAL,5", "LUMO DATA FOR YEAR 2015",
        "Collection Fee,0.07,60",  // no section current: ignored
        "DISTRICT INFORMATION", "Jurisdiction Code,001", "DISTRICT INFORMATION,,,",
        "district information", "Jurisdiction Code,002"});
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
    const LumoSystemRow s = *fx.de->lumoSystem();
    // The second header's year wins.
    EXPECT_EQ(s.Year, "2015");
    EXPECT_DOUBLE_EQ(s.CollectionFee, 0.06);
    // The fee comes from the collection fees line and the key from COLLECTION FEE,,55, whose empty
    // fee leaves 0.06 in place.
    EXPECT_EQ(s.CollectionFeeKey, 55);
    EXPECT_DOUBLE_EQ(fx.state.CollectionFeeRate, 0.06);
    const QList<AcreageRateRow> rates = fx.de->acreageRates();
    // Two bands: the line ACREAGE RATE,BASE,CEALING is not taken as a rate.
    ASSERT_EQ(rates.size(), 2);
    EXPECT_EQ(rates[0].Cealing, 10);
    EXPECT_DOUBLE_EQ(rates[0].OverBase, 2.5);
    EXPECT_EQ(rates[0].KeyNumber, 52);
    EXPECT_EQ(rates[1].Base, 5);
    // A missing ceiling does not shift the fields after it: 7 is the increment.
    EXPECT_DOUBLE_EQ(rates[1].Increment, 7);
    const QList<DistrictRow> items = fx.de->districts();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].FILE_ID, "001");
    EXPECT_EQ(items[1].FILE_ID, "002");
    EXPECT_EQ(items[1].JUR_DIST, "002");
}


TEST(DataFile, FirstLineWithoutHeaderIsSkippedAndTheYearIsTheCurrentOne) {
    DbFixture fx(2026);
    // A header in lower case is not taken as the header; the year is the fixture's, 2026, and the
    // rest still loads.
    const QByteArray bytes = smallFile({"Jurisdiction Code,001"}, {"1"}, "lumo data for year 2010");
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
    EXPECT_EQ(fx.de->lumoSystem()->Year, "2026");
    EXPECT_EQ(fx.de->select<DetailRow>().size(), 1);
}

TEST(DataFile, AHeaderYearOfExactly2000Loads) {
    DbFixture fx(2026);
    // 2000 is the lowest year accepted; 1999 is refused in the failed-load cases.
    const QByteArray bytes = smallFile({"Jurisdiction Code,001"}, {"1"}, "LUMO DATA FOR YEAR 2000");
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", bytes)));
    EXPECT_TRUE(fx.prompt.shown.isEmpty()) << fx.prompt.lastText().toStdString();
    EXPECT_EQ(fx.de->lumoSystem()->Year, "2000");
    EXPECT_EQ(fx.de->select<DetailRow>().size(), 1);
}

// ------------------------------------------------------------------ failed loads

TEST(DataFile, FailedLoadLeavesTablesRateAndFileAsTheyWere) {
    // 32,770 characters before the comma, past the 16-bit line position.
    const QString farComma = QString(32770, u'x') + u',';
    const struct {
        const char* what;
        QByteArray bytes;
        // Text the one message must contain.
        QString message;
    } cases[] = {
        {"year before 2000", smallFile({}, {}, "LUMO DATA FOR YEAR 1999"),
         "names the year \"1999\", where a year of four digits from 2000 on is expected."},
        {"short year", smallFile({}, {}, "LUMO DATA FOR YEAR 20"), "names the year \"20\""},
        {"year not digits", smallFile({}, {}, "LUMO DATA FOR YEAR 201X"), "names the year \"201X\""},
        {"not a data file", ansiLines({"FOLIO,NAME", "1,SMITH", "2,JONES"}),
         "is not a LUMO data file"},
        {"same key twice",
         smallFile({"Jurisdiction Code,001", "Regional District Code,41", "DISTRICT INFORMATION",
                    "Jurisdiction Code,001", "Regional District Code,41"},
                   {"1"}),
         "holds more than one tax item with the key \"41001   \""},
        // Saved, the codes lose their blanks, and the file could not be loaded again.
        {"same key once saved",
         smallFile({"Jurisdiction Code,001 ", "Regional District Code,41", "DISTRICT INFORMATION",
                    "Jurisdiction Code, 001", "Regional District Code,41"},
                   {"1"}),
         "holds more than one tax item with the key \"41001   \" once the blanks"},
        {"parcel line before any tax item",
         ansiLines({"LUMO DATA FOR YEAR 2024", "PARCEL DETAIL INFORMATION", "1,,,1"}),
         "Unexpected error # 3021 Debug (  11-192) occurred: "},
        {"overlong field", smallFile({}, {"1," + farComma}), "Unexpected error # 6 Debug (  11-020) occurred: Overflow"},
        {"count out of range", smallFile({"Active Count,1E12"}, {}),
         "Unexpected error # 6 Debug (  10) occurred: Overflow"},
        // Numbers a double cannot hold end the load like a count out of range.
        {"amount too large", smallFile({"Requisition Amount,1E400,USER ENTERED"}, {}),
         "Unexpected error # 6 Debug (  10) occurred: Overflow"},
        {"amount at the limit", smallFile({"Calculated Net Amount,1.79769313486232E+308"}, {}),
         "Unexpected error # 6 Debug (  10) occurred: Overflow"},
        {"collection fee", ansiLines({"LUMO DATA FOR YEAR 2024", "MINISTRY INFORMATION",
                                      "Collection Fee,1D309,54"}),
         "Unexpected error # 6 Debug (  8b) occurred: Overflow"},
        {"acreage increment", ansiLines({"LUMO DATA FOR YEAR 2024", "MINISTRY INFORMATION",
                                         "Acreage Rate,0,5," + QString(400, u'9')}),
         "Unexpected error # 6 Debug (  9-050) occurred: Overflow"},
        {"factor", smallFile({}, {"1,,,1E400"}),
         "Unexpected error # 6 Debug (  11-040) occurred: Overflow"},
        {"net tax in hex", smallFile({}, {"1,,,1,,,,NAME,,,,,,,&H" + QString(300, u'F')}),
         "Unexpected error # 6 Debug (  11-150) occurred: Overflow"},
        {"fee in octal", smallFile({}, {"1,,,1,,,,NAME,,,,,,,5,&O" + QString(400, u'7')}),
         "Unexpected error # 6 Debug (  11-160) occurred: Overflow"},
        {"levy", smallFile({}, {"1,,,1,,,,NAME,,,,,,,1.7E308,1.7E308"}),
         "Unexpected error # 6 Debug (  11-216) occurred: Overflow"},
        // So near the limit that the 15 digits the writer would give back are beyond it.
        {"amount whose digits could not be written", smallFile({"Requisition Amount,1.7976931348623157E308"}, {}),
         "Unexpected error # 6 Debug (  10) occurred: Overflow"},
        {"factor whose digits could not be written", smallFile({}, {"1,,,-1.7976931348623157E308"}),
         "Unexpected error # 6 Debug (  11-040) occurred: Overflow"},
        {"levy whose digits could not be written",
         smallFile({}, {"1,,,1,,,,NAME,,,,,,,8.9884656743115785E307,8.9884656743115785E307"}),
         "Unexpected error # 6 Debug (  11-216) occurred: Overflow"},
    };
    // Each case runs over a good load, with a fee rate unlike the file's, so any change a refused
    // load made to the tables or the rate would show.
    for (const auto& c : cases) {
        DbFixture fx;
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("good.csv", fixtureBytes())));
        fx.state.CollectionFeeRate = 0.07;
        const QStringList before = snapshot(*fx.de);
        const QString path = fx.writeFile("bad.csv", c.bytes);

        EXPECT_FALSE(LoadRequisitionFile(fx.ctx, path)) << c.what;
        // Exactly one message, shown as critical.
        ASSERT_EQ(fx.prompt.shown.size(), 1) << c.what;
        EXPECT_TRUE(fx.prompt.lastText().contains(c.message))
            << c.what << ": " << fx.prompt.lastText().toStdString();
        EXPECT_EQ(fx.prompt.shown.back().icon, PromptIcon::Critical);
        EXPECT_EQ(snapshot(*fx.de), before) << c.what;
        EXPECT_DOUBLE_EQ(fx.state.CollectionFeeRate, 0.07) << c.what;
        // The refused file is left on disk as it was.
        EXPECT_EQ(fx.readFile("bad.csv"), c.bytes) << c.what;
    }
}

TEST(DataFile, MissingOrEmptyFileFailsWithoutMessage) {
    DbFixture fx;
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("good.csv", fixtureBytes())));
    const QStringList before = snapshot(*fx.de);
    // A file that does not exist fails with no message.
    EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.file("missing.csv")));
    EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.writeFile("empty.csv", {})));
    // Nothing but a byte-order mark, ^Z and line ends is an empty file too.
    EXPECT_FALSE(LoadRequisitionFile(
        fx.ctx, fx.writeFile("ends.csv", "\xEF\xBB\xBF\x1A" + QByteArray("\r\n").repeated(10))));
    // A file of line feeds alone counts as empty too.
    EXPECT_FALSE(LoadRequisitionFile(fx.ctx, fx.writeFile("feeds.csv", QByteArray(100, '\n'))));
    EXPECT_TRUE(fx.prompt.shown.isEmpty());
    EXPECT_EQ(snapshot(*fx.de), before);
}

TEST(DataFile, AFileThisUserMayNotReadIsNamedWithTheReason) {
    DbFixture fx;
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("good.csv", fixtureBytes())));
    const QStringList before = snapshot(*fx.de);
    // Other users may pass through the folder, so the file's own rights decide the read.
    QFile::setPermissions(fx.dir(), QFile::permissions(fx.dir()) | QFileDevice::ExeOther);
    const QString path = fx.writeFile("theirs.csv", fixtureBytes());
    bool loaded = true;
    {
        // The load runs while Unreadable is in scope; its reason() is the text the message must
        // end with.
        test::Unreadable unreadable(path);
        loaded = LoadRequisitionFile(fx.ctx, path);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(fx.prompt.lastText(),
              "Unexpected error # 75 Debug (  1-19) occurred: The data file " + path +
                  " could not be read: " + test::Unreadable::reason());
    EXPECT_EQ(snapshot(*fx.de), before);
}

// ------------------------------------------------------------------ writing

TEST(DataFile, EmptyTablesWriteTheBareLayout) {
    DbFixture fx(2026);
    // A year of ? is written as the fixture's year, 2026.
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "?", fx.file("a.csv"), fx.file("a.bak")), -1);
    // Empty tables write only the header, the ministry section with its default fee line, the
    // acreage header and empty lines.
    EXPECT_EQ(fx.readFile("a.csv"),
              ansiLines({"LUMO DATA FOR YEAR 2026", "", "MINISTRY INFORMATION",
                         "Collection Fee,0.05250,54", datafile::kAcreageHeader, "", "", "", "", "",
                         ""}));
    EXPECT_FALSE(QFile::exists(fx.file("a.bak"))); // nothing to keep

    // A year with a trailing blank is written as given.
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024 ", fx.file("a.csv"), fx.file("a.bak")), -1);
    EXPECT_TRUE(fx.readFile("a.csv").startsWith("LUMO DATA FOR YEAR 2024 \r\n"));
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "", fx.file("a.csv"), fx.file("a.bak")), -1);
    EXPECT_TRUE(fx.readFile("a.csv").startsWith("LUMO DATA FOR YEAR 2026\r\n"));
    // The third save keeps the second save's file as its backup.
    EXPECT_TRUE(fx.readFile("a.bak").startsWith("LUMO DATA FOR YEAR 2024 \r\n"));
}

TEST(DataFile, WriterRendersValuesAndDropsCommasFromTexts) {
    DbFixture fx;
    // Lower-case tax type and sort order, a comma in the contact name and at the end of the phone
    // number, and amounts that test the masks: 0.125 becomes 0.13 and 2.00005 becomes 2.0001.
    DistrictRow d = fx.addDistrict("41", "764", "BD", "1", "p");
    d.CONT_NM = "DOE, JANE";
    d.CONT_PH = "O'Hara,";
    d.SORTORDER = "n";
    d.PARQ_AMT = 0.125;
    d.TOT_FACTOR = 2.00005;
    fx.de->update(d);
    // A client name with commas and runs of blanks, written as two words with one blank between.
    DetailRow f = fx.addFolio(d, "12345", "SMITH,   JOHN ,");
    f.FOLIO_STAT_CD = "3";
    f.FOLIO_SOURCE_CD = "A";
    f.FACTOR = 0.5;
    f.ACT_PTAX = 0.004;
    f.TXB_PTAX = -7.25;
    f.EXEMPT_IND = "y";
    f.ADDR1 = "1 O'NEIL \"ST\"";
    f.ADDR2 = "LINE\r\nBREAK";
    f.NET = 1234.5;
    f.OVERRIDE = "Y";
    f.INACTIVE = "INACTIVE";
    fx.de->update(f);
    // A folio number of all zeros is written with an empty first field.
    fx.addFolio(d, "000000000000000000", "ZERO");
    DetailRow tiny = fx.addFolio(d, "777", "TINY");
    // A factor small enough to need an exponent; it reads back exactly.
    tiny.FACTOR = 1.5e-10;
    fx.de->update(tiny);

    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak")), -1);
    const QStringList lines = fromAnsi(fx.readFile("a.csv")).split("\r\n");
    // The comma in the contact name goes, leaving one blank.
    EXPECT_TRUE(lines.contains("Contact Name,DOE JANE,USER ENTERED"));
    EXPECT_TRUE(lines.contains("Contact Phone Number,O'Hara,USER ENTERED")); // labels keep quotes
    EXPECT_TRUE(lines.contains("Parcel Type (A/F/H/P),P,USER ENTERED"));
    EXPECT_TRUE(lines.contains("Sort Order (F/N),N,USER ENTERED"));
    EXPECT_TRUE(lines.contains("Requisition Amount,0.13,USER ENTERED"));
    EXPECT_TRUE(lines.contains("Total Active Parcel Factor (Only P),2.0001,CALCULATED"));
    EXPECT_TRUE(lines.contains(",,,1,,,,ZERO,,,,,,,,,"));
    // The factor .5 loses its leading zero, 0.004 is written 0, y becomes Y, quotes and the
    // apostrophe leave the address, CR LF becomes a blank, the zero fee is written empty and
    // INACTIVE is written Y.
    EXPECT_TRUE(lines.contains("12345,3,A,.5,0,-7.25,Y,SMITH JOHN,1 ONEIL ST,LINE BREAK,,,,,1234.5,,Y,Y"));

    // Read back, every field stays in its place.
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.file("a.csv")));
    const DetailRow back = *folio(*fx.de, "12345");
    EXPECT_EQ(back.CLNT1_NM, "SMITH JOHN");
    EXPECT_EQ(back.ADDR1, "1 ONEIL ST");
    EXPECT_EQ(back.ADDR2, "LINE BREAK");
    EXPECT_DOUBLE_EQ(back.NET, 1234.5);
    EXPECT_EQ(back.INACTIVE, "INACTIVE");
    EXPECT_EQ(folio(*fx.de, "777")->FACTOR, 1.5e-10);
    // The contact name reads back in its cleaned form.
    EXPECT_EQ(fx.de->districts().front().CONT_NM, "DOE JANE");
}

// A line feed stays in a name (the file's lines end CR LF), but never stands in a
// code, where the reader would take it for the end of the line.
TEST(DataFile, WriterKeepsLineFeedsOutOfCodes) {
    DbFixture fx;
    DistrictRow d = fx.addDistrict("41", "764", "BD", "1");
    // Line feeds in a code of the tax item and in two folio codes; the writer drops them there, so
    // the key reads back whole.
    d.JUR_ITEM = "\n1";
    d.CONT_NM = "JANE\nDOE";
    fx.de->update(d);
    DetailRow f = fx.addFolio(d, "12345", "SMITH\nJOHN");
    f.FOLIO_STAT_CD = "3\n";
    f.FOLIO_SOURCE_CD = "\nA";
    fx.de->update(f);

    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak")), -1);
    const QStringList lines = fromAnsi(fx.readFile("a.csv")).split("\r\n");
    EXPECT_TRUE(lines.contains("Jurisdiction Item,1,CONSTANT"));
    EXPECT_TRUE(lines.contains("Contact Name,JANE\nDOE,USER ENTERED"));
    EXPECT_TRUE(lines.contains("12345,3,A,1,,,,SMITH\nJOHN,,,,,,,,,"));

    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.file("a.csv")));
    const DistrictRow item = fx.de->districts().front();
    EXPECT_EQ(item.key(), "41764BD1");
    EXPECT_EQ(item.CONT_NM, "JANE\nDOE");
    const DetailRow back = *folio(*fx.de, "12345");
    EXPECT_EQ(back.FOLIO_STAT_CD, "3");
    EXPECT_EQ(back.FOLIO_SOURCE_CD, "A");
    // The client name keeps its line feed through the save and the load.
    EXPECT_EQ(back.CLNT1_NM, "SMITH\nJOHN");
}

TEST(DataFile, WriterKeepsTheOnlyGoodCopyOnFailure) {
    DbFixture fx;
    const QByteArray old = fixtureBytes();
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("LumoData2024.csv", old)));
    const QString data = fx.file("LumoData2024.csv");

    // The backup cannot be written: nothing is replaced.
    EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", data, fx.file("no/such/dir/x.bak")), 0);
    EXPECT_TRUE(fx.prompt.lastText().startsWith("Unexpected error # 75 Debug (  1) occurred: "));
    EXPECT_EQ(fx.readFile("LumoData2024.csv"), old);

    // A read-only data file is not replaced.
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", data, fx.file("LumoData2024.bak")), 0);
    EXPECT_TRUE(fx.prompt.lastText().contains("Debug (  1)"));
    // Write rights are given back so the later steps can use the file.
    QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(fx.readFile("LumoData2024.csv"), old);

    // The file cannot be created: the old backup stays.
    fx.writeFile("old.bak", "OLD BACKUP");
    const QString elsewhere = fx.file("gone/LumoData2024.csv");
    // The data file's folder does not exist.
    EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", elsewhere, fx.file("old.bak")), 0);
    EXPECT_TRUE(fx.prompt.lastText().contains("Debug (  2)"));
    EXPECT_EQ(fx.readFile("old.bak"), "OLD BACKUP"); // nothing to copy: the old backup stays

    // Success keeps the previous content under the backup name.
    fx.writeFile("LumoData2024.csv", "PREVIOUS");
    // The data file now holds other bytes, so the backup must take exactly those.
    ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", data, fx.file("LumoData2024.bak")), -1);
    EXPECT_EQ(fx.readFile("LumoData2024.bak"), "PREVIOUS");
    EXPECT_EQ(fx.readFile("LumoData2024.csv"), old);
    // filter keeps any name containing LumoData2024.csv, so a leftover temporary file whose name
    // holds it would count.
    EXPECT_EQ(QDir(fx.dir()).entryList(QDir::Files | QDir::Hidden).filter("LumoData2024.csv").size(), 1)
        << "no temporary file is left behind";
}

TEST(DataFile, AFullDiskIsReportedWithTheSystemsReasonAndReplacesNothing) {
    // The disk has room for the smaller of the new file and the backup copy only:
    // it cuts the write of the larger one short, or refuses to keep it once
    // written. Whichever fails, the data file and the last backup stay as they were.
    const QByteArray old = fixtureBytes();
    // The fixture must exceed 4,096 bytes, so a room of 4,096 is too small for the new data file.
    ASSERT_GT(old.size(), 4096);
    // A previous data file 8,192 bytes larger than the new one: its backup copy is the larger
    // file.
    const QByteArray larger = old + QByteArray(8192, 'x');
    // Room for the new data file with 1,024 bytes to spare, but not for the larger backup copy.
    const qint64 room = old.size() + 1024;
    enum Fault { WriteCutShort, SyncRefused };
    struct Case {
        const char* what;
        Fault fault;
        qint64 room;         // the largest file the disk takes
        QByteArray previous; // the data file's content before the save
        const char* failing; // the file that does not fit
        const char* name;
    } cases[] = {
        {"data file cut short", WriteCutShort, 4096, "PREVIOUS", "The data file ", "a.csv"},
        {"data file refused", SyncRefused, 4096, "PREVIOUS", "The data file ", "a.csv"},
        {"backup cut short", WriteCutShort, room, larger, "The backup copy ", "a.bak"},
        {"backup refused", SyncRefused, room, larger, "The backup copy ", "a.bak"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbFixture fx;
        // The database holds the fixture's data, so the save would write the fixture's bytes
        // again.
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", old)));
        fx.writeFile("a.csv", c.previous);
        fx.writeFile("a.bak", "LAST BACKUP");
        int result = -1;
        QString reason;
        {
            std::optional<FileSizeLimit> limit;
            std::optional<DiskSync> disk;
            if (c.fault == WriteCutShort) {
                // FileSizeLimit cuts short any write past c.room bytes.
                limit.emplace(c.room);
                reason = FileSizeLimit::reason();
            } else {
                // DiskSync refuses, with ENOSPC, to keep a file larger than c.room once written.
                disk.emplace(ENOSPC, c.room);
                reason = disk->reason();
            }
            result = SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak"));
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(fx.prompt.lastText().startsWith("Unexpected error # 75 Debug ("));
        EXPECT_TRUE(fx.prompt.lastText().endsWith(c.failing + fx.file(c.name) +
                                                  " could not be written: " + reason))
            << fx.prompt.lastText().toStdString();
        // Both files are left as they were.
        EXPECT_EQ(fx.readFile("a.csv"), c.previous);
        EXPECT_EQ(fx.readFile("a.bak"), "LAST BACKUP");
        EXPECT_EQ(QDir(fx.dir()).entryList({"a.*"}, QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left behind";
    }
}

TEST(DataFile, ASaveThatCannotReadOrWriteAFileNamesItAndSaysWhy) {
    const QByteArray old = fixtureBytes();
    // LinkToTheOther: a symbolic link to the other file, as the one names itself.
    enum Trouble { None, Unreadable, FolderMissing, FolderInTheWay, LinkToTheOther };
    struct Case {
        const char* what;
        Trouble data, backup;
        const char* step;
        const char* failure; // what the message says of the file, before the reason
    } cases[] = {
        {"data file unreadable", Unreadable, None, "  1", "The data file %1 could not be read: "},
        {"data file's folder missing", FolderMissing, None, "  2",
         "The data file %1 could not be written: "},
        {"backup's folder missing", None, FolderMissing, "  1",
         "The backup copy %1 could not be written: "},
        {"folder at the backup's place", None, FolderInTheWay, "  1",
         "The backup copy %1 could not be written: "},
        {"backup a link to the data file", None, LinkToTheOther, "  1",
         "The backup copy %1 could not be written: "},
        {"data file a link to the backup", LinkToTheOther, None, "  1",
         "The backup copy %1 could not be written: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbFixture fx;
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", old)));
        // Others may go through the folder, as through a shared one.
        QFile::setPermissions(fx.dir(), QFile::permissions(fx.dir()) | QFileDevice::ExeOther);
        QString data = fx.writeFile("a.csv", "PREVIOUS");
        QString backup = fx.writeFile("a.bak", "LAST BACKUP");
        if (c.data == FolderMissing) data = fx.file("gone/a.csv");
        if (c.backup == FolderMissing) backup = fx.file("gone/a.bak");
        if (c.backup == FolderInTheWay) {
            backup = fx.file("b.bak");
            ASSERT_TRUE(QDir(fx.dir()).mkdir("b.bak"));
        }
        if (c.backup == LinkToTheOther) {
            backup = fx.file("b.bak");
            // The backup's name becomes a symbolic link to the data file.
            ASSERT_TRUE(QFile::link(data, backup));
        }
        if (c.data == LinkToTheOther) {
            data = fx.file("b.csv");
            // The data file's name becomes a link to the backup.
            ASSERT_TRUE(QFile::link(backup, data));
        }
        QString reason;
        {
            std::optional<test::Unreadable> unreadable;
            if (c.data == Unreadable) unreadable.emplace(data);
            EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", data, backup), 0);
        }
        const QString text = fx.prompt.lastText();
        // The message names the backup when the backup is the trouble or the data file links to
        // it, otherwise the data file.
        const QString start = "Unexpected error # 75 Debug (" + QString(c.step) + ") occurred: " +
                              QString(c.failure).arg(c.backup != None || c.data == LinkToTheOther
                                                         ? backup
                                                         : data);
        // A reason must follow the start.
        EXPECT_TRUE(text.startsWith(start) && text.size() > start.size()) << text.toStdString();
        if (c.data == Unreadable) {
            EXPECT_EQ(text, start + test::Unreadable::reason());
        }
        if (c.data == LinkToTheOther || c.backup == LinkToTheOther) {
            // Either link is reported as the backup being the data file itself.
            EXPECT_EQ(text, start + "it is the data file " + data + " itself");
        }
        // Both files are unchanged whatever the trouble.
        EXPECT_EQ(fx.readFile("a.csv"), "PREVIOUS");
        EXPECT_EQ(fx.readFile("a.bak"), "LAST BACKUP");
        EXPECT_EQ(QDir(fx.dir()).entryList({"a.*"}, QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left behind";
    }
}

// A user as a message names them.
QString userCalled(uid_t uid) {
    // getpwuid gives null for a uid with no user entry, and then the number is named instead.
    const struct passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : "user number " + QString::number(uid);
}

// The folder and files a group of users share, as the README sets them up.
struct SharedFolder {
    // The default mode 02775 sets the set-group-ID bit, so files made in the folder take the
    // folder's group.
    SharedFolder(DbFixture& fx, const QString& name, mode_t mode = 02775, uid_t owner = 0)
        : path(fx.file(name)) {
        // Others may go through the fixture's folder to the shared one.
        QFile::setPermissions(fx.dir(), QFile::permissions(fx.dir()) | QFileDevice::ExeOther);
        EXPECT_TRUE(QDir(fx.dir()).mkdir(name));
        // own sets the folder's owner, group and mode; the group is the shared one.
        EXPECT_TRUE(own(path, owner, kSharedGroup, mode));
    }
    QString file(const QString& name) const { return path + u'/' + name; }
    QStringList names() const {
        // Hidden and system entries are listed too, so a leftover temporary file would show.
        return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QString path;
};

TEST(DataFile, UsersOfASharedFolderSaveOneDataFileInTurn) {
    // Saving as other users takes root.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to save as other users";
    // With the folder's shared group bit, and without it: the group then comes
    // with the file.
    for (const mode_t folderMode : {mode_t(02775), mode_t(0775)}) {
        SCOPED_TRACE(folderMode);
        DbFixture fx;
        ASSERT_TRUE(LoadRequisitionFile(
            fx.ctx, fx.writeFile("a.csv", smallFile({"Jurisdiction Code,001"}, {"1"}))));
        const SharedFolder shared(fx, "shared", folderMode);
        const QString data = shared.file("LumoData2024.csv"),
                      backup = shared.file("LumoData2024.bak");
        {
            QFile f(data);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("FIRST");
        }
        // The data file belongs to root, with the shared group and rights 0664.
        ASSERT_TRUE(own(data, 0, kSharedGroup, 0664));
        int turn = 0;
        // Users A and B take turns, and A saves again over B's save.
        for (const uid_t user : {kUserA, kUserB, kUserA}) {
            SCOPED_TRACE(++turn);
            QByteArray before;
            ASSERT_TRUE(readFileBytes(data, before));
            {
                // AsUser runs the save as that user, in the shared group, under umask 022, for as
                // long as it lives.
                const AsUser as(user, {kSharedGroup}, 022);
                ASSERT_TRUE(as.ok());
                EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", data, backup), -1)
                    << fx.prompt.lastText().toStdString();
            }
            // The backup holds what the data file held before this turn.
            EXPECT_EQ(fx.readFile("shared/LumoData2024.bak"), before);
            for (const QString& path : {data, backup}) {
                SCOPED_TRACE(path.toStdString());
                const struct stat st = lstatOf(path);
                // Even under umask 022 both files keep group write: rights 0664 and the shared
                // group.
                EXPECT_EQ(st.st_mode & 07777, 0664u);
                EXPECT_EQ(st.st_gid, kSharedGroup);
            }
            EXPECT_EQ(shared.names(), QStringList({"LumoData2024.bak", "LumoData2024.csv"}));
        }
        EXPECT_TRUE(fx.prompt.shown.isEmpty());
    }
}

TEST(DataFile, ABackupTakesTheRightsOfTheFileItKeepsWhateverTheUmask) {
    DbFixture fx;
    const QString data = fx.writeFile("a.csv", "PREVIOUS"), backup = fx.file("a.bak");
    // umask(0) returns the mask in force, which is put back at the end.
    const mode_t umaskWas = ::umask(0);
    int round = 0;
    // Each of six modes under each of three masks, 18 saves in all.
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
        for (const mode_t mode : {0600, 0640, 0644, 0660, 0664, 0666}) {
            SCOPED_TRACE(QString::number(mode, 8).toStdString() + " under umask " +
                         QString::number(mask, 8).toStdString());
            ::umask(mask);
            // Every other round over a backup of other rights, this user's to write.
            if (++round % 2) {
                // In these rounds an old backup exists with owner-only rights unlike the data
                // file's; in the others there is none.
                fx.writeFile("a.bak", "OLDER");
                ASSERT_TRUE(QFile::setPermissions(backup, QFileDevice::ReadOwner |
                                                              QFileDevice::WriteOwner));
            } else {
                QFile::remove(backup);
            }
            ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), mode), 0);
            QByteArray before;
            ASSERT_TRUE(readFileBytes(data, before));
            ASSERT_EQ(SaveRequisitionFile(fx.ctx, "2024", data, backup), -1)
                << fx.prompt.lastText().toStdString();
            EXPECT_EQ(fx.readFile("a.bak"), before);
            // The backup takes the data file's mode even under umask 077.
            EXPECT_EQ(lstatOf(backup).st_mode & 07777, mode);
            EXPECT_EQ(lstatOf(data).st_mode & 07777, mode) << "the data file keeps its rights";
        }
    }
    ::umask(umaskWas);
}

TEST(DataFile, ABackupThisUserMayNotWriteIsReplacedWhereItsFolderLetsThisUser) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to save as other users";
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner, backupOwner;
        mode_t backupMode;
        bool link;           // the backup's name is a link to another user's file elsewhere
        const char* refusal; // the reason the save fails for; none where it succeeds
    } cases[] = {
        {"another user's read-only backup in the shared folder", 02775, 0, kUserB, 0444, false,
         nullptr},
        {"this user's read-only backup in a sticky folder", 01777, 0, kUserA, 0444, false, nullptr},
        {"another user's backup in another user's sticky folder", 01777, kUserB, kUserB, 0644,
         false,
         "Existing file %1 belongs to %3, and its folder %2 is sticky: only %3, the folder's owner "
         "(%4) or an administrator may replace it"},
        {"another user's backup this user may write, in a sticky folder", 01777, 0, kUserB, 0666,
         false,
         "Existing file %1 belongs to %3, and its folder %2 is sticky: only %3, the folder's owner "
         "(%4) or an administrator may replace it"},
        {"a read-only backup in a folder this user may not write", 0755, 0, 0, 0444, false,
         "Existing file %1 is not writable"},
        {"a link to another user's file elsewhere", 02775, 0, kUserB, 0666, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DbFixture fx;
        ASSERT_TRUE(LoadRequisitionFile(
            fx.ctx, fx.writeFile("a.csv", smallFile({"Jurisdiction Code,001"}, {"1"}))));
        const SharedFolder shared(fx, "shared");
        const QString data = shared.file("a.csv");
        fx.writeFile("shared/a.csv", "PREVIOUS");
        ASSERT_TRUE(own(data, 0, kSharedGroup, 0664));
        const SharedFolder folder(fx, "backups", c.folderMode, c.folderOwner);
        const QString backup = folder.file("a.bak");
        // With a link, the file it points to is the one given the backup's owner and rights.
        const QString target = c.link ? shared.file("elsewhere") : backup;
        fx.writeFile(c.link ? "shared/elsewhere" : "backups/a.bak", "LAST BACKUP");
        // own gives owner and group the same number here.
        ASSERT_TRUE(own(target, c.backupOwner, c.backupOwner, c.backupMode));
        if (c.link) {
            // The backup's name becomes a link to the other user's file.
            ASSERT_TRUE(QFile::link(target, backup));
        }
        int result = 0;
        {
            const AsUser as(kUserA, {kSharedGroup}, 022);
            ASSERT_TRUE(as.ok());
            result = SaveRequisitionFile(fx.ctx, "2024", data, backup);
        }
        if (!c.refusal) {
            EXPECT_EQ(result, -1) << fx.prompt.lastText().toStdString();
            EXPECT_EQ(fx.readFile("backups/a.bak"), "PREVIOUS");
            const struct stat st = lstatOf(backup);
            // The backup is a regular file again, not the link, owned by this user and holding the
            // data file's rights 0664.
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0664u);
            EXPECT_EQ(st.st_uid, kUserA);
            // The data file was rewritten.
            EXPECT_NE(fx.readFile("shared/a.csv"), "PREVIOUS");
        } else {
            EXPECT_EQ(result, 0);
            // The placeholders are filled with the backup, its folder, the backup's owner and the
            // folder's owner, the owners by name.
            EXPECT_EQ(fx.prompt.lastText(),
                      "Unexpected error # 75 Debug (  1) occurred: The backup copy " + backup +
                          " could not be written: " +
                          QString(c.refusal)
                              .replace("%1", backup)
                              .replace("%2", folder.path)
                              .replace("%3", userCalled(c.backupOwner))
                              .replace("%4", userCalled(c.folderOwner)));
            EXPECT_EQ(fx.readFile("shared/a.csv"), "PREVIOUS");
        }
        // A backup that is not replaced, and what a link led to, are left as they were.
        if (c.refusal || c.link) {
            const struct stat kept = lstatOf(target);
            EXPECT_EQ(kept.st_uid, c.backupOwner);
            EXPECT_EQ(kept.st_mode & 07777, c.backupMode);
            EXPECT_EQ(fx.readFile(c.link ? "shared/elsewhere" : "backups/a.bak"), "LAST BACKUP");
        }
        EXPECT_EQ(folder.names(), QStringList{"a.bak"}) << "no temporary file is left behind";
        // filter keeps names containing a., so the file the link led to does not count.
        EXPECT_EQ(shared.names().filter("a."), QStringList{"a.csv"});
    }
}

TEST(DataFile, DatabaseFailureWhileWritingLeavesTheFileAndItsPreviousBackup) {
    DbFixture fx;
    const QByteArray old = fixtureBytes();
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", old)));
    fx.writeFile("a.bak", "LAST BACKUP");
    // With its Detail table dropped, the save fails while reading rows.
    fx.de->exec("DROP TABLE Detail");
    EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak")), 0);
    EXPECT_TRUE(fx.prompt.lastText().contains("Debug (  8) occurred: "))
        << fx.prompt.lastText().toStdString();
    EXPECT_EQ(fx.readFile("a.csv"), old);
    // Neither the data file nor the previous backup is touched.
    EXPECT_EQ(fx.readFile("a.bak"), "LAST BACKUP");
}

TEST(DataFile, FailureWhileBeginningATaxItemAlsoShowsTheLine) {
    DbFixture fx;
    // The trigger makes every insert into District fail.
    fx.de->exec("CREATE TRIGGER refuse BEFORE INSERT ON District "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_FALSE(LoadRequisitionFile(
        fx.ctx, fx.writeFile("a.csv", smallFile({"Jurisdiction Code,001"}, {"1"}))));
    ASSERT_EQ(fx.prompt.shown.size(), 2);
    EXPECT_TRUE(fx.prompt.shown[0].text.startsWith("Unexpected error # "));
    EXPECT_TRUE(fx.prompt.shown[0].text.contains(" Debug (  4b) occurred: refused"));
    // The second prompt shows the file line being read when the insert failed.
    EXPECT_EQ(fx.prompt.shown[1].text, "DISTRICT INFORMATION");
}

TEST(DataFile, AnOverrideTotalBeyondWhatTheFileHoldsIsNotStoredAndTheSaveWorks) {
    // Two overridden folios of half the largest double: each can be saved, their
    // total cannot.
    const QString half = QStringLiteral("8.9884656743115785E307");
    DbFixture fx;
    // Folios 1 and 2 are overridden, each with half the largest double as its net amount; folio 3
    // is not overridden.
    const QString path = fx.writeFile(
        "a.csv", smallFile({"Parcel Type (A/F/H/P),F", "Requisition Amount,1000"},
                           {"1,,,1,,10,,ONE,,,,,,," + half + ",,Y",
                            "2,,,1,,10,,TWO,,,,,,," + half + ",,Y", "3,,,1,,10,,THREE"}));
    ASSERT_TRUE(LoadRequisitionFile(fx.ctx, path));
    const QStringList loaded = snapshot(*fx.de);
    const DistrictRow item = fx.de->districts().front();

    // Their total is beyond a double, so the recalculation stops, reports the overflow and sets
    // recalcNeeded.
    EXPECT_TRUE(CalculateTaxItem(fx.ctx, item.id).recalcNeeded);
    ASSERT_EQ(fx.prompt.shown.size(), 1);
    EXPECT_EQ(fx.prompt.lastText(), "The tax item could not be recalculated; nothing was changed.\r\n"
                                    "Unexpected error #6 occurred: Overflow");
    // Nothing in the tables changed.
    EXPECT_EQ(snapshot(*fx.de), loaded);

    EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", path, fx.file("a.bak")), -1)
        << fx.prompt.lastText().toStdString();
    // The save adds no message.
    EXPECT_EQ(fx.prompt.shown.size(), 1);
    // The saved file loads again.
    EXPECT_TRUE(LoadRequisitionFile(fx.ctx, path));
}

TEST(DataFile, ANumberThatIsNotFiniteStopsTheSave) {
    const struct {
        const char* sql; // 9e999 is infinite to the database
        const char* step;
    } cases[] = {
        {"UPDATE LumoSystem SET CollectionFee = 9e999", "  4"},
        {"UPDATE AcreageRate SET OverBase = -9e999", "  5"},
        {"UPDATE District SET PARQ_AMT = 9e999", "  7"},
        {"UPDATE District SET TOT_FACTOR = 9e999", "  7"},
        {"UPDATE Detail SET FACTOR = 9e999", "  9c"},
        {"UPDATE Detail SET NET = -9e999", "  9n"},
        // Digits that would read back beyond the range of a double.
        {"UPDATE District SET TOT_OVER = 1.7976931348623157e308", "  7"},
        {"UPDATE Detail SET FEE = -1.7976931348623157e308", "  9o"},
        // Each written and read back, but not the levy the loader makes of them.
        {"UPDATE Detail SET NET = 8.9884656743115785e307, FEE = 8.9884656743115785e307", "  9o"},
    };
    // Each case starts from a fresh load and changes one value; the save must stop with an
    // overflow at the named step and leave the data file as it was.
    for (const auto& c : cases) {
        DbFixture fx;
        const QByteArray old = fixtureBytes();
        ASSERT_TRUE(LoadRequisitionFile(fx.ctx, fx.writeFile("a.csv", old)));
        fx.de->exec(QString::fromLatin1(c.sql));
        EXPECT_EQ(SaveRequisitionFile(fx.ctx, "2024", fx.file("a.csv"), fx.file("a.bak")), 0)
            << c.sql;
        EXPECT_TRUE(fx.prompt.lastText().contains(QStringLiteral("Debug (%1) occurred: Overflow")
                                                      .arg(QLatin1String(c.step))))
            << c.sql << ": " << fx.prompt.lastText().toStdString();
        EXPECT_EQ(fx.readFile("a.csv"), old) << c.sql;
    }
}
