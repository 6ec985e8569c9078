/*
 * Exercises the entry checks behind the folio boxes. Amount and taxable values come back as a
 * refusal message or as nothing. Client names are trimmed and upper-cased in place. Numbers are
 * read from and formatted into boxes, and folio numbers are fitted under a mask and padded to
 * eighteen digits. On a fixture database it also covers the duplicate-folio rule and the storing
 * of a typed net tax. Most tests are tables whose rows give the typed text and the exact message
 * expected, or none for an accepted entry; refusalText turns every result into a string so both
 * kinds of row go through one comparison.
 */
#include "core/folioentry.h"
#include "tests/support/fixture.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// QString equality treats a null and an empty string alike, so a row expecting kOk passes whenever
// the check yields no message text.
const QString kOk; // null: accepted

// An EntryRefusal is tested as a truth value and dereferenced for its text, so an accepted check
// (no refusal) becomes the null string and a refused one becomes its message.
QString refusalText(const EntryRefusal& r) { return r ? *r : QString(); }

// One row of the amount table: the box being checked, the text as typed, and the message it must
// produce.
struct AmountCase {
    AmountEntry which;
    const char* text;
    const char* message; // nullptr: accepted
};

// Each amount box has two refusals: a "Numeric" one for text that does not read as a number, and a
// range one for a number that does. The rows show the lower limit sits at the box's smallest step
// rather than at zero. For Factor, 0.0001 passes while 0.00009 is refused as not greater than
// zero. For Actual, 0.01 passes while 0.009 is refused. Net Tax alone accepts zero and refuses
// only a negative.
TEST(FolioEntry, AmountChecks) {
    const char* factorNumeric = "You must enter a Numeric Factor value!";
    const char* factorLow = "Invalid Factor value! (Must be greater than zero)";
    const char* actualNumeric = "You must enter a Numeric Actual value!";
    const char* actualLow = "Invalid Actual value! (Must be greater than zero)";
    const char* netNumeric = "You must enter a Numeric Net Tax amount!";
    const char* netLow = "Invalid Net Tax amount! (Must not be negative)";
    // Spaces round the text and thousands separators are allowed, so " 1,000.5000 " passes. Empty,
    // all-blank and partly numeric text such as "12abc" or "1.2.3" counts as not numeric. The last
    // rows expect overflowing exponents, the other notations shown and values at the very top of
    // the double range to be refused as not numeric. "1.79769313486231E308", just below that top,
    // is accepted.
    const AmountCase cases[] = {
        {AmountEntry::Factor, "0.0001", nullptr},
        {AmountEntry::Factor, " 1,000.5000 ", nullptr},
        {AmountEntry::Factor, "0.00009", factorLow},
        {AmountEntry::Factor, "0", factorLow},
        {AmountEntry::Factor, "-1", factorLow},
        {AmountEntry::Factor, "", factorNumeric},
        {AmountEntry::Factor, "   ", factorNumeric},
        {AmountEntry::Factor, "abc", factorNumeric},
        {AmountEntry::Factor, "1.2.3", factorNumeric},
        {AmountEntry::Factor, "12abc", factorNumeric},
        {AmountEntry::Actual, "0.01", nullptr},
        {AmountEntry::Actual, "1,500.00", nullptr},
        {AmountEntry::Actual, "0.009", actualLow},
        {AmountEntry::Actual, "", actualNumeric},
        {AmountEntry::Actual, "x", actualNumeric},
        {AmountEntry::NetTax, "0", nullptr},
        {AmountEntry::NetTax, "0.00", nullptr},
        {AmountEntry::NetTax, "100.00", nullptr},
        {AmountEntry::NetTax, "-0.01", netLow},
        {AmountEntry::NetTax, " ", netNumeric},
        {AmountEntry::NetTax, "ten", netNumeric},
        // Numbers a double cannot hold, or whose shown form it cannot.
        {AmountEntry::Factor, "1E400", factorNumeric},
        {AmountEntry::Factor, "1.79769313486232E+308", factorNumeric},
        {AmountEntry::Factor, "&HFF", factorNumeric},
        {AmountEntry::Actual, "1D309", actualNumeric},
        {AmountEntry::Actual, "1.7976931348623157E308", actualNumeric},
        {AmountEntry::Actual, "1.79769313486231E308", nullptr},
        {AmountEntry::NetTax, "-1E400", netNumeric},
        {AmountEntry::NetTax, "179,769,313,486,232,000,000,000,000,000,000,000,000,000,000,000,000,"
                              "000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
                              "000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
                              "000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
                              "000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
                              "000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,000,"
                              "000.00", netNumeric}, // the grouped form of the largest double
    };
    // A row without a message expects acceptance; a failing row prints the box as its enum number
    // and the text in quotes so it can be found in the table.
    for (const AmountCase& c : cases) {
        const QString expected = c.message ? QString::fromLatin1(c.message) : kOk;
        EXPECT_EQ(refusalText(CheckAmountEntry(c.which, QString::fromLatin1(c.text))), expected)
            << int(c.which) << " '" << c.text << "'";
    }
}

