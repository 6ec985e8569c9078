// The comma-separated export of one tax item's folios.
#include "core/ansi.h"
#include "core/system.h"
#include "exchange/csvexport.h"
#include "tests/support/dbtrouble.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace lumo;
using namespace lumo::test;

namespace {

// An RFC 4180 reader: fields split on commas, quoted fields may hold commas,
// quotes doubled; records end at CR LF.
QList<QStringList> readCsv(const QString& text) {
    // records holds finished records, fields the fields of the record being read, field the text
    // of the current field; quoted is true between an opening and a closing quote.
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote and i is moved past the second,
            // so the quoted text A""B gives the field A"B.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                // A lone quote closes the quoted part; characters after it up to the next comma
                // are added to the same field without quoting.
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // The opening quote is not kept, and a quote met anywhere outside quotes opens
            // quoting, even in the middle of a field.
            quoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            fields << field;
            records << fields;
            fields.clear();
            field.clear();
            // Skips the LF of the pair.
            ++i;
        } else {
            field += c;
        }
    }
    // A last record without a closing CR LF is still added; text ending in CR LF leaves both
    // empty, so no empty record follows. a,b gives one record of two fields, the same as a,b with
    // CR LF after it.
    if (!field.isEmpty() || !fields.isEmpty()) records << (fields << field);
    return records;
}

// Records what the folio list was asked to do.
struct Window {
    QStringList log;
    // The hooks capture this, so the Window must outlive every call made through them; each test
    // keeps it alive across the whole export call.
    foliolist::Hooks hooks() {
        foliolist::Hooks h;
        h.setMessage = [this](const QString& t) { log << QStringLiteral("msg:") + t; };
        // The two flags are printed as digits with nothing between them: begin:11 means both were
        // true, end:01 the first false and the second true.
        h.beginBusy = [this](bool c, bool p) { log << QStringLiteral("begin:%1%2").arg(c).arg(p); };
        h.endBusy = [this](bool c, bool p) { log << QStringLiteral("end:%1%2").arg(c).arg(p); };
        h.enableExport = [this] { log << QStringLiteral("enableExport"); };
        return h;
    }
};

// A tax item whose folios cover the cleaning rules, plus a folio of another one.
DistrictRow exportFixture(DbFixture& f) {
    // The tax item under test; the next one shares every code but the jurisdiction item, so an
    // export that matched too loosely would pick up its folio.
    DistrictRow d = f.addDistrict("01", "234", "BS", "1", "F");
    DistrictRow other = f.addDistrict("01", "234", "BS", "2", "F");
    f.addFolio(other, "999", "OTHER TAX ITEM");

    // A client name with an apostrophe and a comma; the record check below expects only its words,
    // joined by one blank.
    DetailRow a = f.addFolio(d, "1000", "O'NEIL, SMITH", 1234.5);
    a.FACTOR = 0.5;
    a.ACT_PTAX = 0;
    a.NET = -5;
    a.FEE = 12.345;
    // Blanks around, quotes and a comma in one address, a CR LF inside another and a tab in a
    // third; how each comes out is fixed by the golden file.
    a.ADDR1 = QStringLiteral("  12 \"MAIN\" ST, UNIT 4  ");
    a.ADDR2 = QStringLiteral("LINE\r\nBREAK");
    a.ADDR3 = QStringLiteral("TAB\tKEPT");
    a.LEGAL_DESC = QStringLiteral("LOT 1, PLAN 2");
    a.OVERRIDE = QStringLiteral("Y");
    a.EXEMPT_IND = QStringLiteral("Y");
    // Writes the edited fields back to the database, which is where the export reads them.
    f.de->update(a);

    DetailRow b = f.addFolio(d, "2000", "ABLE BAKER", 99.999);
    // INACTIVE in capitals is the one spelling the test expects to give Y in the last field.
    b.INACTIVE = QStringLiteral("INACTIVE");
    b.ACT_PTAX = 1234567.891;
    b.NET = 100;
    b.FEE = 5.25;
    b.FOLIO_SOURCE_CD = QStringLiteral("A");
    f.de->update(b);

    DetailRow c = f.addFolio(d, "3000", "CASE ONLY");
    c.INACTIVE = QStringLiteral("Inactive");
    // A 5 just past the fourth decimal, where rounding to the four-decimal factor is decided.
    c.FACTOR = 12.34565;
    f.de->update(c);

    // Columns without values.
    DetailRow n = f.addFolio(d, "4000");
    // Null text in each of these columns; each must come out as an empty field.
    n.CLNT1_NM = n.ADDR1 = n.LEGAL_DESC = n.OVERRIDE = n.INACTIVE = n.EXEMPT_IND = QString();
    f.de->update(n);
    return d;
}

} // namespace

