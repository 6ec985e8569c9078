/*
 * Decides which parcel type a stored code means, which amount boxes each type enables, and whether
 * typed amount text is accepted, then reads, edits and stores one District row.
 * TaxItemPropertyEditor::load must run first: it fills row_ from the database and copies the
 * editable columns into edits_, which the window changes in place. save writes edits_ in one
 * transaction and copies it back into row_ only after the commit, so row_ always holds what is
 * stored. saveAndRecalculate normalises the type code, clears the amounts the type does not use,
 * saves, and only then recalculates and updates the shared AppState.
 */
#include "screens/logic/taxitemproperties.h"

#include "core/calc.h"
#include "core/context.h"
#include "core/numbers.h"
#include "core/numerictext.h"

namespace lumo {

QChar ParcelTypeLetter(const QString& storedTaxType) {
    const QString t = storedTaxType.toUpper();
    // The upper-cased copy is compared, so "f" gives 'F'; t[0] is read only after t has matched a
    // one-letter code.
    if (t == u"A" || t == u"F" || t == u"H") return t[0];
    return u'P';
}

ParcelTypeFieldStates FieldStatesFor(QChar parcelType) {
    using namespace PropertyColour;
    // Both shared states leave locked and tabStop unset, so applying them keeps a box's current
    // read-only flag and focus policy.
    const AmountBoxState editable{true, Editable, std::nullopt, std::nullopt};
    const AmountBoxState disabled{false, Disabled, std::nullopt, std::nullopt};
    ParcelTypeFieldStates s;
    switch (parcelType.unicode()) {
    case 'A':
        s.labelMax = s.labelActEst = false;
        // Acreage keeps the minimum enabled but locked and out of the tab order in its own colour,
        // greys the maximum and actual estimate and their captions, and alone enables the
        // rate-table check box.
        s.min = {true, AcreageMinimum, true, false};
        s.max = disabled;
        s.taxEst = editable;
        s.actEst = disabled;
        s.acreageRatesCheckEnabled = true;
        s.acreageRatesMayShow = true;
        break;
    case 'F':
    case 'H':
        // Frontage and hectares unlock the minimum and make it a tab stop again, undoing what
        // acreage set; every caption keeps its default of enabled.
        s.min = {true, Editable, false, true};
        s.max = s.taxEst = s.actEst = editable;
        break;
    default:
        // Parcel, and any letter not matched above, disables all four boxes and captions; the
        // requisition amount has no state here and is never changed by this.
        s.labelMin = s.labelMax = s.labelTaxEst = s.labelActEst = false;
        s.min = s.max = s.taxEst = s.actEst = disabled;
        break;
    }
    return s;
}

AmountCheck CheckAmount(AmountBox box, const QString& text, QChar parcelType) {
    static const char* const numeric[] = {
        "The Minimum Amount must be numeric!", "The Maximum Amount must be numeric!",
        "The Taxable Estimate Amount must be numeric!", "The Actual Estimate Amount must be numeric!",
        "The Requisition Amount must be numeric!"};
    static const char* const refunds[] = {
        "Minimum Amount refunds are not allowed!", "Maximum Amount refunds are not allowed!",
        "Taxable Estimate refunds are not allowed!", "Actual Estimate refunds are not allowed!",
        "Requisition refunds are not allowed!"};
    // k indexes both message tables, whose entries follow the AmountBox order MIN_AMT, MAX_AMT,
    // TAX_EST, ACT_EST, PARQ_AMT (0 to 4).
    const int k = int(box);
    AmountCheck c;
    c.text = TrimBlanks(text);
    const std::optional<double> typed = NumericText(c.text);
    // The amount is the one the box shows, so it must read back as a number too.
    const std::optional<double> shown =
        typed ? NumericText(FormatMask(*typed, u"##########0.00")) : std::nullopt;
    // Refused when the trimmed text is not a number or its formatted form cannot be read back;
    // value stays unset and text stays the trimmed input.
    if (!shown) {
        c.message = QLatin1String(numeric[k]);
        c.back = PropertyColour::Refused;
        return c;
    }
    c.text = FormatMask(*typed, u"##########0.00");
    const double value = *shown;
    // Zero is accepted and only amounts below 0 are refused; the box already shows the reformatted
    // negative when the refusal message appears.
    if (value < 0) {
        c.message = QLatin1String(refunds[k]);
        c.back = PropertyColour::Refused;
        return c;
    }
    c.value = value;
    // An accepted acreage minimum takes the system window background; any other accepted box goes
    // back to the editable colour.
    c.back = box == AmountBox::MIN_AMT && parcelType == u'A' ? PropertyColour::SystemWindow
                                                              : PropertyColour::Editable;
    return c;
}

TaxItemProperties PropertiesOf(const DistrictRow& r) {
    // The braced values follow the member order of TaxItemProperties, so a reordered struct would
    // shift them into the wrong columns.
    return {r.TAX_TYPE, r.CONT_NM, r.CONT_PH, r.MIN_AMT, r.MAX_AMT, r.TAX_EST, r.ACT_EST, r.PARQ_AMT};
}

void ChooseParcelType(TaxItemProperties& p, QChar parcelType) {
    p.TAX_TYPE = QString(parcelType);
    // Only acreage forces its minimum; the other types keep whatever minimum is pending.
    if (parcelType == u'A') p.MIN_AMT = 0.01;
}

void ClearUnusedAmounts(TaxItemProperties& p) {
    // The comparisons are exact and upper-case, so an unnormalised "a" or "p" would clear nothing;
    // frontage and hectares amounts are never cleared.
    if (p.TAX_TYPE == u"A") {
        p.MAX_AMT = 0;
    } else if (p.TAX_TYPE == u"P") {
        p.MIN_AMT = p.MAX_AMT = p.TAX_EST = p.ACT_EST = 0;
    }
}

TaxItemPropertyEditor::TaxItemPropertyEditor(Context& ctx, qint64 districtId)
    : ctx_(ctx), id_(districtId) {}

// On failure row_ and edits_ keep their previous contents; a successful load replaces edits_ with
// the stored values, dropping any pending edits.
bool TaxItemPropertyEditor::load() {
    try {
        std::optional<DistrictRow> r = ctx_.de.byId<DistrictRow>(id_);
        if (!r) {
            ctx_.prompt.critical(QStringLiteral("The tax item is no longer in the database."));
            return false;
        }
        row_ = *r;
    } catch (const DbError& e) {
        ctx_.prompt.critical(QStringLiteral("The tax item could not be read. Database error #") +
                             NumberTextTrimmed(e.number()) + QStringLiteral(": ") + e.description());
        return false;
    }
    edits_ = PropertiesOf(row_);
    return true;
}

void TaxItemPropertyEditor::reportSaveFailure(const DbError& e) {
    ctx_.prompt.critical(QStringLiteral("The tax item properties were NOT saved. Database error #") +
                         NumberTextTrimmed(e.number()) + QStringLiteral(": ") + e.description());
}

bool TaxItemPropertyEditor::save() {
    const TaxItemProperties& p = edits_;
    // A null string is bound as a null QVariant of string type, so a missing contact value stays
    // NULL rather than becoming an empty string.
    auto text = [](const QString& s) {
        return s.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(s);
    };
    try {
        DE::Transaction t(ctx_.de);
        QSqlQuery q = ctx_.de.exec(
            QStringLiteral("UPDATE District SET TAX_TYPE = ?, CONT_NM = ?, CONT_PH = ?, MIN_AMT = ?,"
                           " MAX_AMT = ?, TAX_EST = ?, ACT_EST = ?, PARQ_AMT = ? WHERE id = ?"),
            {text(p.TAX_TYPE), text(p.CONT_NM), text(p.CONT_PH), p.MIN_AMT, p.MAX_AMT, p.TAX_EST,
             p.ACT_EST, p.PARQ_AMT, id_});
        // A zero count means the row with this id no longer exists; raising DbError sends that
        // case through the same report and rollback path as a database error.
        if (q.numRowsAffected() != 1)
            throw DbError(0, QStringLiteral("The tax item is no longer in the database."));
        t.commit();
    } catch (const DbError& e) {
        reportSaveFailure(e);
        return false;
    }
    // Reached only after the commit, so a failed save leaves row_ as stored while edits_ keeps the
    // unsaved values.
    row_.TAX_TYPE = p.TAX_TYPE;
    row_.CONT_NM = p.CONT_NM;
    row_.CONT_PH = p.CONT_PH;
    row_.MIN_AMT = p.MIN_AMT;
    row_.MAX_AMT = p.MAX_AMT;
    row_.TAX_EST = p.TAX_EST;
    row_.ACT_EST = p.ACT_EST;
    row_.PARQ_AMT = p.PARQ_AMT;
    return true;
}

bool TaxItemPropertyEditor::chooseParcelType(QChar parcelType) {
    // The save carries every other pending edit along with the new type, and the type letter stays
    // in edits_ even if the save fails.
    ChooseParcelType(edits_, parcelType);
    return save();
}

bool TaxItemPropertyEditor::saveAndRecalculate() {
    // The stored code always matches a parcel type here, so the clearing sees
    // "A" or "P" whatever case the data file used.
    edits_.TAX_TYPE = QString(parcelType());
    ClearUnusedAmounts(edits_);
    if (!save()) return false;
    // The recalculation starts from the shared current folio and hands back the folio that should
    // be current afterwards.
    const TaxItemCalcResult r = CalculateTaxItem(ctx_, id_, ctx_.state.currentDetailId);
    ctx_.state.setRecalcNeeded(r.recalcNeeded);
    ctx_.state.currentDetailId = r.currentFolioId;
    return true;
}

} // namespace lumo
