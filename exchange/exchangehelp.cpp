/*
 * Builds the export and import help texts as lists of lines: fixed prose, one position line for
 * each Exchange field, the Exchange table's column names, and a closing contact block. The contact
 * name, email and phone come from environment variables, with built-in fallbacks. exportHelpText
 * and importHelpText join the lines with CR LF. importHelpLines also names the given folder, shown
 * with the platform's separators.
 */
#include "exchange/exchangehelp.h"

#include "exchange/exchangelayout.h"

#include <QDir>

namespace lumo {

namespace {

// qgetenv gives an empty array both when the variable is unset and when it is set to nothing, so
// either case falls back and the contact can never be blanked. A set value is decoded from the
// local 8-bit encoding.
QString setting(const char* name, const QString& fallback) {
    const QByteArray set = qgetenv(name);
    return set.isEmpty() ? fallback : QString::fromLocal8Bit(set);
}

// helpContact is called on each use, so a changed environment shows up the next time either text
// is built.
QStringList contactLines() {
    const HelpContact c = helpContact();
    return {
        QStringLiteral("If you require any further help please contact "),
        c.name,
        QStringLiteral("Corvane, "),
        QStringLiteral("Brindle"),
        QStringLiteral("Email: ") + c.email + u' ',
        QStringLiteral("Phone ") + c.phone,
    };
}

// "Label      start - end", the first position ending in column 42 so that the
// positions line up in the dialog's fixed-width font.
QString positionLine(const ExchangeField& f) {
    // The label is padded to 39 characters and the start right-justified to 3, so the start ends
    // in column 42; e.g. start 5 gives the padded label, then "  5". A label longer than 39
    // characters is not cut, so it pushes the numbers to the right.
    QString line = QString::fromLatin1(f.label).leftJustified(39, u' ') +
                   QString::number(f.start).rightJustified(3, u' ');
    // A one-character field shows only its start. The end gets two columns, so an end of 100 or
    // more makes the line one character longer.
    if (f.width > 1) line += QStringLiteral(" - ") + QString::number(f.end()).rightJustified(2, u' ');
    return line;
}

} // namespace

// Each call reads all three variables again; nothing is cached.
HelpContact helpContact() {
    return {setting("LUMO_HELP_CONTACT_NAME", QStringLiteral("the LUMO Help Desk")),
            setting("LUMO_HELP_CONTACT_EMAIL", QStringLiteral("lumo.help@corvane.example")),
            setting("LUMO_HELP_CONTACT_PHONE", QStringLiteral("(000) 000-0000"))};
}

QStringList exportHelpLines() {
    QStringList lines{
        QStringLiteral("The LUMO system have two ways to export the LUMO Data."),
        QStringLiteral("Once the Export process is selected there are two things that happens."),
        QString(),
        QStringLiteral("1. All the LUMO detail records are saved to a file called Exchange.txt"),
        QStringLiteral("The Lumo data are stored in fixed width fields in the Exchange.txt file. "),
        QStringLiteral("Each field has double quotes around them and separated by a comma."),
        QStringLiteral("The following Data fields are stored in the following column position:"),
    };
    // One line per field, in the order exchangeFields returns them, with no header line of its
    // own.
    for (const ExchangeField& f : exchangeFields()) lines << positionLine(f);
    lines << QString() << QString()
          << QStringLiteral("2. All the LUMO detail records are saved to an SQLite table called "
                            "Exchange in the Lumo.mdb file.")
          << QStringLiteral("If you can not use the Exchange.txt file then")
          << QStringLiteral("please use the SQLite to export the Exchange table data to your desired "
                            "file format. ")
          << QStringLiteral("The SQLite has export options to many different file formats.")
          << QStringLiteral("The SQLite is not provided by the LUMO System and you need to have this "
                            "program on your own PC.")
          << QString()
          << QStringLiteral("The Lumo.mdb table Exchange has the following fields defined:");
    // The column names are appended as they are, one per line, with no positions.
    lines << exchangeColumnNames();
    lines << QString() << QString() << QString();
    // Three blank lines separate the table list from the contact block that ends the export text.
    lines << contactLines();
    return lines;
}

// exchangeFolder is only shown to the user; its text is neither checked nor required to exist.
QStringList importHelpLines(const QString& exchangeFolder) {
    QStringList lines{
        QStringLiteral("The LUMO system have the ability to import data into the LUMO."),
        QString(),
        QStringLiteral("You can load the Exchange table in the SQLite table"),
        QStringLiteral("Lumo.mdb with the Lumo data then using the import option load it into the "
                       "Lumo system."),
        QString(),
        QStringLiteral("There is one automatic method to load the Exchange table from a file named "
                       "Exchange.txt (for file definition see the help on the export option). You "
                       "can choose to load from this file into the Exchange table then import the "
                       "exchange table into Lumo."),
        QString(),
        QString(),
        QStringLiteral("Example # 1 Load data from the Exchange.txt file."),
        QStringLiteral("Create the Exchange.txt file and place it in the"),
        QStringLiteral("directory ") + QDir::toNativeSeparators(exchangeFolder) +
            QStringLiteral(". Ensure that you are"),
        QStringLiteral("using the same file layout as the export option into the"),
        QStringLiteral("Exchange.txt file."),
        QStringLiteral("From the \"Tax Item\" screen, select the \"Data Exchange\" option, then "
                       "select the \"import\" option."),
        QStringLiteral("From the \"Import LUMO data\" screen select the "),
        QStringLiteral("\"Load the Exchange table with data from the Exchange.txt file\" button."),
        QStringLiteral("Once this is finished you can visually inspect the data on the screen."),
        QStringLiteral("Select one of the \"Import Option\"."),
        QStringLiteral("Select the \"OK\" button."),
        QStringLiteral("Close the screen and continue with the LUMO system to inspect that the data "
                       "is OK."),
        QString(),
        QString(),
        QStringLiteral("Example # 2 Load data from the Echange table in the Lumo.mdb SQLite file."),
        QStringLiteral("Manually load the exchange table with you data."),
        QStringLiteral("From the \"Tax Item\" screen, select the \"Data Exchange\" option, then "
                       "select the \"import\" option."),
        QStringLiteral("Once this is finished you can visually inspect the data on the screen."),
        QStringLiteral("Select one of the \"Import Option\"."),
        QStringLiteral("Select the \"OK\" button."),
        QStringLiteral("Close the screen and continue with the LUMO system to inspect that the data "
                       "is OK."),
        QString(),
        QString(),
    };
    lines << contactLines();
    return lines;
}

// CR LF is used so that the dialog shows the line breaks the same way in both texts.
QString exportHelpText() { return exportHelpLines().join(QStringLiteral("\r\n")); }
QString importHelpText(const QString& exchangeFolder) {
    return importHelpLines(exchangeFolder).join(QStringLiteral("\r\n"));
}

} // namespace lumo