TEST(CsvExport, WritesTheGoldenFileWithEighteenFieldsALine) {
    DbFixture f;
    const DistrictRow d = exportFixture(f);
    // A yes to the confirmation prompt lets the export go on.
    f.prompt.answerYes();
    Window w;
    ASSERT_TRUE(foliolist::Command_Export(f.ctx, d.id, w.hooks()));

    const QByteArray written = f.readFile(QStringLiteral("Export.csv"));
    QByteArray golden;
    ASSERT_TRUE(readFileBytes(dataFile(QStringLiteral("export_golden.csv")), golden));
    // Compared as std::string so a mismatch prints both texts.
    EXPECT_EQ(written.toStdString(), golden.toStdString());

    // The written bytes are decoded with fromAnsi before they are split into records.
    const QList<QStringList> records = readCsv(fromAnsi(written));
    ASSERT_EQ(records.size(), 4); // the other tax item's folio is not exported
    // Every record must hold exactly 18 fields; one that does not is printed with its fields
    // joined by |.
    for (const QStringList& r : records) EXPECT_EQ(r.size(), 18) << r.join(u'|').toStdString();
    EXPECT_EQ(records[0][7], QStringLiteral("ONEIL SMITH"));
    EXPECT_EQ(records[0][17], QString());
    EXPECT_EQ(records[1][17], QStringLiteral("Y"));
    EXPECT_EQ(records[2][17], QString()); // "Inactive" is not "INACTIVE"
    EXPECT_EQ(records[3][7], QString());  // a column without a value is an empty field

    // Busy begins with both flags set and ends with only the second; the wait message comes before
    // the result, and export is enabled again last.
    EXPECT_EQ(w.log, (QStringList{"begin:11", "msg:Please wait while exporting...", "end:01",
                                  "msg:Export Complete! (Export.csv)", "enableExport"}));
    // Only the confirmation is a prompt; success is reported through the message hook.
    ASSERT_EQ(f.prompt.shown.size(), 1);
    const auto& q = f.prompt.shown[0];
    EXPECT_EQ(q.title, QStringLiteral("LUMO Export Details"));
    EXPECT_EQ(q.icon, PromptIcon::None);
    EXPECT_TRUE(q.text.startsWith(QStringLiteral(
        "All Records will be exported to a delimited ASCII file Export.csv in the current "
        "directory. Fields exported are:\r\nFolio Number\r\n")));
    EXPECT_TRUE(q.text.endsWith(QStringLiteral(
        "Collection Fee   (LEVY = NET + FEE)\r\nTax Calculation Overridden Y/N\r\nInactive Folio (Y, "
        "else blank)\r\n \r\nDo you want to create this export file? (yes - continues, no - "
        "CANCEL the export)")));
}

TEST(CsvExport, FollowsTheFolioListOrder) {
    DbFixture f;
    const DistrictRow d = exportFixture(f);
    // Sorting by client name puts the folio with no name first; the first field of each record is
    // its folio number padded to 18 digits.
    f.state.folioOrder = FolioOrder::ClientName;
    // WriteExportCsv writes the file directly, with no prompt and no hooks.
    ASSERT_TRUE(WriteExportCsv(f.ctx, d.id));
    QStringList firstFields;
    for (const QStringList& r : readCsv(fromAnsi(f.readFile(QStringLiteral("Export.csv")))))
        firstFields << r[0];
    // Names: (none), ABLE BAKER, CASE ONLY, O'NEIL.
    EXPECT_EQ(firstFields, (QStringList{"000000000000004000", "000000000000002000",
                                        "000000000000003000", "000000000000001000"}));
}

