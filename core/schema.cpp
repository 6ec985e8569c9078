/*
 * Builds the text of the database's schema. schemaStatements() holds one SQL statement per string,
 * so that each can be run on its own: six CREATE TABLE statements in the order tableNames() lists
 * them, with Detail's two indexes after its table. Every table is STRICT, so SQLite refuses a
 * value whose type does not fit its column, and each has an id INTEGER PRIMARY KEY as its row key.
 */
#include "core/schema.h"

namespace lumo {

namespace {
// Long and integer columns keep to their 32- and 16-bit ranges.
#define LONG(c) c " INTEGER CHECK (" c " BETWEEN -2147483648 AND 2147483647)"
// SHORT joins to its argument by literal concatenation, as LONG does: SHORT("KeyNumber") becomes
// "KeyNumber INTEGER CHECK (KeyNumber BETWEEN -32768 AND 32767)", so inserting 40000 there fails
// the CHECK.
#define SHORT(c) c " INTEGER CHECK (" c " BETWEEN -32768 AND 32767)"
} // namespace

// Same order as the CREATE TABLE statements below: District, Detail, AcreageRate, LumoSystem,
// Exchange, DetailReport.
QStringList tableNames() {
    return {"District", "Detail", "AcreageRate", "LumoSystem", "Exchange", "DetailReport"};
}

// GROUP and GRANT are SQL keywords, hence their double quotes wherever they name a column.
// Detail's indexes both lead with DISTRICT, for reading one district's rows in folio order or in
// name order.
QStringList schemaStatements() {
    return {
        "CREATE TABLE District (id INTEGER PRIMARY KEY,"
        " \"GROUP\" TEXT, REG_DIST TEXT, JUR_DIST TEXT, JUR_CAT_CD TEXT, JUR_ITEM TEXT,"
        " TAX_TYPE TEXT, REG_NM TEXT, JUR_NM TEXT, PARQ_NM TEXT, CONT_NM TEXT, CONT_PH TEXT,"
        " MIN_AMT REAL, MAX_AMT REAL, TAX_EST REAL, ACT_EST REAL, PARQ_AMT REAL,"
        " " LONG("ACT_Y") ", " LONG("ACT_N") ","
        " TAX REAL, ACT REAL, NET REAL, FEE REAL, TOTAL_LEVY REAL, TOT_OVER REAL, TOT_FACTOR REAL,"
        " " LONG("ACT_Y_GIL") ", " LONG("ACT_N_GIL") ","
        " TAX_GIL REAL, ACT_GIL REAL, NET_GIL REAL, FEE_GIL REAL, TOTAL_GIL REAL,"
        " FOLIO_MASK TEXT, SORTORDER TEXT, CREATE_DT TEXT, FILE_ID TEXT, DISK_NUM TEXT) STRICT",

        "CREATE TABLE Detail (id INTEGER PRIMARY KEY,"
        " DISTRICT TEXT, FOLIO_NUM TEXT, FOLIO_DISP TEXT, FOLIO_STAT_CD TEXT, FOLIO_SOURCE_CD TEXT,"
        " FACTOR REAL, ACT_PTAX REAL, TXB_PTAX REAL, EXEMPT_IND TEXT, \"GRANT\" TEXT,"
        " CLNT1_NM TEXT, ADDR1 TEXT, ADDR2 TEXT, ADDR3 TEXT, ADDR4 TEXT, ADDR5 TEXT,"
        " LEGAL_DESC TEXT, NET REAL, FEE REAL, LEVY REAL, OVERRIDE TEXT, INACTIVE TEXT) STRICT",
        "CREATE INDEX Detail_Folio ON Detail (DISTRICT, FOLIO_NUM)",
        "CREATE INDEX Detail_Name ON Detail (DISTRICT, CLNT1_NM, FOLIO_NUM)",

        "CREATE TABLE AcreageRate (id INTEGER PRIMARY KEY,"
        " " LONG("Base") ", " LONG("Cealing") ", Increment REAL, BaseTax REAL, OverBase REAL,"
        " " SHORT("KeyNumber") ") STRICT",

        "CREATE TABLE LumoSystem (id INTEGER PRIMARY KEY,"
        " Drive TEXT, Dir TEXT, File TEXT, Year TEXT, CollectionFee REAL,"
        " " SHORT("CollectionFeeKey") ") STRICT",

        "CREATE TABLE Exchange (id INTEGER PRIMARY KEY,"
        " RegionalDistrictCode TEXT, JurisdictionCode TEXT, JurisdictionCatalogueCode TEXT,"
        " JurisdictionItem TEXT, FolioNumber TEXT, FolioStatusCode TEXT, FolioSourceCode TEXT,"
        " FolioNumberDispledWithFolioMask TEXT, InactiveFolio TEXT, ProrateFactor REAL,"
        " ActualBaseAmount REAL, TaxableBaseAmount REAL, ClientName TEXT,"
        " ClientAddressLine1 TEXT, ClientAddressLine2 TEXT, ClientAddressLine3 TEXT,"
        " ClientAddressLine4 TEXT, ClientAddressLine5 TEXT, LegalDescription TEXT,"
        " NetTaxAmount REAL, CollectionFee REAL, LevyAmount REAL,"
        " TaxCalculationOverridden TEXT) STRICT",

        "CREATE TABLE DetailReport (id INTEGER PRIMARY KEY,"
        " CLNT1_NM TEXT, ACT_PTAX REAL, FOLIO_DISP TEXT, FOLIO_STAT_CD TEXT, FOLIO_SOURCE_CD TEXT,"
        " FACTOR TEXT, TXB_PTAX TEXT, LEVY REAL, LEGAL_DESC TEXT,"
        " ADDR1 TEXT, ADDR2 TEXT, ADDR3 TEXT, ADDR4 TEXT, ADDR5 TEXT,"
        " INACTIVE TEXT, \"GRANT\" TEXT, OVERRIDE TEXT) STRICT",
    };
}

} // namespace lumo
