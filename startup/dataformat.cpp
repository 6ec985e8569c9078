/*
 * Defines the tax item label table and the parcel column names once, and sorts one raw line of a
 * data file into Whole, Empty or Broken. DataLineShape drops quotes and apostrophes, splits the
 * line once with Fields, then tries these shapes in order: header, section, column header,
 * ministry, label and parcel. The first prefix that matches decides, so an earlier test shadows
 * any later one. Labels() and the static byte copies inside DataLineShape are built on first use
 * and shared by every later call.
 */
#include "startup/dataformat.h"

#include "core/ansi.h"
#include "core/numbers.h"

#include <QStringList>

#include <array>
#include <vector>

namespace lumo::datafile {

namespace {

// These are the three markers a label line may carry after its value. isWholeLabelLine accepts any
// of them for any label, whatever marker the table gives that label.
const QString kConstant = QStringLiteral("CONSTANT");
const QString kUserEntered = QStringLiteral("USER ENTERED");
const QString kCalculated = QStringLiteral("CALCULATED");

// Builds a text label. Only the QString member pointer is set, so a null `text` marks the numeric
// and count labels for IsKeyCodeLabel and isWholeLabelLine.
LabelDef text(const char* label, QString DistrictRow::*m, const QString& marker,
              LabelValue kind = LabelValue::Text, LabelRule rule = LabelRule::None) {
    const QString l = QString::fromLatin1(label);
    return {l, l.toUpper(), kind, marker, m, nullptr, nullptr, rule};
}
// Builds a numeric label, Money unless told otherwise. Its `text` stays null, so a line end in its
// value makes the label line Broken.
LabelDef number(const char* label, double DistrictRow::*m, const QString& marker,
                LabelValue kind = LabelValue::Money) {
    const QString l = QString::fromLatin1(label);
    return {l, l.toUpper(), kind, marker, nullptr, m, nullptr, LabelRule::None};
}
// Builds a count label, always marked CALCULATED and written as a whole number.
LabelDef count(const char* label, qint32 DistrictRow::*m) {
    const QString l = QString::fromLatin1(label);
    return {l, l.toUpper(), LabelValue::Count, kCalculated, nullptr, nullptr, m, LabelRule::None};
}

} // namespace

// Built once on first call and returned by reference. DataLineShape derives its upper-cased label
// bytes from this array by index, so the two stay in step.
const std::array<LabelDef, 37>& Labels() {
    using D = DistrictRow;
    static const std::array<LabelDef, 37> labels = {
        text("Regional District Name", &D::REG_NM, kConstant, LabelValue::Text,
             LabelRule::PadOneCharacterName),
        text("Regional District Code", &D::REG_DIST, kConstant, LabelValue::Text,
             LabelRule::PadRegionalDistrict),
        text("Jurisdiction Name", &D::JUR_NM, kConstant),
        text("Jurisdiction Code", &D::JUR_DIST, kConstant),
        text("Electorial Area", &D::PARQ_NM, kConstant),
        text("Jurisdiction Catalogue Code", &D::JUR_CAT_CD, kConstant),
        text("Jurisdiction Item", &D::JUR_ITEM, kConstant),
        text("Parcel Type (A/F/H/P)", &D::TAX_TYPE, kUserEntered, LabelValue::UpperText),
        number("Minimum (Only F/H)", &D::MIN_AMT, kUserEntered),
        number("Maximum (Only F/H)", &D::MAX_AMT, kUserEntered),
        number("Taxable Estimate (Only A/F/H)", &D::TAX_EST, kUserEntered),
        number("Actual Estimate (Only A/F/H)", &D::ACT_EST, kUserEntered),
        number("Requisition Amount", &D::PARQ_AMT, kUserEntered),
        text("Contact Name", &D::CONT_NM, kUserEntered),
        text("Contact Phone Number", &D::CONT_PH, kUserEntered),
        text("Sort Order (F/N)", &D::SORTORDER, kUserEntered, LabelValue::UpperText),
        count("Active Count", &D::ACT_Y),
        count("Inactive Count", &D::ACT_N),
        number("Calculated Taxable (Only A/F/H)", &D::TAX, kCalculated),
        number("Calculated Actual (Only A/F/H)", &D::ACT, kCalculated),
        number("Calculated Net Amount", &D::NET, kCalculated),
        number("Calculated Net Override Amount", &D::TOT_OVER, kCalculated),
        number("Calculated Collection Fee", &D::FEE, kCalculated),
        number("Calculated Total Levy", &D::TOTAL_LEVY, kCalculated),
        number("Total Active Parcel Factor (Only P)", &D::TOT_FACTOR, kCalculated,
               LabelValue::Factor),
        count("GIL Active Count", &D::ACT_Y_GIL),
        count("GIL Inactive Count", &D::ACT_N_GIL),
        number("GIL Calculated Taxable (Only A/F/H)", &D::TAX_GIL, kCalculated),
        number("GIL Calculated Actual (Only A/F/H)", &D::ACT_GIL, kCalculated),
        number("GIL Calculated Net Amount", &D::NET_GIL, kCalculated),
        number("GIL Calculated Collection Fee", &D::FEE_GIL, kCalculated),
        number("GIL Calculated Total Grant", &D::TOTAL_GIL, kCalculated),
        text("Group", &D::GROUP, kConstant, LabelValue::Text, LabelRule::PadGroup),
        text("Disk Number", &D::DISK_NUM, kConstant),
        text("Folio Mask", &D::FOLIO_MASK, kConstant),
        text("File ID", &D::FILE_ID, kConstant),
        text("LUMO Disk Creation Date", &D::CREATE_DT, kConstant, LabelValue::AsStored),
    };
    return labels;
}

// Compares member pointers, so only the four key code text labels match. Numeric and count labels,
// whose `text` is null, never do.
bool IsKeyCodeLabel(const LabelDef& def) {
    return def.text == &DistrictRow::REG_DIST || def.text == &DistrictRow::JUR_DIST ||
           def.text == &DistrictRow::JUR_CAT_CD || def.text == &DistrictRow::JUR_ITEM;
}

// Kept in ParcelField order: ParcelHeader joins them, and DataLineShape reads parcel fields by
// those enum values.
const std::array<QString, kParcelFieldCount>& ParcelFieldNames() {
    static const std::array<QString, kParcelFieldCount> names = {
        QStringLiteral("FOLIO NUMBER"),
        QStringLiteral("FOLIO STATUS CODE"),
        QStringLiteral("FOLIO SOURCE CODE"),
        QStringLiteral("PRORATE FACTOR"),
        QStringLiteral("ACTUAL BASE AMOUNT"),
        QStringLiteral("TAXABLE BASE AMOUNT"),
        QStringLiteral("EXEMPT INDICATOR"),
        QStringLiteral("CLIENT NAME"),
        QStringLiteral("CLIENT ADDRESS LINE 1"),
        QStringLiteral("CLIENT ADDRESS LINE 2"),
        QStringLiteral("CLIENT ADDRESS LINE 3"),
        QStringLiteral("CLIENT ADDRESS LINE 4"),
        QStringLiteral("CLIENT ADDRESS LINE 5"),
        QStringLiteral("LEGAL DESCRIPTION"),
        QStringLiteral("NET TAX AMOUNT"),
        QStringLiteral("COLLECTION FEE"),
        QStringLiteral("TAX CALCULATION OVERRIDDEN Y/N"),
        QStringLiteral("INACTIVE FOLIO Y/N"),
    };
    return names;
}

// Joined once on first call, giving "FOLIO NUMBER,FOLIO STATUS CODE,...,INACTIVE FOLIO Y/N" with
// no trailing comma. It begins with kParcelHeaderPrefix, which is how DataLineShape reaches the
// full comparison.
const QString& ParcelHeader() {
    static const QString header = [] {
        QStringList l;
        for (const QString& n : ParcelFieldNames()) l << n;
        return l.join(u',');
    }();
    return header;
}

namespace {

// A case-insensitive prefix test that folds only ASCII a to z in `text`, so `upper` must already
// be upper case. For example, "Collection Fee,0.05250,54" starts with "COLLECTION FEE".
bool startsWithUpper(QByteArrayView text, const QByteArray& upper) {
    if (text.size() < upper.size()) return false;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upper[i]) return false;
    }
    return true;
}