TEST(CsvExport, FormatsNumbersByTheirMasks) {
    // factorText and amountText are the expected fields. Worked: 0.5 becomes 0.5000, 0.005 becomes
    // 0.01, and 12345.6 keeps every digit with no grouping.
    struct Case {
        double factor, amount;
        const char* factorText;
        const char* amountText;
    } cases[] = {
        {1, 1234.5, "1.0000", "1234.50"},
        {0.5, 0, "0.5000", "0.00"},
        {0.00005, -5, "0.0001", "-5.00"},  // halves away from zero
        {12345.6, 0.005, "12345.6000", "0.01"},
        {-0.00004, -0.004, "0.0000", "0.00"}, // a negative rounding to zero has no sign
    };
    for (const Case& c : cases) {
        DetailRow r;
        r.FACTOR = c.factor;
        r.ACT_PTAX = r.TXB_PTAX = r.NET = r.FEE = c.amount;
        // ExportCsvLine formats one row without a database; the text fields of a default row are
        // empty, so splitting at commas gives the fields.
        const QStringList fields = ExportCsvLine(r).split(u',');
        ASSERT_EQ(fields.size(), 18);
        EXPECT_EQ(fields[3], QLatin1String(c.factorText)) << c.factor;
        // All four amount columns hold the same value, so fields 4, 5, 14 and 15 must each show
        // the same text.
        for (int i : {4, 5, 14, 15}) EXPECT_EQ(fields[i], QLatin1String(c.amountText)) << c.amount;
    }
}

TEST(CsvExport, AnsweringNoLeavesTheFileAlone) {
    DbFixture f;
    const DistrictRow d = exportFixture(f);
    f.writeFile(QStringLiteral("Export.csv"), "previous\r\n");
    // A no at the confirmation cancels the export before anything is written.
    f.prompt.answerNo();
    Window w;
    EXPECT_FALSE(foliolist::Command_Export(f.ctx, d.id, w.hooks()));
    EXPECT_EQ(f.readFile(QStringLiteral("Export.csv")), QByteArray("previous\r\n"));
    // Without a yes there is no wait message, no completion message and no enableExport call,
    // though the busy state still ends.
    EXPECT_EQ(w.log, (QStringList{"begin:11", "msg:Export CANCELLED", "end:01"}));
    // The second prompt is the cancellation notice.
    ASSERT_EQ(f.prompt.shown.size(), 2);
    EXPECT_EQ(f.prompt.shown[1].text, QStringLiteral("Export CANCELLED"));
    EXPECT_EQ(f.prompt.shown[1].title, QStringLiteral("LUMO Export Data"));
    EXPECT_EQ(f.prompt.shown[1].icon, PromptIcon::Information);
}

TEST(CsvExport, ATaxItemWithoutFoliosGivesAnEmptyFileAndEnablesExport) {
    DbFixture f;
    // A tax item with no folios at all.
    const DistrictRow d = f.addDistrict("01", "234", "BS", "1");
    f.writeFile(QStringLiteral("Export.csv"), "previous\r\n");
    f.prompt.answerYes();
    Window w;
    EXPECT_TRUE(foliolist::Command_Export(f.ctx, d.id, w.hooks()));
    EXPECT_TRUE(QFileInfo::exists(f.file(QStringLiteral("Export.csv"))));
    // The old content is replaced by an empty file rather than left in place.
    EXPECT_EQ(f.readFile(QStringLiteral("Export.csv")), QByteArray());
    // Export is enabled again even though no record was written.
    EXPECT_EQ(w.log.last(), QStringLiteral("enableExport"));
}

TEST(CsvExport, AnAmountThatIsNotANumberWritesNoFile) {
    // Each column gets a fresh fixture, so the one bad value in folio 3000 is the only one.
    for (const char* column : {"FACTOR", "ACT_PTAX", "TXB_PTAX", "NET", "FEE"}) {
        DbFixture f;
        const DistrictRow d = exportFixture(f);
        // -9e999 is beyond the range of a double and the database stores it as an infinity; the
        // folio number is padded as it is stored.
        f.de->exec(QStringLiteral("UPDATE Detail SET %1 = -9e999 WHERE FOLIO_NUM = ?")
                       .arg(QLatin1String(column)),
                   {PadFolioNumber(QStringLiteral("3000"))});
        f.writeFile(QStringLiteral("Export.csv"), "previous\r\n");
        f.prompt.answerYes();
        Window w;
        EXPECT_FALSE(foliolist::Command_Export(f.ctx, d.id, w.hooks())) << column;
        // A value that cannot be formatted leaves the previous file as it was.
        EXPECT_EQ(f.readFile(QStringLiteral("Export.csv")), QByteArray("previous\r\n")) << column;
        ASSERT_EQ(f.prompt.shown.size(), 2);
        // The message names the folio by its padded number.
        EXPECT_TRUE(f.prompt.shown[1].text.contains(
            QStringLiteral("the folio 000000000000003000 holds an amount that is not a number")))
            << f.prompt.shown[1].text.toStdString();
    }
}

