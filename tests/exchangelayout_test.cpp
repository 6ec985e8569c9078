// The fixed-width line of Exchange.txt: writing a row, reading fields back.
#include "core/ansi.h"
#include "exchange/exchangelayout.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Each value exercises one rule of the writer: a name holding a comma and quotes, an address line
// with blanks on both sides, a taxable amount that fills its eight-byte mask, and address lines
// two to five left null so they come out as blanks.
ExchangeRow sampleRow() {
    ExchangeRow r;
    r.RegionalDistrictCode = "12";
    r.JurisdictionCode = "345";
    r.JurisdictionCatalogueCode = "AB";
    r.JurisdictionItem = "7";
    r.FolioNumber = "000000000012345678";
    r.FolioStatusCode = "1";
    r.FolioSourceCode = "S";
    r.FolioNumberDispledWithFolioMask = "123-45678";
    r.InactiveFolio = " ";
    r.ProrateFactor = 1;
    r.ActualBaseAmount = 1500;
    r.TaxableBaseAmount = 99999.99;
    r.ClientName = "SMITH, JOHN \"JACK\"";
    // The blanks on both sides are dropped on writing, so field 13 holds "12 MAIN ST" padded on
    // the right to 30 bytes.
    r.ClientAddressLine1 = "  12 MAIN ST  ";
    r.LegalDescription = "LOT 1";
    r.NetTaxAmount = 1234.5;
    r.CollectionFee = 64.81;
    r.LevyAmount = 1299.31;
    r.TaxCalculationOverridden = "Y";
    return r;
}

// Field starts are 1-based, so a field that starts at byte 2 with width 2 is mid(1, 2) of the
// line. The quotes around the field are not part of what is returned.
QByteArray field(const QByteArray& line, int index) {
    const ExchangeField& f = exchangeFields()[index];
    return line.mid(f.start - 1, f.width);
}

} // namespace

TEST(ExchangeLayout, FieldsTileTheLineAndNameTheColumnsInTableOrder) {
    QStringList fromRow;
    ExchangeRow r;
    // The generic lambda collects each column name in the order visitColumns walks the row, and
    // that order must match the layout table one for one.
    ExchangeRow::visitColumns(r, [&](const char* n, auto&) { fromRow << QLatin1String(n); });
    EXPECT_EQ(exchangeColumnNames(), fromRow);
    EXPECT_EQ(exchangeColumnNames()[7], "FolioNumberDispledWithFolioMask");
    int content = 0;
    // 375 content bytes, plus two quotes for each of the 23 fields and the 22 commas between them,
    // make 375 + 46 + 22 = 443 bytes, the length of a whole line.
    for (const ExchangeField& f : exchangeFields()) content += f.width;
    EXPECT_EQ(content, 375);
    // The last field is one byte wide and starts at 442, which leaves byte 443 for its closing
    // quote.
    EXPECT_EQ(exchangeFields()[22].start, 442);
}

TEST(ExchangeLayout, WritesQuotedFixedWidthFieldsAtTheirPositions) {
    const ExchangeLine line = buildExchangeLine(sampleRow());
    ASSERT_TRUE(line.ok());
    const QByteArray& b = line.bytes;
    ASSERT_EQ(b.size(), kExchangeLineLength);
    // The first 19 bytes show the frame: each value sits between quotes and fields are joined by
    // commas, so field 0 begins at 0-based offset 1.
    EXPECT_EQ(b.left(19), QByteArray("\"12\",\"345\",\"AB\",\"7\""));
    EXPECT_EQ(b.mid(1, 2), "12");
    EXPECT_EQ(b.mid(6, 3), "345");
    EXPECT_EQ(b.mid(12, 2), "AB");
    EXPECT_EQ(b.mid(17, 1), "7");
    // Text is left-justified and padded with blanks to its width, and an empty or blank field is
    // all blanks.
    EXPECT_EQ(field(b, 7), "123-45678           ");
    EXPECT_EQ(field(b, 8), "        ");
    // Numbers are right-justified under their masks: 1 with four decimals is 1.0000, padded to 8
    // bytes with two leading blanks.
    EXPECT_EQ(field(b, 9), "  1.0000");
    EXPECT_EQ(field(b, 10), " 1500.00");
    EXPECT_EQ(field(b, 11), "99999.99");
    // A comma or quote inside a value is written as it is; positions hold.
    EXPECT_EQ(field(b, 12), QByteArray("SMITH, JOHN \"JACK\"").leftJustified(70, ' '));
    EXPECT_EQ(field(b, 13), QByteArray("12 MAIN ST").leftJustified(30, ' '));
    EXPECT_EQ(field(b, 14), QByteArray(30, ' ')); // null address line
    EXPECT_EQ(field(b, 19), "       1234.50");
    EXPECT_EQ(field(b, 22), "Y");
    EXPECT_TRUE(b.endsWith("\"Y\""));
    // The quote and comma frame is everywhere the same.
    for (int i = 0; i + 1 < kExchangeFieldCount; ++i) {
        // The loop stops before the last field, which is followed only by its closing quote. Used
        // as a 0-based index, end() points just past the field, so the three bytes there are
        // quote, comma, quote; for field 0 (start 2, width 2) that is offset 3.
        const ExchangeField& f = exchangeFields()[i];
        EXPECT_EQ(b.mid(f.end(), 3), "\",\"") << f.column;
    }
}

