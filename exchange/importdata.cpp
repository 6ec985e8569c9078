/*
 * Builds the import window in twips through DesignUnits, binds its grid to the Exchange table in
 * id order, and acts as the ImportView that LoadExchangeText and ImportExchangeRows report
 * progress through. Each button handler sets busy_, disables the buttons and calls its routine
 * inside a try that turns a DbError into the message. Afterwards it re-reads the grid only when
 * rows changed, then shows the message, the problem label, a beep or a box according to the
 * result's status. busy_, a yieldEvents that skips user input and a closeEvent that refuses to
 * close together keep a second action from starting while one runs.
 */
#include "exchange/importdata.h"

#include "core/numbers.h"
#include "core/system.h"
#include "core/ui/busy.h"
#include "core/ui/widgets.h"
#include "exchange/exchangelayout.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace lumo {

namespace {
// Sets the object name and geometry and returns the widget, so one expression can create, place
// and store it.
template <class W> W* named(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    return widget;
}

// palette() returns a copy, so the colour is set on that copy and written back.
void colour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(role, c);
    w->setPalette(p);
}

// With points left at 0 the widget's own size is kept, and only the weight changes.
QFont boldFont(QWidget* w, qreal points = 0) {
    QFont f = w->font();
    f.setBold(true);
    if (points > 0) f.setPointSizeF(points);
    return f;
}

const QColor kBack(0xFF, 0xE0, 0xC0); // &HC0E0FF
} // namespace

// One grid column per Exchange field, headed by its label. The seven fields wider than 20
// characters (client name, five address lines, legal description) get 2400 twips and the rest
// 1200. The last member is true only for the two folio-number columns.
QList<GridColumn> ImportData::gridColumns() {
    QList<GridColumn> cols;
    for (const ExchangeField& f : exchangeFields()) {
        const QLatin1String column(f.column);
        cols << GridColumn{QLatin1String(f.label), column, GridFormat::Plain,
                           f.width > 20 ? 2400 : 1200,
                           column == QLatin1String("FolioNumber") ||
                               column == QLatin1String("FolioNumberDispledWithFolioMask")};
    }
    return cols;
}

