/*
 * Describes six tables as plain structs whose members mirror the columns by name and type: text as
 * QString, fractional numbers as double, and whole numbers as qint32 or qint16. Each struct pairs
 * its members with a static visitColumns template and a kTable name, so that code written against
 * those two can handle a row of any table the same way. Because Row is a template parameter, one
 * list serves both a const row, whose values are read out, and a mutable row, whose members are
 * filled in. A member with no visit call is neither read nor stored.
 */
#pragma once
// One struct per table. `id` is the hidden integer row id; the other members
// carry the column names. visitColumns() lists every column once, in table
// order, for reading, writing and building statements.
#include <QString>

namespace lumo {

// One row of District, where every whole-number column is a qint32. key() runs the four codes
// together as they stand, so "A " followed by "B" gives "A B".
struct DistrictRow {
    qint64 id = 0;
    QString GROUP, REG_DIST, JUR_DIST, JUR_CAT_CD, JUR_ITEM, TAX_TYPE;
    QString REG_NM, JUR_NM, PARQ_NM, CONT_NM, CONT_PH;
    double MIN_AMT = 0, MAX_AMT = 0, TAX_EST = 0, ACT_EST = 0, PARQ_AMT = 0;
    qint32 ACT_Y = 0, ACT_N = 0;
    double TAX = 0, ACT = 0, NET = 0, FEE = 0, TOTAL_LEVY = 0, TOT_OVER = 0, TOT_FACTOR = 0;
    qint32 ACT_Y_GIL = 0, ACT_N_GIL = 0;
    double TAX_GIL = 0, ACT_GIL = 0, NET_GIL = 0, FEE_GIL = 0, TOTAL_GIL = 0;
    QString FOLIO_MASK, SORTORDER, CREATE_DT, FILE_ID, DISK_NUM;

    // Tax item key: the four codes joined as stored, without trimming.
    QString key() const { return REG_DIST + JUR_DIST + JUR_CAT_CD + JUR_ITEM; }

    // Row is deduced, so the same list runs over a const DistrictRow for values to store and over
    // a mutable one to be filled. The visitor is called once per column with the column's name and
    // a reference to the member, and it must accept every member type used here: QString, double
    // and qint32.
    template <class Row, class V> static void visitColumns(Row& r, V&& v) {
        v("GROUP", r.GROUP);
        v("REG_DIST", r.REG_DIST);
        v("JUR_DIST", r.JUR_DIST);
        v("JUR_CAT_CD", r.JUR_CAT_CD);
        v("JUR_ITEM", r.JUR_ITEM);
        v("TAX_TYPE", r.TAX_TYPE);
        v("REG_NM", r.REG_NM);
        v("JUR_NM", r.JUR_NM);
        v("PARQ_NM", r.PARQ_NM);
        v("CONT_NM", r.CONT_NM);
        v("CONT_PH", r.CONT_PH);
        v("MIN_AMT", r.MIN_AMT);
        v("MAX_AMT", r.MAX_AMT);
        v("TAX_EST", r.TAX_EST);
        v("ACT_EST", r.ACT_EST);
        v("PARQ_AMT", r.PARQ_AMT);
        v("ACT_Y", r.ACT_Y);
        v("ACT_N", r.ACT_N);
        v("TAX", r.TAX);
        v("ACT", r.ACT);
        v("NET", r.NET);
        v("FEE", r.FEE);
        v("TOTAL_LEVY", r.TOTAL_LEVY);
        v("TOT_OVER", r.TOT_OVER);
        v("TOT_FACTOR", r.TOT_FACTOR);
        v("ACT_Y_GIL", r.ACT_Y_GIL);
        v("ACT_N_GIL", r.ACT_N_GIL);
        v("TAX_GIL", r.TAX_GIL);
        v("ACT_GIL", r.ACT_GIL);
        v("NET_GIL", r.NET_GIL);
        v("FEE_GIL", r.FEE_GIL);
        v("TOTAL_GIL", r.TOTAL_GIL);
        v("FOLIO_MASK", r.FOLIO_MASK);
        v("SORTORDER", r.SORTORDER);
        v("CREATE_DT", r.CREATE_DT);
        v("FILE_ID", r.FILE_ID);
        v("DISK_NUM", r.DISK_NUM);
    }
    // Names the table that goes with this column list; every struct carries its own, so a visitor
    // needs no mapping from type to table.
    static constexpr const char* kTable = "District";
};

// Follows the same pattern for Detail. As in every row here, id stays outside visitColumns, so a
// visitor never meets it among the columns.
struct DetailRow {
    qint64 id = 0;
    QString DISTRICT, FOLIO_NUM, FOLIO_DISP, FOLIO_STAT_CD, FOLIO_SOURCE_CD;
    double FACTOR = 0, ACT_PTAX = 0, TXB_PTAX = 0;
    QString EXEMPT_IND, GRANT, CLNT1_NM, ADDR1, ADDR2, ADDR3, ADDR4, ADDR5, LEGAL_DESC;
    double NET = 0, FEE = 0, LEVY = 0;
    QString OVERRIDE, INACTIVE;

