#pragma once
// The export and import help texts shown in the information dialog.
#include <QString>
#include <QStringList>

namespace lumo {

// Who users are told to contact at the foot of both texts. A deployment sets
// LUMO_HELP_CONTACT_NAME, LUMO_HELP_CONTACT_EMAIL and LUMO_HELP_CONTACT_PHONE.
struct HelpContact {
    QString name, email, phone;
};
HelpContact helpContact();

QStringList exportHelpLines();
// Names the folder in which the program reads and writes Exchange.txt.
QStringList importHelpLines(const QString& exchangeFolder);

// The lines joined by CR LF, without a line end after the last.
QString exportHelpText();
QString importHelpText(const QString& exchangeFolder);

inline const QString kExportHelpTitle = QStringLiteral("Export Information");
inline const QString kImportHelpTitle = QStringLiteral("Import Information");
inline const QString kHelpKind = QStringLiteral("Informational");

} // namespace lumo