// units_ maps the window's design size of 11670 by 8220 twips to pixels, and every geometry below
// goes through it.
ImportData::ImportData(Context& ctx, QWidget* parent)
    : QDialog(parent), ctx_(ctx), units_(DesignUnits::forWindow(this, 11670, 8220)) {
    setObjectName(QStringLiteral("ImportData"));
    // Positions are given in twips.
    const auto twips = [this](int left, int top, int width, int height) {
        return units_.rect(left, top, width, height);
    };
    setWindowTitle(
        QStringLiteral("Import LUMO data from the Exchange table in the SQLite file Lumo.mdb"));
    colour(this, QPalette::Window, kBack);
    setAutoFillBackground(true);

    Label1 = named(new QLabel(QStringLiteral("Ensure that you have imported your data into the "
                                             "Exchange table in Lumo.mdb using SQLite."),
                              this),
                   "Label1", twips(75, 150, 8490, 240));
    colour(Label1, QPalette::WindowText, Qt::blue);
    QFont labelFont = Label1->font();
    labelFont.setPointSizeF(units_.points(9.75));
    Label1->setFont(labelFont);

    CommandExchangeIn =
        named(new QPushButton(QStringLiteral("Load the Exchange table with data\nfrom the "
                                             "Exchange.txt file"),
                              this),
              "CommandExchangeIn", twips(9075, 75, 2415, 540));
    CommandExchangeIn->setAutoDefault(false);
    WidenToText(CommandExchangeIn, true);

    Frame1 = named(new QGroupBox(QStringLiteral("< This is the Data that will be imported into "
                                                "LUMO (Please CONFIRM) >"),
                                 this),
                   "Frame1", twips(75, 600, 11415, 5190));
    TDBGrid1 = named(new DataGrid(Frame1), "TDBGrid1", twips(75, 300, 11190, 4740));
    // The rows are shown in id order, the same order in which the check walks them, so a failing
    // row's id can be selected in the grid.
    model_ = new GridModel(ctx_.de, QStringLiteral("Exchange"), gridColumns(), this);
    model_->setQuery(QStringLiteral("ORDER BY id"));
    TDBGrid1->bind(model_, 3);

    Frame2 = named(new QGroupBox(QStringLiteral("< Import Option >"), this), "Frame2",
                   twips(75, 5850, 11415, 840));
    OptionReplace = named(new QRadioButton(QStringLiteral("Delete ALL LUMO detail records and then "
                                                          "import the exchange data"),
                                           Frame2),
                          "OptionReplace", twips(75, 300, 11115, 240));
    OptionReplace->setFont(boldFont(OptionReplace));
    colour(OptionReplace, QPalette::WindowText, Qt::red);
    // Replace is the preselected option.
    OptionReplace->setChecked(true);
    OptionAppend = named(
        new QRadioButton(QStringLiteral("Leave ALL LUMO detail records and then import and append "
                                        "the exchange data ( all matching records will be updated )"),
                         Frame2),
        "OptionAppend", twips(75, 525, 11190, 240));
    OptionAppend->setFont(boldFont(OptionAppend));
    colour(OptionAppend, QPalette::WindowText, QColor(0xFF, 0x80, 0x00));

    Command_OK = named(new QPushButton(QStringLiteral("&OK"), this), "Command_OK",
                       twips(8775, 6750, 1215, 540));
    Command_OK->setFont(boldFont(Command_OK));
    Command_OK->setToolTip(QStringLiteral("Proceed to Import the data"));
    Command_OK->setDefault(true);
    Command_Cancel = named(new QPushButton(QStringLiteral("&Cancel"), this), "Command_Cancel",
                           twips(10200, 6750, 1215, 540));
    Command_Cancel->setFont(boldFont(Command_Cancel));
    Command_Cancel->setAutoDefault(false);
    Command_Cancel->setToolTip(QStringLiteral("CANCEL the Import"));

    FrameProgress = named(new QFrame(this), "FrameProgress", twips(1500, 7275, 8940, 460));
    FrameProgress->setFrameShape(QFrame::Box);
    ImageProgress = named(new QFrame(FrameProgress), "ImageProgress", twips(75, 100, 8745, 315));
    ImageProgress->setAutoFillBackground(true);
    colour(ImageProgress, QPalette::Window, QColor(0, 0, 0x80));
    // Stays hidden until a routine calls setProgressVisible.
    FrameProgress->setVisible(false);

    Label_Problems = named(new QLabel(QStringLiteral("Data Problem(s). Import is NOT possible. "
                                                     "Please correct and try again."),
                                      this),
                           "Label_Problems", twips(75, 7425, 11340, 315));
    Label_Problems->setAlignment(Qt::AlignCenter);
    Label_Problems->setFont(boldFont(Label_Problems, units_.points(9.75)));
    Label_Problems->setAutoFillBackground(true);
    colour(Label_Problems, QPalette::Window, Qt::red);
    // Shown only after a load that named an unknown tax item or a check that failed.
    Label_Problems->setVisible(false);

    Text_Msg = named(new QLineEdit(this), "Text_Msg", twips(0, 7800, 11445, 375));
    Text_Msg->setReadOnly(true);
    KeepMessageStartInView(Text_Msg);
    Text_Msg->setFocusPolicy(Qt::NoFocus);
    Text_Msg->setFont(boldFont(Text_Msg, units_.points(9.75)));
    colour(Text_Msg, QPalette::Text, Qt::blue);
    colour(Text_Msg, QPalette::Base, QPalette().color(QPalette::Button));

    connect(CommandExchangeIn, &QPushButton::clicked, this, &ImportData::CommandExchangeIn_Click);
    connect(Command_OK, &QPushButton::clicked, this, &ImportData::Command_OK_Click);
    connect(Command_Cancel, &QPushButton::clicked, this, &ImportData::Command_Cancel_Click);

    // Runs last because it touches the buttons, the grid and the labels built above.
    Form_Load();
}

void ImportData::setMessage(const QString& text) { Text_Msg->setText(text); }

void ImportData::setProgressVisible(bool visible) { FrameProgress->setVisible(visible); }

// The twips are kept so that progressWidth() can report the last width set.
void ImportData::setProgressWidth(int twips) {
    progressTwips_ = twips;
    ImageProgress->resize(units_.px(twips), ImageProgress->height());
}

