#pragma once
// A real database file in a temporary folder, with the services around it.
#include "core/appstate.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/de.h"
#include "core/workfolder.h"
#include "tests/support/fakeprint.h"
#include "tests/support/scriptedprompt.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace lumo::test {

class DbFixture {
public:
    explicit DbFixture(int year = 2026);
    QString dir() const { return tmp.path(); }
    QString file(const QString& name) const { return tmp.filePath(name); }
    // Writes bytes to a file in the temporary folder; returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

    QTemporaryDir tmp;
    std::unique_ptr<DE> de;
    AppState state;
    ScriptedPrompt prompt;
    FixedClock clock;
    WorkFolder work;
    FakePrintSystem print; // no printer unless a test configures one
    Context ctx;

    // Stores the start-up window's last location in the settings row.
    void storeLocation(const QString& drive, const QString& dir, const QString& file);
    // Adds a tax item with the given codes and parcel type; other columns blank or 0.
    DistrictRow addDistrict(const QString& reg, const QString& jur, const QString& cat,
                            const QString& item, const QString& taxType = QStringLiteral("P"));
    // Adds an active folio of a tax item (status "1", source "S", factor 1).
    DetailRow addFolio(const DistrictRow& d, const QString& folioDigits,
                       const QString& name = QString(), double txb = 0);
};

// Path of a file under tests/data.
QString dataFile(const QString& name);

// Each row as "column=value|...", for comparing tables; the id only when asked,
// since rows read into other tables get other ids.
template <class Row> QStringList rowTexts(QList<Row> rows, bool withId = false) {
    QStringList out;
    for (Row& r : rows) {
        QStringList cols;
        Row::visitColumns(r, [&](const char* name, auto& v) {
            if (withId || qstrcmp(name, "id") != 0)
                cols << QString::fromLatin1(name) + u'=' + QVariant::fromValue(v).toString();
        });
        out << cols.join(u'|');
    }
    return out;
}

} // namespace lumo::test
