/*
 * Tests number reading and formatting, blank trimming, ANSI conversion, line-end splitting, folio
 * masks, small system routines, file checks, typed database columns, transactions and the start-up
 * checks of the data environment. Each test builds its own state. Database tests use a fresh
 * test::DbFixture. Data-environment tests use a QTemporaryDir and a test::ScriptedPrompt, which
 * records the messages that would have been shown, so the tests can compare the exact text.
 */
#include "core/ansi.h"
#include "core/de.h"
#include "core/numbers.h"
#include "core/system.h"
#include "tests/support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace lumo;

// Val reads as far as the number goes and then stops. Blanks, tabs and LF inside the digits are
// skipped ("1 2 3" gives 123, "12\n3" gives 123), but a CR ends the number ("1\r2" gives 1). D
// works as an exponent letter like E, and &H and &O prefixes read hex and octal. A comma, a second
// point or a bare exponent letter stops the reading ("1,234.50" gives 1, "1E" gives 1). Text with
// no digits gives 0.
TEST(Numbers, ValReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double want;
    } cases[] = {
        {"", 0},          {"abc", 0},          {"12", 12},        {"  12.5xyz", 12.5},
        {"1 2 3", 123},   {"\t-4.25", -4.25},  {"+7", 7},         {"1.5E3", 1500},
        {"1.5D3", 1500},  {"2e-2", 0.02},      {"1E", 1},         {"&H1F", 31},
        {"&o17", 15},     {".5", 0.5},         {"1.2.3", 1.2},    {"1,234.50", 1},
        {"-", 0},         {"12\n3", 123},      {"0.0525", 0.0525}, {"1\r2", 1},
    };
    // Streaming the input text into the failure message shows which case failed.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(c.text)), c.want) << c.text;
}

// Past the largest double, Val must throw NumberOverflow, while ValInRange must test false instead
// of throwing.
TEST(Numbers, ValReportsANumberTooLargeForADouble) {
    // "1.79769313486232E+308" is above max (1.7976931348623157E308) once it is read. "0.001E312"
    // overflows because the mantissa scale counts as well as the exponent. "&h" followed by 256 f
    // digits is 2^1024-1, one bit too wide.
    const QString tooLarge[] = {
        "1E400", "1D309", "-1E400", "1.79769313486232E+308", "0.001E312", "1e99999999999999999999",
        " 9 9" + QString(398, u'9'), QString(400, u'9') + ".5", "&H" + QString(300, u'F'),
        "&O" + QString(400, u'7'), "&h" + QString(256, u'f'),
    };
    for (const QString& t : tooLarge) {
        EXPECT_THROW(Val(t), NumberOverflow) << t.left(30).toStdString();
        EXPECT_FALSE(ValInRange(t)) << t.left(30).toStdString();
    }
    // Up to the limit, and below the smallest number, values stay as they were.
    const struct {
        QString text;
        double want;
    } inRange[] = {
        {"1.7976931348623157E308", std::numeric_limits<double>::max()},
        {"-1.7976931348623158e308", -std::numeric_limits<double>::max()},
        {"0.001E311", 1e308},
        {"1E-400", 0},
        {"2E-324", 0},
        {"1E-310", 1e-310},
        {"-1e-99999999999999999999", 0},
        {"0E999999", 0},
        {"&HFFFFFFFF", 4294967295.0},
        {"&H1" + QString(255, u'0'), std::ldexp(1.0, 1020)},
    };
    for (const auto& c : inRange) {
        // EXPECT_EQ, not DOUBLE_EQ, so the results must match bit for bit.
        EXPECT_EQ(Val(c.text), c.want) << c.text.toStdString();
        EXPECT_EQ(ValInRange(c.text), c.want) << c.text.toStdString();
    }
}