// One row of the taxable table: the tax item's parcel type letter, its Minimum and Maximum
// Amounts, the typed text and the expected message, null for acceptance.
struct TaxableCase {
    const char* type;
    double min, max;
    const char* text;
    const char* message;
};

// The rows show the rule for each type. "F", in either case, needs a value between the Minimum and
// Maximum inclusive: with 10..2000, 10.00 and 2,000.00 pass while 9.99 and 2,000.01 are refused,
// and a negative is reported as below the Minimum. "A" needs more than zero at a 0.01 step, so
// 0.009 is refused. "H" accepts zero, refuses a negative and has no upper bound. "P", an empty
// type and "X" accept any text, even empty. Non-numeric text is reported before crossed bounds.
TEST(FolioEntry, TaxableChecks) {
    const char* numeric = "You must enter a Numeric Taxable value!";
    const char* aboveZero = "Invalid Taxable value! (Must be greater than zero)";
    const char* belowMin =
        "Invalid Taxable value! (Must be greater than or equal to the Minimum Amount)";
    const char* aboveMax =
        "Invalid Taxable value! (Must be less than or equal to the Maximum Amount)";
    const char* negative = "Invalid Taxable value! (Must be greater than or equal to zero)";
    const char* crossed = "Invalid Taxable range! (The Minimum Amount is greater than the "
                          "Maximum Amount - correct the Requisition first)";
    // With both bounds at zero only an exact 0 passes an "F" check; a cent either side is refused
    // against the matching bound.
    const TaxableCase cases[] = {
        {"F", 10, 2000, "10.00", nullptr},
        {"F", 10, 2000, "2,000.00", nullptr},
        {"f", 10, 2000, "500", nullptr},
        {"F", 10, 2000, "9.99", belowMin},
        {"F", 10, 2000, "2,000.01", aboveMax},
        {"F", 10, 2000, "-5", belowMin},
        {"F", 10, 2000, "", numeric},
        {"F", 10, 2000, "ten", numeric},
        {"F", 0, 0, "0", nullptr},
        {"F", 0, 0, "0.01", aboveMax},
        {"F", 0, 0, "-0.01", belowMin},
        // Crossed bounds accept nothing and say why.
        {"F", 500, 100, "300", crossed},
        {"F", 500, 100, "500", crossed},
        {"F", 500, 100, "x", numeric},
        {"A", 0, 0, "0.01", nullptr},
        {"A", 0, 0, "0", aboveZero},
        {"a", 0, 0, "0.009", aboveZero},
        {"A", 0, 0, " ", numeric},
        {"H", 0, 0, "0", nullptr},
        {"H", 0, 0, "-0.01", negative},
        {"H", 0, 0, "1,234.5", nullptr},
        {"H", 0, 0, "", numeric},
        {"P", 10, 20, "whatever", nullptr},
        {"P", 10, 20, "", nullptr},
        {"", 10, 20, "-5", nullptr},
        {"X", 10, 20, "abc", nullptr},
        {"H", 0, 0, "1E400", numeric},
        {"A", 0, 0, "1.7976931348623157E308", numeric},
        {"F", 0, 1e308, "1.79769313486232E+308", numeric},
    };
    // Same loop as the amount table; the failure output adds the type and the bounds.
    for (const TaxableCase& c : cases) {
        const QString expected = c.message ? QString::fromLatin1(c.message) : kOk;
        EXPECT_EQ(refusalText(CheckTaxableEntry(QString::fromLatin1(c.type), c.min, c.max,
                                                QString::fromLatin1(c.text))),
                  expected)
            << c.type << " " << c.min << ".." << c.max << " '" << c.text << "'";
    }
}

