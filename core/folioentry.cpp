/*
 * Checks the texts typed into the folio dialogs' boxes and makes the few Detail-table reads and
 * writes those dialogs need. Number boxes go through EntryNumber, and each check compares the
 * value with its rule, returning a message or nothing. The client-name check rewrites its text
 * before testing it. Folio-number entry counts digits and other characters against the mask, then
 * pads the digits. Stepping reads the current inactive flags from the table, joins them with an id
 * order captured earlier, and walks the result in stepThrough.
 */
#include "core/folioentry.h"

#include "core/calc.h"
#include "core/de.h"
#include "core/foliolist.h"
#include "core/numbers.h"
#include "core/numerictext.h"
#include "core/system.h"

#include <QHash>

namespace lumo {

std::optional<double> EntryNumber(QStringView text) { return NumericText(text); }

double EntryValue(const QString& text) {
    QString plain = text;
    plain.remove(u',');
    return Val(plain);
}

EntryRefusal CheckAmountEntry(AmountEntry which, QStringView text) {
    struct Rule {
        double lowest;
        const char* notNumeric;
        const char* tooLow;
    };
    static const Rule rules[] = {
        {0.0001, "You must enter a Numeric Factor value!",
         "Invalid Factor value! (Must be greater than zero)"},
        {0.01, "You must enter a Numeric Actual value!",
         "Invalid Actual value! (Must be greater than zero)"},
        {0, "You must enter a Numeric Net Tax amount!",
         "Invalid Net Tax amount! (Must not be negative)"},
    };
    // The rules are indexed by the enum's value, so this array must follow AmountEntry's declared
    // order. For example, a Factor of "0" is numeric but below 0.0001, so it gets the Factor
    // tooLow message.
    const Rule& r = rules[int(which)];
    const std::optional<double> v = EntryNumber(text);
    if (!v) return QString::fromLatin1(r.notNumeric);
    if (*v < r.lowest) return QString::fromLatin1(r.tooLow);
    return std::nullopt;
}

EntryRefusal CheckTaxableEntry(const QString& taxType, double minimum, double maximum,
                               QStringView text) {
    const QString type = taxType.toUpper();
    // Any other type, parcel included, passes without its text being parsed, so even a non-numeric
    // text is accepted.
    if (type != u"A" && type != u"F" && type != u"H") return std::nullopt;
    const std::optional<double> v = EntryNumber(text);
    if (!v) return QStringLiteral("You must enter a Numeric Taxable value!");
    if (type == u"A") {
        if (*v < 0.01) return QStringLiteral("Invalid Taxable value! (Must be greater than zero)");
    } else if (type == u"F") {
        // With the bounds crossed no value can pass; say where the fault lies.
        if (minimum > maximum)
            return QStringLiteral("Invalid Taxable range! (The Minimum Amount is greater than "
                                  "the Maximum Amount - correct the Requisition first)");
        // Both bounds are inclusive: with a minimum of 10 and a maximum of 50, both 10 and 50
        // pass, while 9.99 and 50.01 are refused.
        if (*v < minimum)
            return QStringLiteral(
                "Invalid Taxable value! (Must be greater than or equal to the Minimum Amount)");
        if (*v > maximum)
            return QStringLiteral(
                "Invalid Taxable value! (Must be less than or equal to the Maximum Amount)");
    } else if (*v < 0) {
        // Only the "H" type reaches this branch.
        return QStringLiteral("Invalid Taxable value! (Must be greater than or equal to zero)");
    }
    return std::nullopt;
}

EntryRefusal CheckClientNameEntry(QString* text) {
    *text = UpperCaseEntry(TrimBlanks(*text));
    // The test runs after the rewrite, so a name made only of blanks is refused, and *text is left
    // empty.
    if (text->isEmpty()) return QStringLiteral("Error - The Client Name must be entered");
    return std::nullopt;
}

QString UpperCaseEntry(const QString& text) {
    // Character by character, so that no letter turns into two and the length holds.
    QString out = text;
    // QChar::toUpper maps one code unit to one. A letter whose upper case needs more than one
    // character stays as it is.
    for (QChar& c : out) c = c.toUpper();
    return out;
}

QString FormatAmountEntry(const QString& text) {
    const std::optional<double> v = EntryNumber(text);
    // For example, "1234567.891" becomes "1,234,567.89", because FormatMask rounds half away from
    // zero.
    return v ? FormatMask(*v, u"###,###,###,##0.00") : text;
}

QString EffectiveFolioMask(const QString& storedMask) {
    const QString mask = TrimBlanks(storedMask);
    return mask.isEmpty() ? QStringLiteral("##################") : mask;
}

FolioNumberEntry CheckFolioNumberEntry(const QString& trimmedText, const QString& mask) {
    FolioNumberEntry out;
    if (trimmedText.isEmpty()) {
        out.refusal = QStringLiteral("You must enter a Folio Number!");
        return out;
    }
    // Only the counts are compared, not the positions. Under "###-###" (6 digits, 1 other),
    // "12-34" passes, "1-2-3" has 2 others and is refused, and "1234567" has too many digits.
    const qsizetype maskDigits = mask.count(u'#');
    const qsizetype maskOthers = mask.size() - maskDigits;
    QString digits;
    qsizetype others = 0;
    for (QChar c : trimmedText) {
        if (c >= u'0' && c <= u'9')
            digits += c;
        else
            ++others;
    }
    // The refusals are tested in this order: no digit at all, then too many digits, then too many
    // other characters.
    if (digits.isEmpty())
        out.refusal = QStringLiteral("Error! You must enter a Valid Folio Number! (") + mask + u')';
    else if (digits.size() > maskDigits)
        out.refusal = QStringLiteral("Error Too many digits in the Folio Number! (") + mask + u')';
    else if (others > maskOthers)
        out.refusal =
            QStringLiteral("Error Folio Number does not fit the folio mask! (") + mask + u')';
    else
        out.number = PadFolioNumber(digits);
    return out;
}

bool FolioNumberExists(DE& de, const QString& districtKey, const QString& folioNumber) {
    return de
               .scalar(QStringLiteral("SELECT COUNT(*) FROM Detail WHERE DISTRICT = ? AND FOLIO_NUM = ?"),
                       {districtKey, folioNumber})
               .toLongLong() > 0;
}

bool InsertNewFolio(DE& de, DetailRow& row) {
    DE::Transaction t(de);
    // The duplicate test runs inside the same transaction as the insert. Returning early skips
    // commit.
    if (FolioNumberExists(de, row.DISTRICT, row.FOLIO_NUM)) return false;
    de.insert(row);
    t.commit();
    return true;
}

TypedNetTax StoreTypedNetTax(DE& de, qint64 folioId, double net, double feeRate) {
    TypedNetTax t;
    t.NET = net;
    t.FEE = CalculateCollectionFee(net, feeRate);
    t.LEVY = net + t.FEE;
    de.exec(QStringLiteral("UPDATE Detail SET NET = ?, FEE = ?, LEVY = ? WHERE id = ?"),
            {t.NET, t.FEE, t.LEVY, folioId});
    return t;
}

namespace {

struct ListedFolio {
    qint64 id;
    bool inactive;
};

// The returned folioId stays fromFolioId unless the step moves; an id that is not in the list
// gives NotListed with id 0. The current folio's own flag is never consulted. With [A active, B
// inactive, C inactive], Next from A gives EndOfDetailList, and Next from C gives EndOfDetails.
FolioStepResult stepThrough(const QList<ListedFolio>& list, qint64 fromFolioId, bool forward) {
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size() && at < 0; ++i)
        if (list[i].id == fromFolioId) at = i;
    FolioStepResult r;
    if (at < 0) return r;
    r.folioId = fromFolioId;
    if (forward) {
        if (at + 1 >= list.size()) {
            r.step = FolioStep::EndOfDetails;
            return r;
        }
        qsizetype i = at + 1;
        while (i < list.size() && list[i].inactive) ++i;
        if (i >= list.size()) {
            r.step = FolioStep::EndOfDetailList;
            return r;
        }
        r = {FolioStep::Moved, list[i].id};
    } else {
        qsizetype i = at - 1;
        while (i >= 0 && list[i].inactive) --i;
        // Never onto an inactive folio: with none active before, stay.
        if (i < 0) {
            r.step = FolioStep::BeginningOfList;
            return r;
        }
        r = {FolioStep::Moved, list[i].id};
    }
    return r;
}

} // namespace

