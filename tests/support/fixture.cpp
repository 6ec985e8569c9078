/*
 * Builds a new database file in the fixture's temporary folder and ties it to the state, scripted
 * prompt, fixed clock, work folder and fake printer in one Context. The helpers write and read
 * files in that folder. Others insert a settings location, district rows and folio rows. Each of
 * these rows has its text columns set to empty strings rather than left as null strings.
 */
#include "tests/support/fixture.h"

#include "core/system.h"

#include <QFile>
#include <gtest/gtest.h>

namespace lumo::test {

namespace {
// The database file is created inside the temporary folder before it is opened, so every fixture
// starts from a database of its own.
std::unique_ptr<DE> makeDb(const QTemporaryDir& tmp) {
    const QString path = tmp.filePath(DE::kDatabaseFile);
    DE::createDatabase(path);
    return std::make_unique<DE>(path);
}
} // namespace

// de needs tmp, and ctx needs all the other members. Members are initialised in the order the
// header declares them (tmp first, ctx last), not in this list's order.
DbFixture::DbFixture(int year)
    : de(makeDb(tmp)), clock(year), work(tmp.path()), ctx{*de, state, prompt, clock, work, print} {}

QString DbFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    QFile f(p);
    // A failed open records a test failure but still returns the path; the write that follows then
    // writes nothing.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    return p;
}

QByteArray DbFixture::readFile(const QString& name) const {
    QFile f(file(name));
    // A missing or unreadable file reads as empty bytes, just like an empty file.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void DbFixture::storeLocation(const QString& drive, const QString& dir, const QString& file) {
    // Starts from the row ensureLumoSystem gives for this state, so its columns other than the
    // three location ones keep their values.
    LumoSystemRow row = de->ensureLumoSystem(state);
    row.Drive = drive;
    row.Dir = dir;
    row.File = file;
    de->update(row);
}

DistrictRow DbFixture::addDistrict(const QString& reg, const QString& jur, const QString& cat,
                                   const QString& item, const QString& taxType) {
    DistrictRow d;
    // Every district goes into this one group. A test that needs another group changes GROUP and
    // updates the row itself.
    d.GROUP = QStringLiteral("01234567");
    d.REG_DIST = reg;
    d.JUR_DIST = jur;
    d.JUR_CAT_CD = cat;
    d.JUR_ITEM = item;
    d.TAX_TYPE = taxType;
    d.REG_NM = d.JUR_NM = d.PARQ_NM = d.CONT_NM = d.CONT_PH = QStringLiteral("");
    d.FOLIO_MASK = d.SORTORDER = d.CREATE_DT = d.FILE_ID = d.DISK_NUM = QStringLiteral("");
    de->insert(d);
    return d;
}

DetailRow DbFixture::addFolio(const DistrictRow& d, const QString& folioDigits, const QString& name,
                              double txb) {
    DetailRow f;
    f.DISTRICT = d.key();
    // FOLIO_DISP is formatted with the mask of the row passed in. A mask updated in the database
    // shows only if the caller passes the updated row, as the mask test does.
    f.FOLIO_NUM = PadFolioNumber(folioDigits);
    f.FOLIO_DISP = FormatFolioNumber(f.FOLIO_NUM, d.FOLIO_MASK);
    f.FOLIO_STAT_CD = QStringLiteral("1");
    f.FOLIO_SOURCE_CD = QStringLiteral("S");
    f.FACTOR = 1;
    f.TXB_PTAX = txb;
    f.EXEMPT_IND = QStringLiteral(" ");
    f.GRANT = QStringLiteral(" ");
    // A null name becomes an empty string, like the other blank text columns.
    f.CLNT1_NM = name.isNull() ? QStringLiteral("") : name;
    f.ADDR1 = f.ADDR2 = f.ADDR3 = f.ADDR4 = f.ADDR5 = f.LEGAL_DESC = QStringLiteral("");
    f.OVERRIDE = QStringLiteral(" ");
    f.INACTIVE = QStringLiteral(" ");
    de->insert(f);
    return f;
}

// LUMO_TEST_DATA is joined to the slash as a literal at compile time, so the build must define it
// as a quoted path.
QString dataFile(const QString& name) { return QStringLiteral(LUMO_TEST_DATA "/") + name; }

} // namespace lumo::test