// Halves go to the even cent: 0.125 gives 0.12 and 0.375 gives 0.38, and negatives mirror this, so
// -0.125 gives -0.12.
TEST(Numbers, CentsRoundHalfToEven) {
    const struct {
        double in, want;
    } cases[] = {{0.125, 0.12}, {0.375, 0.38}, {1.005, 1.0}, {2.5, 2.5}, {-0.125, -0.12},
                 {10.0 / 3, 3.33}, {0.135, 0.14}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundCents(c.in), c.want) << c.in;
    // An amount too large for its cents to be counted stays as it is, never infinite.
    for (const double huge : {1e307, -1e307, std::numeric_limits<double>::max()})
        EXPECT_EQ(RoundCents(huge), huge) << huge;
}

// FormatMask rounds halves away from zero on the decimal value as written. The double 2.675 is
// slightly below 2.675, yet it must show 2.68. A value that rounds to zero, such as -0.001, loses
// its minus sign.
TEST(Numbers, MasksRoundHalfAwayFromZeroWithPoint) {
    const struct {
        double v;
        const char* mask;
        const char* want;
    } cases[] = {
        {0.125, "##########0.00", "0.13"},
        {2.675, "#####0.00", "2.68"},
        {-2.675, "#####0.00", "-2.68"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {999.995, "#,##0.00", "1,000.00"},
        {0, "##########0.00", "0.00"},
        {-0.001, "0.00", "0.00"},
        {1, "##0.0000", "1.0000"},
        {0.0525, "0.00000", "0.05250"},
        {12.5, "00000.00", "00012.50"},
        {5.25, "###0.00", "5.25"},
        {123456.78, "####0.00", "123456.78"},
        {0.00005, "#########0.0000", "0.0001"},
        {1e15, "##########0.00", "1000000000000000.00"},
        {1234.5, "###,##0.00", "1,234.50"},
        // Not a number that could be written: never shown as an amount.
        {std::numeric_limits<double>::infinity(), "##########0.00", "Infinity"},
        {-std::numeric_limits<double>::infinity(), "#,##0.00", "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "0.00000", "NaN"},
    };
    // The value and mask are streamed so a failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(FormatMask(c.v, QString::fromLatin1(c.mask)), QString::fromLatin1(c.want))
            << c.v << " " << c.mask;
}

// NumberText writes a blank where a minus would go, drops the zero before the point, and writes
// fifteen significant digits at most. That is why 0.1+0.2 gives " .3". 1e15 switches to E notation
// with a signed two-digit exponent, while 123456789012345 is written out.
TEST(Numbers, NumberTextIsShortestWithSignBlank) {
    const struct {
        double v;
        const char* want;
    } cases[] = {{0.5, " .5"},       {-0.5, "-.5"},     {1e-5, " 1E-05"}, {0.0001, " .0001"},
                 {12, " 12"},        {-3, "-3"},        {0, " 0"},        {0.0525, " .0525"},
                 {1e15, " 1E+15"},   {123456789012345.0, " 123456789012345"},
                 {1.5e-7, " 1.5E-07"}, {0.1 + 0.2, " .3"},
                 {std::numeric_limits<double>::infinity(), " Infinity"},
                 {-std::numeric_limits<double>::infinity(), "-Infinity"},
                 {std::numeric_limits<double>::quiet_NaN(), " NaN"}};
    for (const auto& c : cases) EXPECT_EQ(NumberText(c.v), QString::fromLatin1(c.want)) << c.v;
    // The trimmed form drops only the sign blank.
    EXPECT_EQ(NumberTextTrimmed(0.5), QStringLiteral(".5"));
}

// Only spaces count as blanks, so tabs survive, and a string of blanks alone becomes empty.
TEST(Text, TrimRemovesBlanksOnly) {
    EXPECT_EQ(TrimBlanks(QStringLiteral("  a b  ")), QStringLiteral("a b"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("\ta\t")), QStringLiteral("\ta\t"));
    EXPECT_EQ(LTrimBlanks(QStringLiteral("  a ")), QStringLiteral("a "));
    EXPECT_EQ(RTrimBlanks(QStringLiteral(" a  ")), QStringLiteral(" a"));
    EXPECT_EQ(TrimBlanks(QStringLiteral("   ")), QString());
}

// Every byte from 0 to 255 must come back unchanged after a round trip through fromAnsi and
// toAnsi, including the 0x80–0x9F range.
TEST(Text, AnsiRoundTripsEveryByte) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += char(b);
    EXPECT_EQ(toAnsi(fromAnsi(all)), all);
    EXPECT_EQ(fromAnsi("\x80\xe9"), QString::fromUtf8("\u20ac\u00e9"));
    // A character with no ANSI byte becomes "?", and the optional flag is cleared to report the
    // loss.
    bool lossless = true;
    EXPECT_EQ(toAnsi(QString::fromUtf8("a\u4e00"), &lossless), QByteArray("a?"));
    EXPECT_FALSE(lossless);
    // ansiLines ends every line with CR LF, including the last.
    EXPECT_EQ(ansiLines({"x", "y"}), QByteArray("x\r\ny\r\n"));
}

namespace {
// A toy reader for the line splitting: its lines have three fields, and only the
// later two may hold a line break; it passes over lines of commas and blanks.
LineShape threeFields(QByteArrayView line) {
    // A zero-length line also counts as Empty, since both counts and the size are 0.
    if (line.count(',') + line.count(' ') == line.size()) return LineShape::Empty;
    // With no comma, indexOf gives -1. Clamping it to 0 makes the first field empty instead of
    // failing.
    const QByteArrayView first = line.first(std::max<qsizetype>(line.indexOf(','), 0));
    // Exactly two commas are needed, and the first field must hold no CR or LF, for the line to be
    // Whole.
    return line.count(',') == 2 && !first.contains('\r') && !first.contains('\n')
               ? LineShape::Whole
               : LineShape::Broken;
}
} // namespace

// TextLines decides each lone CR or LF by asking the shape callback whether the pieces around it
// are whole lines. For example, in "a,b\nx,c\r\n" the piece "a,b\nx,c" has two commas and a clean
// first field, so the LF stays inside a value. When no reading can be chosen, lineInDoubt gives
// the line and no lines are handed out.
TEST(Text, EveryLineEndIsSettledLineByLine) {
    const struct {
        const char* what;
        QByteArray text;
        QStringList lines;
        // Numbered from 1 as an editor counts lines, and 0 when the text can be read.
        int doubt = 0; // the line in doubt, when the text cannot be read
    } cases[] = {
        {"CR LF", "a,b,c\r\nd,e,f\r\n", {"a,b,c", "d,e,f"}},
        {"LF", "a,b,c\nd,e,f", {"a,b,c", "d,e,f"}},
        {"CR", "a,b,c\rd,e\nx,f\r\r", {"a,b,c", "d,e\nx,f", ""}},
        {"no line end", "abc", {"abc"}},
        {"empty", "", {}},
        {"empty lines", "\r\n\r\n", {"", ""}},
        {"CR LF, a CR before the end", "a,b,c\r\r\n", {"a,b,c"}},
        // Line feeds that touch a line's end belong to it.
        {"CR LF, LF touching the ends", "a,b\r\n\nc\n\r\n\n\r\nd", {"a,b", "c", "", "d"}},
        // A lone LF or CR inside a whole line is inside a value, however many there are.
        {"CR LF, lone LF in a value", "a,b\nx,c\r\nd,e,f\r\n", {"a,b\nx,c", "d,e,f"}},
        {"CR LF, many lone LFs", "a,b\n1\n2\n3,c\n4\n\n\n5\r\nd,e,f\r\n",
         {"a,b\n1\n2\n3,c\n4\n\n\n5", "d,e,f"}},
        {"CR LF, lone CR in a value", "a,b\rx,c\r\nd,e,f\r\n", {"a,b\rx,c", "d,e,f"}},
        {"CR, LF in a value", "a,b\nx,c\rd,e,f\r", {"a,b\nx,c", "d,e,f"}},
        // Neither the line nor its pieces whole: nothing tells which was meant.
        {"CR LF, stray LF in an odd line", "a\nb\r\nd,e,f\r\n", {}, 1},
        {"CR LF, two broken lines by a CR", "a,b,c\r\nd,e\rf\r\n", {}, 2},
        // Whole lines either side: a line end.
        {"CR LF, then LF", "a,b,c\r\nd,e,f\ng,h,i\n", {"a,b,c", "d,e,f", "g,h,i"}},
        {"LF, then CR LF", "a,b,c\nd,e,f\r\ng,h,i\r\n", {"a,b,c", "d,e,f", "g,h,i"}},
        {"CR LF and CR", "a,b,c\rd,e,f\r\ng,h,i\r", {"a,b,c", "d,e,f", "g,h,i"}},
        {"CR LF, blank lines between LF lines", "a,b,c\r\nd,e,f\n\n,\ng,h,i\r\n",
         {"a,b,c", "d,e,f", "", ",", "g,h,i"}},
        {"CR LF, a comma line ending LF", ",,\nd,e,f\r\n", {",,", "d,e,f"}},
        // An LF file with a stray CR inside a value reads as LF lines.
        {"LF, stray CR in a value", "a,b\rx,c\nd,e,f\n", {"a,b\rx,c", "d,e,f"}},
        // Empty lines at the end are no other reading, whichever line end they have.
        {"LF, one line ending CR, empty lines at the end", "a,b,c\nd,e,f\rg,h,i\n\n\n",
         {"a,b,c", "d,e,f", "g,h,i"}},
        {"CR, one line ending LF, empty lines at the end", "a,b,c\rd,e,f\ng,h,i\r\r",
         {"a,b,c", "d,e,f", "g,h,i", ""}},
        // A whole line on one side only: which was meant cannot be told.
        {"CR LF, LF ending a whole line before a broken one", "a,b,c\r\nd,e,f\ng,h\r\n", {}, 2},
        {"CR LF, LF ending a broken line before a whole one", "a,b,c\r\nd,e\ng,h,i\r\n", {}, 2},
        {"lines counted as an editor counts them", "a,b,c\r\nd,e,f\rg,h,i\n\nj,k,l\nx,y\n1,2,3\r\n", {}, 6},
        // The line and every piece whole: either reading would do, so neither is taken.
        {"CR LF, the line and its pieces whole", "x,y,z\r\na,b,c\n \r\n", {}, 2},
        {"CR, neither way", "a,b,c\rx,y\nz,w,v\r", {}, 2},
        // ^Z at the end ends the text; elsewhere it is an ordinary character.
        {"^Z at the end", "a,b,c\r\nd,e,f\r\n\x1A", {"a,b,c", "d,e,f"}},
        {"^Z before the last line end", "a,b,c\r\nd,e,f\x1A\r\n\x1A\x1A", {"a,b,c", "d,e,f"}},
        {"^Z inside", "a,b,c\r\nd,\x1A,f\r\n", {"a,b,c", "d,\x1A,f"}},
        {"^Z inside, then line ends", "a\x1A" "b,c\r\n\r\n", {"a\x1A" "b,c", ""}},
        {"byte-order mark", "\xEF\xBB\xBFLUMO,b,c\r\n", {"LUMO,b,c"}},
        {"byte-order mark only", "\xEF\xBB\xBF", {}},
    };
    for (const auto& c : cases) {
        // Every case in the table is read with the threeFields shape.
        TextLines lines(c.text, threeFields);
        EXPECT_EQ(lines.lineInDoubt(), c.doubt) << c.what;
        QStringList read;
        while (!lines.atEnd()) read << fromAnsi(lines.next().toByteArray());
        EXPECT_EQ(read, c.lines) << c.what;
    }

    // Without CR LF, a file that reads one way with CR as its line end and another
    // with LF: which was meant cannot be told. Here a whole line has three characters.
    TextLines either("a\rb\nc\r", [](QByteArrayView l) {
        return l.size() == 3 ? LineShape::Whole : LineShape::Broken;
    });
    // A text in doubt must also report itself finished, so a caller that ignores lineInDoubt reads
    // nothing.
    EXPECT_EQ(either.lineInDoubt(), 1);
    EXPECT_TRUE(either.atEnd());
}

// The refusal names the line a text editor shows ending at the line end in doubt,
// says how it ends against the others, and tells what to do with that line only:
// converting the whole file would cut a value that holds a line end.
TEST(Text, ALineEndInDoubtIsToldByTheLineItEnds) {
    const QString advice = QStringLiteral(
        ", so it is not clear whether it ends the line or cuts a value in two; in a text editor, "
        "join line %1 back onto line %2 if it cuts a value, and end line %2 with %3");
    const struct {
        const char* what;
        QByteArray text;
        // Takes threeFields or a lambda, so each case can choose its own idea of a whole line.
        LineShapeTest shape;
        int line;
        const char* told; // before the advice
        const char* usual;
    } cases[] = {
        {"CR LF, LF alone after a broken line", "a,b,c\r\nd,e\ng,h,i\r\n", threeFields, 2,
         "line 2 ends with LF alone where other lines end with CR LF", "CR LF"},
        {"CR LF, LF alone before a broken line", "a,b,c\r\nd,e,f\ng,h\r\n", threeFields, 2,
         "line 2 ends with LF alone where other lines end with CR LF", "CR LF"},
        {"CR LF, CR alone inside a line", "a,b,c\r\nd,e\rf\r\n", threeFields, 2,
         "line 2 ends with CR alone where other lines end with CR LF", "CR LF"},
        {"CR LF, the line and its pieces whole", "x,y,z\r\na,b,c\n \r\n", threeFields, 2,
         "line 2 ends with LF alone where other lines end with CR LF", "CR LF"},
        {"counted as an editor counts", "a,b,c\r\nd,e,f\rg,h,i\n\nj,k,l\nx,y\n1,2,3\r\n",
         threeFields, 6, "line 6 ends with LF alone where other lines end with CR LF", "CR LF"},
        {"CR, LF inside a line", "a,b,c\rx,y\nz,w,v\r", threeFields, 2,
         "line 2 ends with LF where other lines end with CR", "CR"},
        {"no CR LF, read two ways", "a\rb\nc\r",
         [](QByteArrayView l) { return l.size() == 3 ? LineShape::Whole : LineShape::Broken; }, 1,
         "line 1 ends with CR where other lines end with LF", "LF"},
    };
    for (const auto& c : cases) {
        TextLines lines(c.text, c.shape);
        EXPECT_EQ(lines.lineInDoubt(), c.line) << c.what;
        // The expected text is the told part followed by the advice, filled in from the case.
        EXPECT_EQ(MixedLineEndsText(lines),
                  QString::fromLatin1(c.told) + advice.arg(c.line + 1).arg(c.line).arg(c.usual))
            << c.what;
    }
}

// As many trailing folio characters as the mask has "#" are placed left to right, and unfilled "#"
// are dropped. "123" with "####-##" gives "123-", and "##.##" takes the last four digits. A blank
// mask returns the folio unchanged.
TEST(System, FolioMasks) {
    const struct {
        const char* folio;
        const char* mask;
        const char* want;
    } cases[] = {
        {"000000123456789", "###-###-###", "123-456-789"},
        {"123", "####-##", "123-"},
        {"000000000000012345", "", "000000000000012345"},
        {"000000000000012345", "   ", "000000000000012345"},
        {"000000000000012345", "##.##", "23.45"},
        {"12345678901234567890", "######################", "12345678901234567890"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFolioNumber(QString::fromLatin1(c.folio), QString::fromLatin1(c.mask)),
                  QString::fromLatin1(c.want))
            << c.folio << " " << c.mask;
    // Folio numbers are left-padded with zeros to eighteen characters: thirteen zeros here.
    EXPECT_EQ(PadFolioNumber(QStringLiteral("12345")), QStringLiteral("000000000000012345"));
}

TEST(System, SmallRoutines) {
    EXPECT_EQ(RemoveQuotes(QStringLiteral(" \" a'b\"  ")), QStringLiteral(" ab"));
    // Codes are trimmed and read in either case. The flag chooses the upper-case label, and an
    // unknown code gives "NOT SET".
    EXPECT_EQ(TaxTypeName(QStringLiteral(" a "), false), QStringLiteral("Acreage"));
    EXPECT_EQ(TaxTypeName(QStringLiteral("h"), true), QStringLiteral("HECTARES"));
    EXPECT_EQ(TaxTypeName(QStringLiteral("X"), false), QStringLiteral("NOT SET"));
    EXPECT_EQ(AreaTypeLabel(QStringLiteral("bv"), false), QStringLiteral("Specified Area  :"));
    EXPECT_EQ(AreaTypeLabel(QStringLiteral("BE"), true), QStringLiteral("ELECTORAL AREA  :"));
    // Area labels are seventeen characters with the colon, and the label for an unknown code is
    // padded to the same width.
    EXPECT_EQ(AreaTypeLabel(QStringLiteral("ZZ"), false).size(), 17);
    EXPECT_EQ(ReplicateString(QStringLiteral("0"), 3), QStringLiteral("000"));
    // A zero or negative count gives an empty string, not an error.
    EXPECT_EQ(ReplicateString(QStringLiteral("0"), 0), QString());
    EXPECT_EQ(ReplicateString(QStringLiteral("0"), -2), QString());
}

TEST(System, FileChecks) {
    test::DbFixture fx;
    const QString empty = fx.writeFile("empty.csv", "");
    const QString full = fx.writeFile("full.csv", "x");
    // A zero-byte file counts as absent, here and in GetFileAttributeFlags.
    EXPECT_FALSE(FileExists(empty));
    EXPECT_TRUE(FileExists(full));
    EXPECT_FALSE(FileExists(fx.file("missing.csv")));
    auto a = GetFileAttributeFlags(full);
    EXPECT_TRUE(a.found);
    EXPECT_FALSE(a.readOnly);
    // Removing the owner's write permission must show as read-only, with attribute bit 1 set.
    QFile::setPermissions(full, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    a = GetFileAttributeFlags(full);
    EXPECT_TRUE(a.found); // an extra bit does not hide the file
    EXPECT_TRUE(a.readOnly);
    EXPECT_EQ(a.attributes & 1, 1);
    EXPECT_FALSE(GetFileAttributeFlags(empty).found);
}

// The district key joins the four parts in order: "01", "234", "BD", "1" gives "01234BD1".
TEST(Database, ColumnsKeepTheirTypes) {
    test::DbFixture fx;
    auto d = fx.addDistrict("01", "234", "BD", "1");
    EXPECT_EQ(d.key(), QStringLiteral("01234BD1"));
    // The columns keep their types. A fraction in ACT_Y, text in MIN_AMT and 40000 in KeyNumber
    // are refused with DbError, though 54 was stored.
    EXPECT_THROW(fx.de->exec("UPDATE District SET ACT_Y = 2.5"), DbError);
    EXPECT_THROW(fx.de->exec("UPDATE District SET MIN_AMT = 'abc'"), DbError);
    AcreageRateRow r;
    r.KeyNumber = 54;
    fx.de->insert(r);
    EXPECT_THROW(fx.de->exec("UPDATE AcreageRate SET KeyNumber = 40000"), DbError);
    // GROUP is an SQL keyword, so it must be quoted. The value is bound through "?".
    fx.de->exec("UPDATE District SET \"GROUP\" = ?", {QStringLiteral("G")});
    EXPECT_EQ(fx.de->byId<DistrictRow>(d.id)->GROUP, QStringLiteral("G"));
}

// A Transaction left without commit rolls back when it goes out of scope.
TEST(Database, TransactionsRollBackUnlessCommitted) {
    test::DbFixture fx;
    auto d = fx.addDistrict("01", "234", "BD", "1");
    {
        DE::Transaction t(*fx.de);
        fx.addFolio(d, "1");
    }
    EXPECT_EQ(fx.de->folioCount(d.key()), 0);
    {
        DE::Transaction t(*fx.de);
        fx.addFolio(d, "1");
        {
            // The inner transaction ends uncommitted, which spoils the outer one. The outer commit
            // then throws, and neither folio is kept.
            DE::Transaction inner(*fx.de);
            fx.addFolio(d, "2");
        } // inner failed
        EXPECT_THROW(t.commit(), DbError);
    }
    EXPECT_EQ(fx.de->folioCount(d.key()), 0);
    {
        DE::Transaction t(*fx.de);
        fx.addFolio(d, "1", QStringLiteral("B"));
        fx.addFolio(d, "2", QStringLiteral("A"));
        t.commit();
    }
    // Sorted by client name, "A" comes first even though it was added second.
    const auto byName = fx.de->folios(d.key(), FolioOrder::ClientName);
    ASSERT_EQ(byName.size(), 2);
    EXPECT_EQ(byName[0].CLNT1_NM, QStringLiteral("A"));
    EXPECT_TRUE(byName[0].ADDR1.isEmpty());
}

// A NULL read back must stay NULL through update, not be written back as empty text.
TEST(Database, NullTextStaysNull) {
    test::DbFixture fx;
    auto d = fx.addDistrict("01", "234", "BD", "1");
    auto f = fx.addFolio(d, "1");
    fx.de->exec("UPDATE Detail SET INACTIVE = NULL");
    auto back = fx.de->byId<DetailRow>(f.id);
    EXPECT_TRUE(back->INACTIVE.isNull());
    fx.de->update(*back);
    EXPECT_TRUE(fx.de->scalar("SELECT INACTIVE IS NULL FROM Detail").toBool());
}

TEST(Database, SettingsRowDefaults) {
    test::DbFixture fx;
    // The first call creates the settings row with Year "?" and key 54, and sets the state's
    // collection fee rate to 0.0525.
    auto r = fx.de->ensureLumoSystem(fx.state);
    EXPECT_EQ(r.Year, QStringLiteral("?"));
    EXPECT_EQ(r.CollectionFeeKey, 54);
    EXPECT_DOUBLE_EQ(fx.state.CollectionFeeRate, 0.0525);
    // A second call must reuse the row, not add another.
    fx.de->ensureLumoSystem(fx.state);
    EXPECT_EQ(fx.de->scalar("SELECT COUNT(*) FROM LumoSystem").toInt(), 1);
}

TEST(DataEnvironment, MissingOrEmptyDatabaseIsAnInstallationError) {
    QTemporaryDir dir;
    test::ScriptedPrompt prompt;
    // No Lumo.mdb means initialize returns nullptr and shows the installation error.
    EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
    // The message names the file that was looked for.
    const QString missing =
        "INSTALLATION ERROR - The Lumo.mdb file is missing from the application path.\r\n"
        "Looked for: " + dir.filePath("Lumo.mdb");
    EXPECT_EQ(prompt.lastText(), missing);
    EXPECT_FALSE(QFile::exists(dir.filePath("Lumo.mdb"))); // nothing created
    // A zero-byte Lumo.mdb is reported the same way, as missing, and adds a second message.
    QFile f(dir.filePath("Lumo.mdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
    EXPECT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.lastText(), missing);
}

TEST(DataEnvironment, TheOtherDatabaseFilesOfAnotherProgramNameAreNamedWhereLookedFor) {
    QTemporaryDir dir;
    DE::createDatabase(dir.filePath("Lumo.mdb"));
    test::ScriptedPrompt prompt;
    // With Lumo.mdb present but the name lumotest, LumoDb.mdb and Label.mdb are both looked for.
    // Each missing file gets its own message, and the first one carries the program name after
    // "path.".
    EXPECT_EQ(DE::initialize(dir.path(), "lumotest", prompt), nullptr);
    EXPECT_EQ(prompt.texts(),
              (QStringList{"INSTALLATION ERROR - The LumoDb.mdb file is missing from the "
                           "application path.lumotest\r\nLooked for: " +
                               dir.filePath("LumoDb.mdb"),
                           "INSTALLATION ERROR - The Label.mdb file is missing from the "
                           "application path.\r\nLooked for: " +
                               dir.filePath("Label.mdb")}));
}

TEST(DataEnvironment, ADatabaseLockedByAnotherProgramIsInUseNotWithoutTables) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Lumo.mdb");
    DE::createDatabase(path);
    const QString other = QStringLiteral("another program");
    {
        // A second connection holding BEGIN EXCLUSIVE makes the file unreadable to initialize.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", other);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery lock(db);
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
        test::ScriptedPrompt prompt;
        EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
        EXPECT_EQ(prompt.texts(),
                  QStringList{"SEVERE ERROR (DataEnvironment_Initialize-(019) ) #  5 \r\n"
                              "The database " + path +
                              " is in use by another program and could not be opened."});
        // The query is dropped and the connection closed before removeDatabase. Removing a
        // connection that still has a live query leaves it in use.
        lock.exec("ROLLBACK");
        lock = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(other);
    test::ScriptedPrompt prompt;
    // Once the lock is gone, the same file opens with no message.
    EXPECT_NE(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty());

    // A file that is no database at all is not reported as one without tables either.
    QFile junk(path);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of "x" are not a database, and must not be reported as one without tables.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_EQ(DE::initialize(dir.path(), "lumowin", prompt), nullptr);
    EXPECT_FALSE(prompt.lastText().contains("has no table")) << prompt.lastText().toStdString();
}

TEST(DataEnvironment, OpensTheProgramFoldersFileFromAnyCurrentFolder) {
    QTemporaryDir progDir, elsewhere;
    DE::createDatabase(progDir.filePath("Lumo.mdb"));
    const QString was = QDir::currentPath();
    // The current folder moves elsewhere, so only the program folder can lead to the file.
    QDir::setCurrent(elsewhere.path());
    test::ScriptedPrompt prompt;
    auto de = DE::initialize(progDir.path(), "LumoWin", prompt);
    // The current folder is restored before any ASSERT, which would return early and leave the
    // process in the temporary folder.
    QDir::setCurrent(was);
    ASSERT_NE(de, nullptr);
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(de->path(), progDir.filePath("Lumo.mdb"));
}

TEST(DataEnvironment, ProgramStartedWithoutDatabaseExitsCleanly) {
    QTemporaryDir dir;
    // LUMOWIN_EXE is set at build time, and the test is skipped when no executable exists there.
    const QString exe = QStringLiteral(LUMOWIN_EXE);
    if (!QFile::exists(exe)) GTEST_SKIP() << "lumowin not built";
    // The copy runs from an empty folder, so no database sits beside it.
    ASSERT_TRUE(QFile::copy(exe, dir.filePath("lumowin")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LUMO_AUTOCLOSE_MESSAGES", "1");
    p.setProcessEnvironment(env);
    p.start(dir.filePath("lumowin"), {});
    // If the program has not ended within twenty seconds, the test fails.
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // The program must exit normally with code 1 and leave no Lumo.mdb behind.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("Lumo.mdb")));
}