    template <class Row, class V> static void visitColumns(Row& r, V&& v) {
        v("DISTRICT", r.DISTRICT);
        v("FOLIO_NUM", r.FOLIO_NUM);
        v("FOLIO_DISP", r.FOLIO_DISP);
        v("FOLIO_STAT_CD", r.FOLIO_STAT_CD);
        v("FOLIO_SOURCE_CD", r.FOLIO_SOURCE_CD);
        v("FACTOR", r.FACTOR);
        v("ACT_PTAX", r.ACT_PTAX);
        v("TXB_PTAX", r.TXB_PTAX);
        v("EXEMPT_IND", r.EXEMPT_IND);
        v("GRANT", r.GRANT);
        v("CLNT1_NM", r.CLNT1_NM);
        v("ADDR1", r.ADDR1);
        v("ADDR2", r.ADDR2);
        v("ADDR3", r.ADDR3);
        v("ADDR4", r.ADDR4);
        v("ADDR5", r.ADDR5);
        v("LEGAL_DESC", r.LEGAL_DESC);
        v("NET", r.NET);
        v("FEE", r.FEE);
        v("LEVY", r.LEVY);
        v("OVERRIDE", r.OVERRIDE);
        v("INACTIVE", r.INACTIVE);
    }
    static constexpr const char* kTable = "Detail";
};

// RateUpdate fills one of these for each ACR RATE line that passed its check code. It does so only
// after deleting every old row in the same transaction, so the table never mixes two rate files.
// Cealing is the column name as it stands.
struct AcreageRateRow {
    qint64 id = 0;
    qint32 Base = 0, Cealing = 0;
    double Increment = 0, BaseTax = 0, OverBase = 0;
    // The line's check code as a character code from 48 to 57, which is exactly the value
    // AcreageRateCheckCode gave for the line.
    qint16 KeyNumber = 0;

    template <class Row, class V> static void visitColumns(Row& r, V&& v) {
        v("Base", r.Base);
        v("Cealing", r.Cealing);
        v("Increment", r.Increment);
        v("BaseTax", r.BaseTax);
        v("OverBase", r.OverBase);
        v("KeyNumber", r.KeyNumber);
    }
    static constexpr const char* kTable = "AcreageRate";
};

// RateUpdate replaces CollectionFee and CollectionFeeKey together in one transaction. The fee is
// the number read back from its "0.00000" text, and the key is that rate's check code.
struct LumoSystemRow {
    qint64 id = 0;
    QString Drive, Dir, File, Year;
    double CollectionFee = 0;
    qint16 CollectionFeeKey = 0;