// CheckClientNameEntry edits the name through its pointer: it strips leading and trailing spaces,
// upper-cases the rest and returns no refusal.
TEST(FolioEntry, NamesAndAddresses) {
    QString name = QStringLiteral("  john smith  ");
    EXPECT_FALSE(CheckClientNameEntry(&name));
    EXPECT_EQ(name, QStringLiteral("JOHN SMITH"));

    // A tab is not a blank: it stays.
    name = QStringLiteral("\tann ");
    EXPECT_FALSE(CheckClientNameEntry(&name));
    EXPECT_EQ(name, QStringLiteral("\tANN"));

    // An empty name and an all-space name get the same refusal, and the box is left empty, which
    // the null comparison accepts.
    for (const char* blank : {"", "    "}) {
        name = QString::fromLatin1(blank);
        EXPECT_EQ(refusalText(CheckClientNameEntry(&name)),
                  QStringLiteral("Error - The Client Name must be entered"));
        EXPECT_EQ(name, QString());
    }

    // Unlike the name check, UpperCaseEntry keeps leading and trailing spaces.
    EXPECT_EQ(UpperCaseEntry(QStringLiteral("  12 main st ")), QStringLiteral("  12 MAIN ST "));
    // No letter grows into two, so a full box stays within its length.
    const QString sharp = QStringLiteral("stra\u00dfe \u00e9t\u00e9");
    // ß stays as it is while é becomes É, letter for letter, so the next line can require the
    // length to be unchanged.
    EXPECT_EQ(UpperCaseEntry(sharp), QStringLiteral("STRA\u00dfE \u00c9T\u00c9"));
    EXPECT_EQ(UpperCaseEntry(sharp).size(), sharp.size());
}

// EntryNumber reads the whole trimmed text, group commas included, as a number. It yields nothing
// for empty text, a space inside the number or a currency sign.
TEST(FolioEntry, NumbersInBoxes) {
    EXPECT_EQ(EntryNumber(u"1,500.00"), 1500.0);
    EXPECT_EQ(EntryNumber(u" 12 "), 12.0);
    EXPECT_EQ(EntryNumber(u"-0.5"), -0.5);
    EXPECT_FALSE(EntryNumber(u""));
    EXPECT_FALSE(EntryNumber(u"1 2"));
    EXPECT_FALSE(EntryNumber(u"$5"));

    // FormatAmountEntry writes two decimals with thousands groups, rounding 1,234.005 up to
    // 1,234.01 and filling .5 out to 0.50. Text that is not a number, empty text included, comes
    // back unchanged.
    const struct {
        const char* in;
        const char* out;
    } formats[] = {
        {"1500", "1,500.00"}, {"0", "0.00"},          {"1,234.005", "1,234.01"},
        {".5", "0.50"},       {"1234567.891", "1,234,567.89"},
        {"abc", "abc"},       {"", ""},
        {"1.7976931348623157E308", "1.7976931348623157E308"}, // its mask form is out of range
    };
    for (const auto& f : formats)
        EXPECT_EQ(FormatAmountEntry(QString::fromLatin1(f.in)), QString::fromLatin1(f.out)) << f.in;

    // EntryValue gives 0 where EntryNumber gives nothing, so empty and non-numeric boxes count as
    // zero.
    EXPECT_EQ(EntryValue(QStringLiteral("1,234.00")), 1234.0);
    EXPECT_EQ(EntryValue(QStringLiteral("2.5")), 2.5);
    EXPECT_EQ(EntryValue(QStringLiteral("")), 0.0);
    EXPECT_EQ(EntryValue(QStringLiteral("abc")), 0.0);
}

// One row of the folio table: the typed text, the folio mask, and either the padded number
// expected or the refusal.
struct FolioCase {
    const char* text;
    const char* mask;
    const char* number;  // accepted: the 18-digit number
    const char* message; // refused: the message
};

// Under ###-### the digits are taken in order and padded left with zeros to 18: "123456" and
// "123-456" give the same number, "12" gives 000000000000000012, and a letter is dropped, so
// "12a456" yields 12456. More digits than the mask has # places is refused, and so are dashes that
// do not line up with the mask's. Text without a digit and empty text each get their own message.
// Each refusal about the number quotes the mask, and a mask without any # refuses even one digit.
TEST(FolioEntry, FolioNumberUnderMask) {
    const FolioCase cases[] = {
        {"123456", "###-###", "000000000000123456", nullptr},
        {"123-456", "###-###", "000000000000123456", nullptr},
        {"12", "###-###", "000000000000000012", nullptr},
        {"12a456", "###-###", "000000000000012456", nullptr},
        {"1234567", "###-###", nullptr, "Error Too many digits in the Folio Number! (###-###)"},
        {"12-34-56", "###-###", nullptr,
         "Error Folio Number does not fit the folio mask! (###-###)"},
        {"---", "###-###", nullptr, "Error! You must enter a Valid Folio Number! (###-###)"},
        {"", "###-###", nullptr, "You must enter a Folio Number!"},
        {"123456789012345678", "##################", "123456789012345678", nullptr},
        {"1-2", "##################", nullptr,
         "Error Folio Number does not fit the folio mask! (##################)"},
        {"1", "ABC", nullptr, "Error Too many digits in the Folio Number! (ABC)"},
    };
    // Only accepted rows name a number, so the padded number is compared just for those.
    for (const FolioCase& c : cases) {
        const FolioNumberEntry e =
            CheckFolioNumberEntry(QString::fromLatin1(c.text), QString::fromLatin1(c.mask));
        EXPECT_EQ(refusalText(e.refusal), c.message ? QString::fromLatin1(c.message) : kOk) << c.text;
        if (c.number) {
            EXPECT_EQ(e.number, QString::fromLatin1(c.number)) << c.text;
        }
    }
}

