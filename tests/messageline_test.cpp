// A message too long for its line keeps its point: the paths it names give up
// their middle first, and only what still does not fit is cut at the end.
#include "core/ui/widgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace lumo;

namespace {

const QString kEllipsis(QChar(0x2026));

QString e(const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("..."), kEllipsis); }

QStringList pathsOf(const QString& message) {
    QStringList out;
    for (const auto& [start, length] : PathsIn(message)) out << message.mid(start, length);
    return out;
}

} // namespace

TEST(MessageLine, FindsThePathsAMessageNames) {
    const struct {
        const char* message;
        QStringList paths;
    } cases[] = {
        {"The /home/treasurer/Documents/Parcel Tax/LumoData2026.csv file does not contain the current years "
         "payments! Year = 2024",
         {"/home/treasurer/Documents/Parcel Tax/LumoData2026.csv"}},
        // A word with a slash after the file name is not a folder of it.
        {"The /home/treasurer/LumoData2030.csv file contain FUTURE/UNKNOWN year payments\?\?\?! Year = 2030",
         {"/home/treasurer/LumoData2030.csv"}},
        {"The database /opt/lumo/Lumo.mdb is in use by another program and could not be changed.",
         {"/opt/lumo/Lumo.mdb"}},
        {"Ensure that the LUMO diskette is in Drive A: (/media/floppy0)", {"/media/floppy0"}},
        {"Looked for: /home/tax office/Lumo.mdb", {"/home/tax office/Lumo.mdb"}},
        {"/srv/lumo/LumoData2026 file not found", {"/srv/lumo/LumoData2026"}},
        {"Copying /a/b/LumoData2026.csv to /media/floppy0/LUMODATA2026.CSV failed.",
         {"/a/b/LumoData2026.csv", "/media/floppy0/LUMODATA2026.CSV"}},
        {"Tax Calculation Overridden Y/N, and/or A / F / H", {}},
        {"Recalculate the Levy", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(pathsOf(QString::fromUtf8(c.message)), c.paths);
    }
}

TEST(MessageLine, ShortensThePathsMiddleBeforeTheMessagesEnd) {
    const QFontMetrics fm(QApplication::font());
    const QString year = e("The /home/treasurer/Documents/Parcel Tax/LumoData2026.csv file does not contain the "
                           "current years payments! Year = 2024");
    const QString rest = QStringLiteral(" file does not contain the current years payments! Year = 2024");
    // The line is as wide as the text that shows: folders go from the middle of the
    // path, its first one last, then the middle of the file name, and only then the
    // end of the message.
    const struct {
        const char* why;
        QString message;
        QString shown;
    } cases[] = {
        {"it fits", year, year},
        {"one folder", year, e("The /home/.../Documents/Parcel Tax/LumoData2026.csv") + rest},
        {"all but the first and last folder", year, e("The /home/.../Parcel Tax/LumoData2026.csv") + rest},
        {"all but the first folder", year, e("The /home/.../LumoData2026.csv") + rest},
        {"every folder", year, e("The .../LumoData2026.csv") + rest},
        {"two paths: the longer gives up first",
         e("Copying /home/treasurer/Documents/Parcel Tax/LumoData2026.csv to /media/floppy0/LUMODATA2026.CSV failed."),
         e("Copying /home/.../LumoData2026.csv to /media/floppy0/LUMODATA2026.CSV failed.")},
        {"no path: the end is cut", QStringLiteral("Unexpected error occurred! Check RATE.CSV file"),
         fm.elidedText(QStringLiteral("Unexpected error occurred! Check RATE.CSV file"), Qt::ElideRight,
                       fm.horizontalAdvance(QStringLiteral("Unexpected error occurred! Check"))) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ShortenMessage(c.message, fm, fm.horizontalAdvance(c.shown)).toStdString(), c.shown.toStdString());
    }

    // Narrower than the message with its path down to the file name: the name loses
    // its middle, and the year still shows.
    const int narrow = fm.horizontalAdvance(e("The .../LumoData2026.csv") + rest) - fm.horizontalAdvance(QStringLiteral("Data20"));
    const QString shown = ShortenMessage(year, fm, narrow);
    EXPECT_LE(fm.horizontalAdvance(shown), narrow);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("The "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Year = 2024"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral(".csv file does not"))) << shown.toStdString();

    // Narrower than the message without its path: the end is cut after all.
    const int tiny = fm.horizontalAdvance(QStringLiteral("The  file does not contain"));
    const QString cut = ShortenMessage(year, fm, tiny);
    EXPECT_LE(fm.horizontalAdvance(cut), tiny);
    EXPECT_TRUE(cut.endsWith(kEllipsis)) << cut.toStdString();
    EXPECT_TRUE(cut.startsWith(QStringLiteral("The "))) << cut.toStdString();
}
