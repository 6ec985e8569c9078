/*
 * Shows a title, a text and an icon taken from AppState's InfoDialog fields, which the caller
 * fills before building the dialog. Form_Load reads the fields and remembers the busy-cursor
 * state. Form_Unload clears the fields and restores that cursor state, and it can be reached from
 * done, an accepted close or the destructor, with unloaded_ making it run once. showExchangeHelp
 * fills the fields for the export or import help and destroys the dialog before returning, so the
 * fields are empty again afterwards.
 */
#include "exchange/informationdialog.h"

#include "core/numbers.h"
#include "core/ui/busy.h"
#include "core/ui/designunits.h"
#include "exchange/exchangehelp.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

namespace lumo {

namespace {
// Both icons start hidden; Form_Load shows exactly one of them.
QLabel* picture(QWidget* parent, const char* name, QStyle::StandardPixmap icon, QRect at) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(at);
    l->setPixmap(parent->style()->standardIcon(icon).pixmap(at.size()));
    l->setVisible(false);
    return l;
}
} // namespace

Form_InformationDialog::Form_InformationDialog(AppState& state, QWidget* parent)
    : QDialog(parent), state_(state) {
    setObjectName(QStringLiteral("Form_InformationDialog"));
    setWindowTitle(QStringLiteral("LUMO - QUENBY"));
    setModal(true);
    // Design sizes are in twips.
    const DesignUnits units = DesignUnits::forWindow(this, 6645, 6030);
    const auto twips = [&units](int left, int top, int width, int height) {
        return units.rect(left, top, width, height);
    };
    setFixedSize(units.size(6645, 6030));

    Label_Title = new QLabel(this);
    Label_Title->setObjectName(QStringLiteral("Label_Title"));
    Label_Title->setGeometry(twips(45, 90, 5445, 510));
    QFont titleFont = Label_Title->font();
    titleFont.setPointSizeF(units.points(12));
    Label_Title->setFont(titleFont);

    Text_Msg = new QPlainTextEdit(this);
    Text_Msg->setObjectName(QStringLiteral("Text_Msg"));
    Text_Msg->setGeometry(twips(15, 675, 6570, 4740));
    Text_Msg->setReadOnly(true);
    // Long lines wrap at the box's width: the text scrolls down only.
    Text_Msg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Text_Msg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text_Msg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Fixed width, so that the positions of the export help line up.
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    mono.setPointSizeF(units.points(8.25));
    Text_Msg->setFont(mono);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(twips(5100, 5550, 1215, 375));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &Form_InformationDialog::OKButton_Click);

    Picture_Informational = picture(this, "Picture_Informational",
                                    QStyle::SP_MessageBoxInformation, twips(6075, 75, 480, 480));
    Picture_Critical =
        picture(this, "Picture_Critical", QStyle::SP_MessageBoxCritical, twips(5550, 75, 480, 480));

    Form_Load();
}

Form_InformationDialog::~Form_InformationDialog() { Form_Unload(); }

void Form_InformationDialog::Form_Load() {
    // Read before activation turns the busy cursor off, so Form_Unload can restore it.
    PointerAtLoad = BusyCursor::isBusy();
    Label_Title->setText(state_.InfoDialogTitle);
    // The text's lines end in CR LF; the box wants bare line feeds.
    QString text = state_.InfoDialogText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text_Msg->setPlainText(text);
    // Trimmed and upper-cased before comparing, so case and surrounding blanks do not matter. Any
    // other kind, including an empty one, shows the informational icon.
    const bool critical = TrimBlanks(state_.InfoDialogKind).toUpper() == QStringLiteral("CRITICAL");
    Picture_Critical->setVisible(critical);
    Picture_Informational->setVisible(!critical);
}

void Form_InformationDialog::Form_Activate() {
    BusyCursor::set(false);
    QCoreApplication::processEvents();
}

void Form_InformationDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Runs only when the dialog becomes the active window, not when it loses activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Form_Activate();
}

void Form_InformationDialog::OKButton_Click() { accept(); }

void Form_InformationDialog::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // A close that was ignored leaves the fields in place.
    if (event->isAccepted()) Form_Unload();
}

// Covers both accept from OK and reject from Escape.
void Form_InformationDialog::done(int result) {
    QDialog::done(result);
    Form_Unload();
}

void Form_InformationDialog::Form_Unload() {
    if (unloaded_) return;
    unloaded_ = true;
    state_.InfoDialogTitle.clear();
    state_.InfoDialogText.clear();
    state_.InfoDialogKind.clear();
    BusyCursor::set(PointerAtLoad);
}

// The default runner shows the dialog modally.
void execInformationDialog(Form_InformationDialog& dialog) { dialog.exec(); }

void showExchangeHelp(AppState& state, ExchangeHelp which, const QString& exchangeFolder,
                      QWidget* parent, const InformationDialogRunner& run) {
    QCoreApplication::processEvents();
    state.InfoDialogKind = kHelpKind;
    state.InfoDialogTitle = which == ExchangeHelp::Export ? kExportHelpTitle : kImportHelpTitle;
    state.InfoDialogText =
        which == ExchangeHelp::Export ? exportHelpText() : importHelpText(exchangeFolder);
    {
        Form_InformationDialog dialog(state, parent);
        run(dialog);
    }
    QCoreApplication::processEvents();
}

} // namespace lumo