// EffectiveFolioMask trims the stored mask and turns a blank or null one into eighteen # places,
// so an unmasked tax item still takes 18 digits; a short number checked under it is padded to
// 000000000000000987.
TEST(FolioEntry, BlankMaskMeansEighteenDigits) {
    EXPECT_EQ(EffectiveFolioMask(QString()), QStringLiteral("##################"));
    EXPECT_EQ(EffectiveFolioMask(QStringLiteral("   ")), QStringLiteral("##################"));
    EXPECT_EQ(EffectiveFolioMask(QStringLiteral(" ###-### ")), QStringLiteral("###-###"));
    const FolioNumberEntry e =
        CheckFolioNumberEntry(QStringLiteral("987"), EffectiveFolioMask(QStringLiteral("")));
    EXPECT_FALSE(e.refusal);
    EXPECT_EQ(e.number, QStringLiteral("000000000000000987"));
}

// Folio numbers are unique only within a tax item: the same padded number exists under a and not
// under b, and a number one higher exists under neither.
TEST(FolioEntry, DuplicateFolioIsPerTaxItem) {
    test::DbFixture fx;
    const DistrictRow a = fx.addDistrict("01", "002", "BD", "1", "F");
    const DistrictRow b = fx.addDistrict("01", "003", "BD", "1", "F");
    fx.addFolio(a, "123456");
    EXPECT_TRUE(FolioNumberExists(*fx.de, a.key(), QStringLiteral("000000000000123456")));
    EXPECT_FALSE(FolioNumberExists(*fx.de, b.key(), QStringLiteral("000000000000123456")));
    EXPECT_FALSE(FolioNumberExists(*fx.de, a.key(), QStringLiteral("000000000000123457")));

    DetailRow again = fx.addFolio(b, "1"); // a copy of a's folio for the other item
    // Moved onto a's key, the copy clashes with a's folio; the insert returns false and a still
    // has one folio.
    again.DISTRICT = a.key();
    again.FOLIO_NUM = QStringLiteral("000000000000123456");
    EXPECT_FALSE(InsertNewFolio(*fx.de, again));
    EXPECT_EQ(fx.de->folioCount(a.key()), 1);
    // With a new number the same row goes in, and a then has two folios.
    again.FOLIO_NUM = QStringLiteral("000000000000123457");
    EXPECT_TRUE(InsertNewFolio(*fx.de, again));
    EXPECT_EQ(fx.de->folioCount(a.key()), 2);
}

// StoreTypedNetTax derives the fee from the net and the rate handed in, 100 × 0.0525 = 5.25, and
// the levy as net plus fee, 105.25; it returns both.
TEST(FolioEntry, TypedNetTaxIsStoredWithItsFeeAndLevy) {
    test::DbFixture fx;
    const DistrictRow d = fx.addDistrict("01", "002", "BD", "1", "F");
    const DetailRow f = fx.addFolio(d, "1");
    const TypedNetTax t = StoreTypedNetTax(*fx.de, f.id, 100.0, 0.0525);
    EXPECT_DOUBLE_EQ(t.FEE, 5.25);
    EXPECT_DOUBLE_EQ(t.LEVY, 105.25);
    // Reading the row back from the database shows the three amounts are stored, not only
    // returned.
    const DetailRow back = *fx.de->byId<DetailRow>(f.id);
    EXPECT_DOUBLE_EQ(back.NET, 100.0);
    EXPECT_DOUBLE_EQ(back.FEE, 5.25);
    EXPECT_DOUBLE_EQ(back.LEVY, 105.25);
}

} // namespace