QList<qint64> FolioIdsInListOrder(DE& de, const QString& districtKey, FolioOrder order) {
    const FolioQuery q = FolioListQuery(districtKey, order);
    QSqlQuery rows = de.exec(QStringLiteral("SELECT id FROM Detail ") + q.tail, q.binds);
    QList<qint64> ids;
    while (rows.next()) ids.push_back(rows.value(0).toLongLong());
    return ids;
}

FolioStepResult StepToActiveFolio(DE& de, const QString& districtKey,
                                  const QList<qint64>& listOrder, qint64 fromFolioId, bool forward) {
    // The flags as they are now; folios gone since are left out.
    QSqlQuery rows = de.exec(QStringLiteral("SELECT id, INACTIVE FROM Detail WHERE DISTRICT = ?"),
                             {districtKey});
    // Only the exact text "INACTIVE" counts as inactive. The blank that ActivateFolio writes, or
    // any other value, counts as active.
    QHash<qint64, bool> inactive;
    while (rows.next())
        inactive.insert(rows.value(0).toLongLong(), rows.value(1).toString() == u"INACTIVE");
    QList<ListedFolio> list;
    list.reserve(listOrder.size());
    for (const qint64 id : listOrder) {
        const auto it = inactive.constFind(id);
        // Ids deleted since the order was captured are dropped. If fromFolioId itself is gone, the
        // step comes back NotListed.
        if (it != inactive.constEnd()) list.push_back({id, *it});
    }
    return stepThrough(list, fromFolioId, forward);
}

} // namespace lumo
