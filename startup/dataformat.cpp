#include "startup/dataformat.h"

#include <QStringList>

namespace lumo::datafile {

namespace {

const QString kConstant = QStringLiteral("CONSTANT");
const QString kUserEntered = QStringLiteral("USER ENTERED");
const QString kCalculated = QStringLiteral("CALCULATED");

LabelDef text(const char* label, QString DistrictRow::*m, const QString& marker,
              LabelValue kind = LabelValue::Text, LabelRule rule = LabelRule::None) {
    const QString l = QString::fromLatin1(label);
    return {l, l.toUpper(), kind, marker, m, nullptr, nullptr, rule};
}
LabelDef number(const char* label, double DistrictRow::*m, const QString& marker,
                LabelValue kind = LabelValue::Money) {
    const QString l = QString::fromLatin1(label);
    return {l, l.toUpper(), kind, marker, nullptr, m, nullptr, LabelRule::None};
}
LabelDef count(const char* label, qint32 DistrictRow::*m) {
    const QString l = QString::fromLatin1(label);
    return {l, l.toUpper(), LabelValue::Count, kCalculated, nullptr, nullptr, m, LabelRule::None};
}

} // namespace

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

const QString& ParcelHeader() {
    static const QString header = [] {
        QStringList l;
        for (const QString& n : ParcelFieldNames()) l << n;
        return l.join(u',');
    }();
    return header;
}

} // namespace lumo::datafile
