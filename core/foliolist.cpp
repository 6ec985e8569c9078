/*
 * Builds the folio list's SQL and changes one folio's active state in the Detail table.
 * FolioListQuery and FolioSearchQuery return a tail starting at WHERE, plus its bind values, which
 * callers place after their own SELECT from Detail. Inactivation clears the amounts and the flag
 * in a single UPDATE. Activation computes the net tax and fee of a non-overridden acreage folio
 * before writing anything; for other folios it rereads the stored values and reports through
 * IsTaxableBaseOutOfRange.
 */
#include "core/foliolist.h"

#include "core/calc.h"
#include "core/context.h"
#include "core/de.h"
#include "core/numbers.h"

namespace lumo {

FolioOrder FolioOrderFor(const QString& SORTORDER) {
    // The comparison is exact and case-sensitive, so "f" lists by client name.
    return SORTORDER == u"F" ? FolioOrder::FolioNumber : FolioOrder::ClientName;
}

FolioQuery FolioListQuery(const QString& districtKey, FolioOrder order) {
    return {QStringLiteral("WHERE DISTRICT = ? ") + DE::orderBy(order), {districtKey}};
}

void InactivateFolio(DE& de, qint64 folioId) {
    de.exec(QStringLiteral("UPDATE Detail SET OVERRIDE = '', NET = 0, FEE = 0, LEVY = 0, "
                           "INACTIVE = 'INACTIVE' WHERE id = ?"),
            {folioId});
}

bool ActivateFolio(Context& ctx, qint64 districtId, qint64 folioId) {
    std::optional<DistrictRow> item = ctx.de.byId<DistrictRow>(districtId);
    std::optional<DetailRow> folio = ctx.de.byId<DetailRow>(folioId);
    if (!folio) return false;
    folio->INACTIVE = QStringLiteral(" ");
    const QString type = item ? item->TAX_TYPE.toUpper() : QString();
    // The flag is read from the table rather than from the loaded row, and only "Y" counts as
    // overridden.
    const bool overridden = ctx.de.scalar(QStringLiteral("SELECT OVERRIDE FROM Detail WHERE id = ?"),
                                          {folioId})
                                .toString() == u"Y";
    // This branch always returns false, because an acreage folio's taxable base is not
    // range-checked here.
    if (!overridden && item && type == u"A") {
        // Worked out before anything is written: a rate error may end the program.
        const double net = CalculateFolioTax(ctx, *item, *folio);
        const double fee = CalculateCollectionFee(net, ctx.state.CollectionFeeRate);
        // Bands that give an amount the data file could not hold stop the activation,
        // as they stop the recalculation: stored, it would make every save fail.
        if (!TextReadsBack(net) || !TextReadsBack(fee) || !TextReadsBack(net + fee))
            throw DbError(NumberOverflow::kNumber, NumberOverflow::description());
        ctx.de.exec(QStringLiteral("UPDATE Detail SET INACTIVE = ' ', NET = ?, FEE = ? WHERE id = ?"),
                    {net, fee, folioId});
        return false;
    }
    // Reached for an overridden folio, a missing tax item, or any type other than "A". A missing
    // folio has already returned without writing.
    ctx.de.exec(QStringLiteral("UPDATE Detail SET INACTIVE = ' ' WHERE id = ?"), {folioId});
    if (overridden || !item) return false;
    QSqlQuery q = ctx.de.exec(
        QStringLiteral("SELECT d.TXB_PTAX, t.MIN_AMT, t.MAX_AMT FROM Detail d, District t "
                       "WHERE d.id = ? AND t.id = ?"),
        {folioId, districtId});
    // The base and bounds are read back after the write, from the table rather than the loaded
    // rows.
    if (!q.next()) return false;
    return IsTaxableBaseOutOfRange(type, q.value(0), q.value(1), q.value(2));
}

bool IsTaxableBaseOutOfRange(const QString& taxType, const QVariant& TXB_PTAX,
                             const QVariant& MIN_AMT, const QVariant& MAX_AMT) {
    auto below = [](const QVariant& a, const QVariant& b) {
        // A null on either side compares as not below, so a missing value never counts as out of
        // range.
        return !a.isNull() && !b.isNull() && a.toDouble() < b.toDouble();
    };
    const QVariant zero(0.0);
    const QString type = taxType.toUpper();
    if (type == u"P") return false;
    if (type == u"F")
        return below(TXB_PTAX, zero) || below(TXB_PTAX, MIN_AMT) || below(MAX_AMT, TXB_PTAX);
    return below(TXB_PTAX, zero);
}

QString ContainsPattern(const QString& text) {
    QString p = QStringLiteral("%");
    for (const QChar c : text) {
        // The backslash is escaped too, since it is the ESCAPE character. "50%_a" becomes
        // "%50\%\_a%".
        if (c == u'\\' || c == u'%' || c == u'_') p += u'\\';
        p += c;
    }
    return p + u'%';
}

FolioQuery FolioSearchQuery(const QString& districtKey, const std::optional<QString>& folioPart,
                            const std::optional<QString>& namePart) {
    FolioQuery q{QStringLiteral("WHERE DISTRICT = ?"), {districtKey}};
    if (folioPart) {
        q.tail += QStringLiteral(" AND FOLIO_DISP LIKE ? ESCAPE '\\'");
        q.binds << ContainsPattern(*folioPart);
    }
    if (namePart) {
        q.tail += QStringLiteral(" AND CLNT1_NM LIKE ? ESCAPE '\\'");
        q.binds << ContainsPattern(*namePart);
    }
    // id breaks ties between equal folio numbers, so the order is fully determined.
    q.tail += QStringLiteral(" ORDER BY FOLIO_NUM, id");
    return q;
}

} // namespace lumo