// Field 9 is 8 bytes with 4 decimals, fields 10 and 11 are 8 bytes with 2 decimals, and field 19
// is 14 bytes with 2 decimals. Values round at the last decimal, so 12.34565 gives 12.3457 and
// 0.005 gives 0.01.
TEST(ExchangeLayout, NumberFieldsFollowTheirMasks) {
    struct Case {
        int field;
        double value;
        const char* text;
    } cases[] = {
        {9, 0.5, "  0.5000"},     {9, 12.34565, " 12.3457"}, {9, 999.9999, "999.9999"},
        {10, -12.5, "  -12.50"},  {10, 0.005, "    0.01"},   {11, 0, "    0.00"},
        {11, -9999.99, "-9999.99"}, {19, 99999999999.99, "99999999999.99"},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> got = exchangeFieldBytes(exchangeFields()[c.field], c.value);
        ASSERT_TRUE(got.has_value()) << c.value;
        EXPECT_EQ(*got, QByteArray(c.text)) << c.value;
    }
}

// Each case needs more bytes than its field has. 1000 with four decimals is 1000.0000, nine bytes
// for eight, and 999.99995 rounds up to the same. -10000 with two decimals is -10000.00, also nine
// bytes.
TEST(ExchangeLayout, RefusesANumberThatWouldLoseLeadingDigits) {
    struct Case {
        int field;
        double value;
    } cases[] = {
        {9, 1000}, {9, 999.99995}, {10, 100000}, {11, -10000}, {11, 123456.78},
        {19, 100000000000.0}, {20, 99999999999.995}, {21, 1e300},
    };
    // A refused value gives no bytes at all; nothing is cut from the left to make it fit.
    for (const Case& c : cases)
        EXPECT_FALSE(exchangeFieldBytes(exchangeFields()[c.field], c.value).has_value())
            << exchangeFields()[c.field].column << " " << c.value;
    // A number given as text that no double holds fits no field either.
    for (const QString& text : {QStringLiteral("1E400"), QString(400, u'9')})
        EXPECT_FALSE(exchangeFieldBytes(exchangeFields()[19], text).has_value())
            << text.left(9).toStdString();

    // One overflowing field refuses the whole line: ok() turns false, overflowField gives the
    // field's index, and no bytes are produced, so there is no partial row to write.
    ExchangeRow r = sampleRow();
    r.LevyAmount = 123456789012.5;
    const ExchangeLine line = buildExchangeLine(r);
    EXPECT_FALSE(line.ok());
    EXPECT_EQ(line.overflowField, 21);
    EXPECT_TRUE(line.bytes.isEmpty());
    // The widest values that fit are still written.
    r = sampleRow();
    // 999.9999 and -9999.99 are exactly eight bytes, the largest magnitudes these two masks take.
    r.ProrateFactor = 999.9999;
    r.ActualBaseAmount = -9999.99;
    EXPECT_TRUE(buildExchangeLine(r).ok());
}