// The comma-separated fields of a line, found in one pass.
class Fields {
public:
    // Records the positions of the first kKept commas but counts all of them, so size() is the
    // true field count even for a longer line. For "a,b,,c" the commas sit at 1, 3 and 4, size()
    // is 4, and field 2 is the empty slice from 4 to 4.
    explicit Fields(QByteArrayView line) : line_(line) {
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] != ',') continue;
            if (commas_ < kKept) comma_[commas_] = i;
            ++commas_;
        }
    }
    qsizetype size() const { return commas_ + 1; }
    // Field i (counting from 0) of the first kKept + 1.
    QByteArrayView operator[](qsizetype i) const {
        const qsizetype from = i == 0 ? 0 : comma_[i - 1] + 1;
        const qsizetype to = i < commas_ ? comma_[i] : line_.size();
        return line_.sliced(from, to - from);
    }
    // Every field from field n on is blank (n at most kKept).
    bool blankFrom(qsizetype n) const {
        // Scans from just after comma n - 1 to the line end rather than field by field, so commas
        // beyond the kept ones are covered too. A line with n or fewer fields counts as blank; n
        // must be at least 1.
        if (n >= size()) return true;
        for (qsizetype i = comma_[n - 1] + 1; i < line_.size(); ++i)
            if (line_[i] != ' ' && line_[i] != ',') return false;
        return true;
    }

