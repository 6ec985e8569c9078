// Times the load and the save of a large requisition data file (200 tax items of
// 1,000 folios each) and, side by side, the sqlite3 shell's .import of the same
// parcel lines into one table. Built, not run by CTest.
#include "core/ansi.h"
#include "startup/datafile.h"
#include "startup/dataformat.h"
#include "tests/support/fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumo;
using namespace lumo::test;

namespace {

// 200 tax items of 1,000 folios give 200,000 parcel lines.
constexpr int kItems = 200;
constexpr int kFolios = 1000;
// qEnvironmentVariableIntValue gives 0 when BENCH_RUNS is unset or not a number, so any value that
// is not positive falls back to three runs.
const int kRuns = qEnvironmentVariableIntValue("BENCH_RUNS") > 0 ? qEnvironmentVariableIntValue("BENCH_RUNS") : 3;

// The data file in the writer's layout, and its parcel lines alone.
void generate(QByteArray& file, QByteArray& parcels) {
    // The header, the ministry section with its fee line, and two acreage bands under their
    // header, as the writer lays them out.
    QStringList lines{"LUMO DATA FOR YEAR 2024", "", "MINISTRY INFORMATION",
                      "Collection Fee,0.05250,54", datafile::kAcreageHeader,
                      "Acreage Rate,0,5,0.00,100.00,0.00,48", "Acreage Rate,5,99999,1.00,100.00,12.50,51",
                      ""};
    QStringList parcelLines;
    for (int i = 0; i < kItems; ++i) {
        lines << datafile::kDistrictSection;
        for (const datafile::LabelDef& def : datafile::Labels()) {
            QString v;
            // The codes come from i so each item's key is distinct: i = 150 gives regional
            // district 11 and jurisdiction 150.
            if (def.text == &DistrictRow::REG_DIST) v = QStringLiteral("%1").arg(i / 100 + 10);
            else if (def.text == &DistrictRow::JUR_DIST) v = QStringLiteral("%1").arg(i % 100 + 100);
            else if (def.text == &DistrictRow::JUR_CAT_CD) v = QStringLiteral("BD");
            else if (def.text == &DistrictRow::JUR_ITEM) v = QStringLiteral("1");
            else if (def.text == &DistrictRow::TAX_TYPE) v = QStringLiteral("F");
            else if (def.text == &DistrictRow::GROUP) v = QStringLiteral("01234567");
            else if (def.text == &DistrictRow::FOLIO_MASK) v = QStringLiteral("###-###-###");
            else if (def.text) v = QStringLiteral("TEXT VALUE %1").arg(i);
            else if (def.kind == datafile::LabelValue::Count) v = QStringLiteral("1000");
            else if (def.kind == datafile::LabelValue::Factor) v = QStringLiteral("0.0000");
            else v = QStringLiteral("12500.00");
            // Each label line is the label, its value and its marker, separated by commas.
            lines << def.label + u',' + v + u',' + def.marker;
        }
        lines << "" << datafile::kParcelSection << datafile::ParcelHeader();
        for (int k = 0; k < kFolios; ++k) {
            const int n = i * kFolios + k;
            // For i = 0 and k = 0 the line begins 100000000,,,1,10.5,10.5,,OWNER NUMBER 0 and ends
            // 100.25,5.13 with a trailing comma; the same folio numbers appear in every tax item.
            QString l = QStringLiteral("%1,,,1,%2.5,%2.5,,OWNER NUMBER %3,%4 MAIN STREET,SOMETOWN BC,"
                                       "V0K 1A0,,,LOT %5 PLAN KAP%6,%7.25,%8.13,")
                            .arg(100000000 + k)
                            .arg(10 + k % 90)
                            .arg(n)
                            .arg(k + 1)
                            .arg(k % 50 + 1)
                            .arg(1000 + i)
                            .arg(100 + k % 900)
                            .arg(5 + k % 40);
            // Every tenth folio gets one more field, Y.
            if (k % 10 == 0) l += QStringLiteral(",Y");
            lines << l;
            // The same parcel lines also go to the file the sqlite3 shell imports.
            parcelLines << l;
        }
        lines << "";
    }
    // Five empty lines end the file; the saved file is compared with this one byte for byte, so
    // any departure from the writer's layout prints a warning.
    for (int i = 0; i < 5; ++i) lines << "";
    file = ansiLines(lines);
    parcels = ansiLines(parcelLines);
}

// Taken by value, so the caller's order is kept; for an even count it gives the upper of the two
// middle values. kRuns is at least 1, so the vector is never empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each run imports into a database file of its own, so no run appends to an earlier run's table.
double sqliteImport(const QString& dir, const QString& csv, int run) {
    const QString db = dir + QStringLiteral("/import%1.db").arg(run);
    QStringList cols;
    // One column, f1 to fN, for each parcel field.
    for (int i = 1; i <= datafile::kParcelFieldCount; ++i) cols << QStringLiteral("f%1").arg(i);
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    // The time covers starting the shell as well as the import.
    t.start();
    p.start(QStringLiteral("sqlite3"),
            {db, ".mode csv", "CREATE TABLE parcels(" + cols.join(u',') + ");",
             ".import " + csv + " parcels"});
    // A shell that does not start, runs over two minutes or exits with an error gives -1 instead
    // of a time.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QByteArray file, parcels;
    generate(file, parcels);
    std::printf("data file: %d tax items x %d folios, %.1f MB\n", kItems, kFolios,
                file.size() / 1048576.0);

    std::vector<double> loads, saves, imports;
    for (int run = 0; run < kRuns; ++run) {
        // A fresh fixture for each run, so no load builds on the one before.
        DbFixture fx(2024);
        const QString path = fx.writeFile("LumoData2024.csv", file);
        const QString csv = fx.writeFile("parcels.csv", parcels);

        QElapsedTimer t;
        t.start();
        if (!LoadRequisitionFile(fx.ctx, path)) {
            std::printf("load failed: %s\n", qPrintable(fx.prompt.texts().join(u'\n')));
            return 1;
        }
        loads.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        // SaveRequisitionFile returns 0 when the save fails.
        if (SaveRequisitionFile(fx.ctx, "2024", path, fx.file("LumoData2024.bak")) == 0) {
            std::printf("save failed: %s\n", qPrintable(fx.prompt.texts().join(u'\n')));
            return 1;
        }
        saves.push_back(t.nsecsElapsed() / 1e6);
        // Only a warning: the timings are still printed.
        if (fx.readFile("LumoData2024.csv") != file) std::printf("warning: save differs from input\n");

        imports.push_back(sqliteImport(fx.dir(), csv, run));
        std::printf("run %d: load %.0f ms, save %.0f ms, sqlite3 .import %.0f ms\n", run + 1,
                    loads.back(), saves.back(), imports.back());
    }
    const double load = median(loads), save = median(saves), import = median(imports);
    // A failed import gives -1, so the ratio is printed only when the import median is positive.
    std::printf("median: load %.0f ms, save %.0f ms, sqlite3 .import %.0f ms, load/import %.2f\n",
                load, save, import, import > 0 ? load / import : 0.0);
    return 0;
}