TEST(ExchangeLayout, TextIsCutOrPaddedInBytesOfTheFileCodePage) {
    ExchangeRow r = sampleRow();
    // 75 characters are cut to the 70 bytes of the name field, and the left end is kept.
    r.ClientName = QString(75, u'N');
    EXPECT_EQ(field(buildExchangeLine(r).bytes, 12), QByteArray(70, 'N'));
    r.ClientName = QStringLiteral("LÉVESQUE"); // one byte for É
    r.ClientAddressLine1 = QStringLiteral("\tTAB KEPT"); // a tab is not a blank
    // Cutting and padding count bytes after conversion by toAnsi, so É, which is one byte there,
    // shifts no later field.
    const QByteArray b = buildExchangeLine(r).bytes;
    ASSERT_EQ(b.size(), kExchangeLineLength);
    EXPECT_EQ(field(b, 12), toAnsi(QStringLiteral("LÉVESQUE")).leftJustified(70, ' '));
    EXPECT_EQ(field(b, 13), QByteArray("\tTAB KEPT").leftJustified(30, ' '));
    EXPECT_EQ(field(b, 22), "Y");
    // A line break would end the line in the middle of a field.
    r.ClientAddressLine2 = QStringLiteral("LINE\r\nBREAK\n");
    // Each carriage return and line feed becomes one blank, which gives two blanks between LINE
    // and BREAK.
    const QByteArray broken = buildExchangeLine(r).bytes;
    EXPECT_EQ(field(broken, 14), QByteArray("LINE  BREAK").leftJustified(30, ' '));
    EXPECT_FALSE(broken.contains('\r') || broken.contains('\n'));
}

TEST(ExchangeLayout, ReadsFieldsByPositionFromShortAndLongLines) {
    const QByteArray whole = buildExchangeLine(sampleRow()).bytes;
    // Reading returns each field's raw text with its blanks, so the number in field 9 comes back
    // unparsed.
    std::array<QString, kExchangeFieldCount> f = readExchangeFields(whole);
    EXPECT_EQ(f[0], "12");
    EXPECT_EQ(f[4], "000000000012345678");
    EXPECT_EQ(f[9], "  1.0000");
    EXPECT_EQ(f[12], QStringLiteral("SMITH, JOHN \"JACK\"").leftJustified(70, u' '));
    EXPECT_EQ(f[22], "Y");

    // A line of 300 characters reads as if padded with blanks.
    ExchangeRow r = sampleRow();
    r.ClientAddressLine4 = QStringLiteral("ADDRESS LINE FOUR");
    r.ClientAddressLine5 = QStringLiteral("FIVE");
    // Field 16 spans bytes 290 to 319, so a 300-byte line holds only its first 11 bytes. Every
    // later field reads as blanks of its own width.
    f = readExchangeFields(buildExchangeLine(r).bytes.left(300));
    EXPECT_EQ(f[16], QStringLiteral("ADDRESS LIN").leftJustified(30, u' ')); // 290-319
    EXPECT_EQ(f[17], QString(30, u' '));
    EXPECT_EQ(f[21], QString(14, u' '));
    EXPECT_EQ(f[22], " ");

    // Characters past 443 are ignored; the quote positions are not examined.
    QByteArray odd = whole + "EXTRA";
    // Offset 0 is the opening quote of field 0 and offset 3 its closing quote. Changing them does
    // not change the "12" read by position.
    odd[0] = 'x';
    odd[3] = ';';
    f = readExchangeFields(odd);
    EXPECT_EQ(f[0], "12");
    EXPECT_EQ(f[22], "Y");

    // Single-byte text decodes to the same positions.
    QByteArray accented = whole;
    // Offset 117 is the first byte of the client name field. A single-byte character there decodes
    // to one character, so field 13 after it keeps its place.
    accented[117] = char(0xC9);
    EXPECT_EQ(readExchangeFields(accented)[12].left(1), QStringLiteral("É"));
    // Reading the already decoded QString gives the same field 13 as reading the bytes.
    EXPECT_EQ(readExchangeFields(fromAnsi(accented))[13], readExchangeFields(whole)[13]);
    // An empty string reads as a line of blanks, so field 5, one byte wide, comes back as a single
    // blank.
    EXPECT_EQ(readExchangeFields(QString())[5], " ");
}