private:
    static constexpr qsizetype kKept = 18;
    QByteArrayView line_;
    std::array<qsizetype, kKept> comma_{};
    qsizetype commas_ = 0;
};

} // namespace

namespace {

// Same length plus the folded prefix test, which makes an exact case-insensitive match.
bool equalsUpper(QByteArrayView text, const QByteArray& upper) {
    return text.size() == upper.size() && startsWithUpper(text, upper);
}

// Label, value and marker, and nothing after them but commas and blanks.
bool isWholeLabelLine(const LabelDef& def, const QByteArray& upper, const Fields& fields) {
    static const QByteArray markers[] = {kConstant.toLatin1(), kUserEntered.toLatin1(),
                                         kCalculated.toLatin1()};
    // Field 0 must be the whole label, not merely start with it, and nothing may follow the
    // marker. For example, "Group,01, constant,," passes, while "Group,01" has too few fields.
    if (fields.size() < 3 || !fields.blankFrom(3) || !equalsUpper(fields[0], upper)) return false;
    // A line end in a code of the key or in a number would change it without a word.
    if ((def.text == nullptr || IsKeyCodeLabel(def)) && HoldsLineEnd(fields[1])) return false;
    // The marker is trimmed of blanks and matched case-insensitively. The table's own marker for
    // this label is not compared.
    const QByteArrayView marker = TrimmedOfBlanks(fields[2]);
    for (const QByteArray& m : markers)
        if (equalsUpper(marker, m)) return true;
    return false;
}

// Fields from..to (counting from 0) are numbers, and nothing after them but
// commas and blanks.
bool numbersThenBlank(const Fields& fields, qsizetype from, qsizetype to) {
    // Needs at least to + 1 fields. Checking "Collection Fee,0.05250,54" over fields 1 to 2 finds
    // three fields, both numbers, and blankFrom(3) is true because there is no fourth field.
    if (fields.size() <= to) return false;
    for (qsizetype i = from; i <= to; ++i)
        if (!IsNumberText(fields[i])) return false;
    return fields.blankFrom(to + 1);
}

} // namespace