void ImportData::yieldEvents() {
    // Repaint only: no click may start another action while the work runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// All three action buttons go together; the radio buttons are hidden or shown instead.
void ImportData::setButtonsEnabled(bool enabled) {
    Command_OK->setEnabled(enabled);
    Command_Cancel->setEnabled(enabled);
    CommandExchangeIn->setEnabled(enabled);
}

// A database error while re-reading is shown in a box rather than thrown out of a handler.
void ImportData::rebindGrid() {
    try {
        TDBGrid1->rebind();
    } catch (const DbError& e) {
        ctx_.prompt.critical(e.reason());
    }
}

void ImportData::Form_Load() {
    setFixedSize(units_.size(11670, 8220));
    // The tooltip is empty when there is a file to load and explains the absence otherwise.
    CommandExchangeIn->setToolTip(ExchangeTextFound(ctx_.work.path(kExchangeTextFile))
                                      ? QString()
                                      : importmsg::kNoFileTip);
    rebindGrid();
    Command_OK->setEnabled(true);
    Command_Cancel->setEnabled(true);
    BusyCursor::set(false);
    Label_Problems->setVisible(false);
    OptionReplace->setVisible(true);
    OptionAppend->setVisible(true);
    Command_Cancel->setToolTip(QStringLiteral("CANCEL the Import"));
    yieldEvents();
}

// A missing file is caught before busy_ is set, so it only beeps and sets the message.
void ImportData::CommandExchangeIn_Click() {
    if (busy_) return;
    if (!ExchangeTextFound(ctx_.work.path(kExchangeTextFile))) {
        ctx_.prompt.beep();
        setMessage(importmsg::kNoFile);
        return;
    }
    busy_ = true;
    setButtonsEnabled(false);
    BusyCursor::set(true);
    // r starts with status Failed, so a caught DbError leads to the critical box below.
    ExchangeLoadResult r;
    try {
        r = LoadExchangeText(ctx_, *this);
    } catch (const DbError& e) {
        r.message = QStringLiteral("Loading Exchange.txt FAILED: ") + e.reason();
    }
    // Only a loading that went through changed the table; re-reading it after a
    // failure would only repeat, in a box of its own, why the database refused.
    if (r.ok()) rebindGrid();
    BusyCursor::set(false);
    setButtonsEnabled(true);
    busy_ = false;
    // The label is only ever shown here, never hidden, so an earlier problem stays on screen.
    if (r.unmatchedTaxItem) Label_Problems->setVisible(true);
    setMessage(r.message);
    // A database failure gets a box; NoFile and Refused get only a beep, with the reason in the
    // message line.
    if (r.status == ExchangeLoadResult::Status::Failed) {
        ctx_.prompt.critical(r.message);
    } else if (!r.ok()) {
        ctx_.prompt.beep();
    }
    yieldEvents();
}

void ImportData::Command_OK_Click() {
    // The isEnabled check matters after a completed import, which leaves OK disabled, so the rows
    // cannot be imported twice from one window.
    if (busy_ || !Command_OK->isEnabled()) return;
    busy_ = true;
    BusyCursor::set(true);
    // Remembered so that a NoTaxItems result can put the label back the way it was.
    const bool problemsShown = Label_Problems->isVisible();
    setButtonsEnabled(false);
    Label_Problems->setVisible(false);
    const bool append = OptionAppend->isChecked();
    (append ? OptionReplace : OptionAppend)->setVisible(false);

    ImportResult r;
    try {
        r = ImportExchangeRows(ctx_, *this, append ? ImportOption::Append : ImportOption::Replace);
    } catch (const DbError& e) {
        r.message = QStringLiteral("Import FAILED! ") + e.reason();
        // Status stays Failed, so the switch below does nothing more and the buttons are simply
        // re-enabled.
        ctx_.prompt.critical(r.message);
    }
    // A completed import and a failed check changed rows; nothing else did.
    if (r.status == ImportResult::Status::Completed ||
        r.status == ImportResult::Status::CheckFailed)
        rebindGrid();
    BusyCursor::set(false);
    busy_ = false;
    setMessage(r.message);
    setProgressVisible(false);
    // After a completed import only Cancel, relabelled Close, is enabled again; OK and the load
    // button stay disabled.
    if (r.status == ImportResult::Status::Completed) {
        Command_Cancel->setEnabled(true);
        Command_Cancel->setText(QStringLiteral("Close"));
        Command_Cancel->setToolTip(QString());
        return;
    }
    setButtonsEnabled(true);
    OptionReplace->setVisible(true);
    OptionAppend->setVisible(true);
    switch (r.status) {
    case ImportResult::Status::NoTaxItems:
        Label_Problems->setVisible(problemsShown);
        ctx_.prompt.beep();
        break;
    case ImportResult::Status::CheckFailed:
        Label_Problems->setVisible(true);
        // Selects the row whose check failed, so the user sees which one to correct.
        TDBGrid1->setCurrentId(r.failedRowId);
        ctx_.prompt.beep();
        break;
    default:
        break;
    }
}

void ImportData::Command_Cancel_Click() {
    if (busy_) return;
    yieldEvents();
    QDialog::reject();
}

// Escape and other rejects go through the same busy check as the Cancel button.
void ImportData::reject() { Command_Cancel_Click(); }

void ImportData::closeEvent(QCloseEvent* event) {
    // The loading and the import run in one transaction each; closing mid-way is refused.
    if (busy_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace lumo