TEST(CsvExport, AnUnwritableFileIsReportedAndNothingIsLost) {
    DbFixture f;
    const DistrictRow d = exportFixture(f);
    // A folder in the file's place cannot be replaced by a file.
    ASSERT_TRUE(QDir(f.dir()).mkdir(QStringLiteral("Export.csv")));
    f.prompt.answerYes();
    Window w;
    EXPECT_FALSE(foliolist::Command_Export(f.ctx, d.id, w.hooks()));
    // The folder is still in place after the failed write.
    EXPECT_TRUE(QFileInfo(f.file(QStringLiteral("Export.csv"))).isDir());
    ASSERT_EQ(f.prompt.shown.size(), 2);
    EXPECT_EQ(f.prompt.shown[1].icon, PromptIcon::Critical);
    EXPECT_TRUE(f.prompt.shown[1].text.startsWith(QStringLiteral("Export FAILED: ")));
    // Unlike a cancel, a failure still shows the wait message and enables export again.
    EXPECT_EQ(w.log, (QStringList{"begin:11", "msg:Please wait while exporting...", "end:01",
                                  "msg:Export FAILED (Export.csv)", "enableExport"}));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(f.dir()).entryList(QDir::Files), QStringList{DE::kDatabaseFile});
}

TEST(CsvExport, ADatabaseAnotherProgramHoldsIsBlamedNotTheFile) {
    DbFixture f;
    const DistrictRow d = exportFixture(f);
    f.writeFile(QStringLiteral("Export.csv"), "previous\r\n");
    f.prompt.answerYes();
    Window w;
    {
        // OtherProgram holds an exclusive transaction on the database file for as long as it
        // lives; the braces end it before the file is read back.
        OtherProgram writing(f.de->path(), "BEGIN EXCLUSIVE");
        EXPECT_FALSE(foliolist::Command_Export(f.ctx, d.id, w.hooks()));
    }
    ASSERT_EQ(f.prompt.shown.size(), 2);
    // The message blames the database by its path and says the export file was kept.
    EXPECT_EQ(f.prompt.shown[1].text, "Export FAILED: The database " + f.de->path() +
                                          " is in use by another program and could not be read. " +
                                          f.file("Export.csv") + " was left as it was.");
    EXPECT_EQ(f.readFile(QStringLiteral("Export.csv")), QByteArray("previous\r\n"));
}

TEST(CsvExport, AFullDiskIsReportedWithTheSystemsReason) {
    DbFixture f;
    const DistrictRow d = f.addDistrict("01", "234", "BS", "1");
    {
        // The hundred folios are added under one transaction.
        DE::Transaction tx(*f.de);
        for (int i = 1; i <= 100; ++i) f.addFolio(d, QString::number(i), "A FOLIO OWNER");
        tx.commit();
    }
    f.writeFile(QStringLiteral("Export.csv"), "previous\r\n");
    f.prompt.answerYes();
    Window w;
    bool written = true;
    {
        // FileSizeLimit caps how large a file may grow while it lives. Each line holds at least an
        // 18-digit folio number and 17 commas, 35 bytes, so 100 lines need at least 3,500 bytes,
        // past the 2,048 allowed.
        FileSizeLimit limit(2048);
        written = foliolist::Command_Export(f.ctx, d.id, w.hooks());
    }
    EXPECT_FALSE(written);
    ASSERT_EQ(f.prompt.shown.size(), 2);
    // The system's own reason for the refused write is part of the message.
    EXPECT_EQ(f.prompt.shown[1].text,
              "Export FAILED: " + f.file("Export.csv") + " could not be written (" +
                  FileSizeLimit::reason() +
                  "). Make sure the file is not open in another program and check the disk space.");
    // The previous content survives the failed write.
    EXPECT_EQ(f.readFile(QStringLiteral("Export.csv")), QByteArray("previous\r\n"));
}