LineShape DataLineShape(QByteArrayView raw) {
    // Quotes and apostrophes are dropped before any test, as the reader drops them. A copy is made
    // only when the line holds one.
    QByteArray unquoted;
    QByteArrayView line = raw;
    if (raw.contains('"') || raw.contains('\'')) {
        unquoted.reserve(raw.size());
        for (const char c : raw)
            if (c != '"' && c != '\'') unquoted += c;
        line = unquoted;
    }
    // Tested first, so a line of nothing but commas and blanks is Empty and never reaches the
    // parcel test.
    if (OnlyCommasAndBlanks(line)) return LineShape::Empty;
    auto wholeIf = [](bool whole) { return whole ? LineShape::Whole : LineShape::Broken; };
    const Fields fields(line);

    // Header and section lines: the header and nothing after it but commas and blanks.
    static const QByteArray header = kHeaderPrefix.toLatin1();
    // The prefix must be followed by four digits and then only commas and blanks. A line cut short
    // inside the digits is Broken.
    if (line.startsWith(header)) {
        const QByteArrayView rest = line.sliced(header.size());
        return wholeIf(rest.size() >= 4 && AllDigits(rest.first(4)) && OnlyCommasAndBlanks(rest.sliced(4)));
    }
    static const QByteArray sections[] = {kMinistrySection.toLatin1(), kDistrictSection.toLatin1(),
                                          kParcelSection.toLatin1()};
    // Section names are matched case-sensitively and must stand alone on the line.
    for (const QByteArray& s : sections)
        if (line.startsWith(s)) return wholeIf(OnlyCommasAndBlanks(line.sliced(s.size())));
    // The column headers as the writer gives them.
    static const QByteArray parcelHeaderPrefix = kParcelHeaderPrefix.toLatin1();
    static const QByteArray parcelHeader = ParcelHeader().toLatin1();
    // A line that opens like the parcel column header must hold the whole header. A header split
    // by a line end is therefore Broken rather than taken for a parcel line.
    if (line.startsWith(parcelHeaderPrefix))
        return wholeIf(line.startsWith(parcelHeader) &&
                       OnlyCommasAndBlanks(line.sliced(parcelHeader.size())));
    // Tested before the ministry Acreage Rate line, which this header also starts with. Otherwise
    // its word fields would fail the number test and make it Broken.
    static const QByteArray acreageHeader = kAcreageHeader.toUpper().toLatin1();
    if (startsWithUpper(line, acreageHeader))
        return wholeIf(OnlyCommasAndBlanks(line.sliced(acreageHeader.size())));

    // Ministry lines hold numbers only.
    static const QByteArray fee = kMinistryCollectionFee.toLatin1();
    static const QByteArray rate = kMinistryAcreageRate.toLatin1();
    static const QByteArray print = kMinistryPrintDestination.toLatin1();
    static const QByteArray colour = kMinistryColorMonitor.toLatin1();
    // A collection fee line needs two numbers after its label. An acreage rate line needs six, one
    // for each column after the label in kAcreageHeader.
    if (startsWithUpper(line, fee)) return wholeIf(!HoldsLineEnd(line) && numbersThenBlank(fields, 1, 2));
    if (startsWithUpper(line, rate)) return wholeIf(!HoldsLineEnd(line) && numbersThenBlank(fields, 1, 6));
    // Print destination and colour monitor lines may hold anything except a line end.
    if (startsWithUpper(line, print) || startsWithUpper(line, colour)) return wholeIf(!HoldsLineEnd(line));

    // Upper-cased label bytes, built once and indexed like Labels(), so labels[i] belongs to
    // Labels()[i].
    static const std::vector<QByteArray> labels = [] {
        std::vector<QByteArray> l;
        for (const LabelDef& def : Labels()) l.push_back(def.upper.toLatin1());
        return l;
    }();
    // The first label the line starts with decides. If that label line is not whole the result is
    // Broken, and no later label or the parcel test is tried.
    for (size_t i = 0; i < labels.size(); ++i)
        if (startsWithUpper(line, labels[i]))
            return wholeIf(isWholeLabelLine(Labels()[i], labels[i], fields));

    // A parcel line: 17 or 18 fields, a line end only in the name, an address or the
    // legal description, the prorate factor a number and every other amount empty or
    // a number.
    if (fields.size() != 17 && fields.size() != 18) return LineShape::Broken;
    // InactiveFolio may be missing, hence 17 or 18 fields. ClientName through LegalDescription are
    // the only fields a line end may sit in; a line end anywhere else means the line was cut.
    for (qsizetype i = 0; i < fields.size(); ++i)
        if ((i < ClientName || i > LegalDescription) && HoldsLineEnd(fields[i])) return LineShape::Broken;
    // The writer always gives the factor: a line of commas joined to a short parcel
    // line would otherwise make a whole line of no folio with every field moved.
    if (!IsNumberText(fields[ProrateFactor])) return LineShape::Broken;
    // These four amounts may be empty, but when given they must be numbers.
    for (const ParcelField i : {ActualBaseAmount, TaxableBaseAmount, NetTaxAmount, CollectionFee})
        if (!fields[i].isEmpty() && !IsNumberText(fields[i])) return LineShape::Broken;
    return LineShape::Whole;
}

} // namespace lumo::datafile