    template <class Row, class V> static void visitColumns(Row& r, V&& v) {
        v("Drive", r.Drive);
        v("Dir", r.Dir);
        v("File", r.File);
        v("Year", r.Year);
        v("CollectionFee", r.CollectionFee);
        v("CollectionFeeKey", r.CollectionFeeKey);
    }
    static constexpr const char* kTable = "LumoSystem";
};

// Uses the same visitor pattern, with long column names taken exactly as they stand; a visitor
// must match these names, not those of DetailRow.
struct ExchangeRow {
    qint64 id = 0;
    QString RegionalDistrictCode, JurisdictionCode, JurisdictionCatalogueCode, JurisdictionItem;
    QString FolioNumber, FolioStatusCode, FolioSourceCode, FolioNumberDispledWithFolioMask;
    QString InactiveFolio;
    double ProrateFactor = 0, ActualBaseAmount = 0, TaxableBaseAmount = 0;
    QString ClientName, ClientAddressLine1, ClientAddressLine2, ClientAddressLine3,
        ClientAddressLine4, ClientAddressLine5, LegalDescription;
    double NetTaxAmount = 0, CollectionFee = 0, LevyAmount = 0;
    QString TaxCalculationOverridden;

    template <class Row, class V> static void visitColumns(Row& r, V&& v) {
        v("RegionalDistrictCode", r.RegionalDistrictCode);
        v("JurisdictionCode", r.JurisdictionCode);
        v("JurisdictionCatalogueCode", r.JurisdictionCatalogueCode);
        v("JurisdictionItem", r.JurisdictionItem);
        v("FolioNumber", r.FolioNumber);
        v("FolioStatusCode", r.FolioStatusCode);
        v("FolioSourceCode", r.FolioSourceCode);
        v("FolioNumberDispledWithFolioMask", r.FolioNumberDispledWithFolioMask);
        // Here InactiveFolio follows the mask column rather than closing the list, as INACTIVE
        // does in DetailRow. Since call order is column order, moving this call moves the column.
        v("InactiveFolio", r.InactiveFolio);
        v("ProrateFactor", r.ProrateFactor);
        v("ActualBaseAmount", r.ActualBaseAmount);
        v("TaxableBaseAmount", r.TaxableBaseAmount);
        v("ClientName", r.ClientName);
        v("ClientAddressLine1", r.ClientAddressLine1);
        v("ClientAddressLine2", r.ClientAddressLine2);
        v("ClientAddressLine3", r.ClientAddressLine3);
        v("ClientAddressLine4", r.ClientAddressLine4);
        v("ClientAddressLine5", r.ClientAddressLine5);
        v("LegalDescription", r.LegalDescription);
        v("NetTaxAmount", r.NetTaxAmount);
        v("CollectionFee", r.CollectionFee);
        v("LevyAmount", r.LevyAmount);
        v("TaxCalculationOverridden", r.TaxCalculationOverridden);
    }
    static constexpr const char* kTable = "Exchange";
};

// Unlike DetailRow, FACTOR and TXB_PTAX are text here while ACT_PTAX and LEVY stay double, so a
// visitor receives those two columns as QString.
struct DetailReportRow {
    qint64 id = 0;
    QString CLNT1_NM;
    double ACT_PTAX = 0;
    QString FOLIO_DISP, FOLIO_STAT_CD, FOLIO_SOURCE_CD, FACTOR, TXB_PTAX;
    double LEVY = 0;
    QString LEGAL_DESC, ADDR1, ADDR2, ADDR3, ADDR4, ADDR5, INACTIVE, GRANT, OVERRIDE;

    template <class Row, class V> static void visitColumns(Row& r, V&& v) {
        v("CLNT1_NM", r.CLNT1_NM);
        v("ACT_PTAX", r.ACT_PTAX);
        v("FOLIO_DISP", r.FOLIO_DISP);
        v("FOLIO_STAT_CD", r.FOLIO_STAT_CD);
        v("FOLIO_SOURCE_CD", r.FOLIO_SOURCE_CD);
        v("FACTOR", r.FACTOR);
        v("TXB_PTAX", r.TXB_PTAX);
        v("LEVY", r.LEVY);
        v("LEGAL_DESC", r.LEGAL_DESC);
        v("ADDR1", r.ADDR1);
        v("ADDR2", r.ADDR2);
        v("ADDR3", r.ADDR3);
        v("ADDR4", r.ADDR4);
        v("ADDR5", r.ADDR5);
        v("INACTIVE", r.INACTIVE);
        v("GRANT", r.GRANT);
        v("OVERRIDE", r.OVERRIDE);
    }
    static constexpr const char* kTable = "DetailReport";
};

} // namespace lumo
