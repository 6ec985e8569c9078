/*
 * Connects the main window's export and help buttons to their actions. During an export,
 * MainWindowExportView recolours the window, disables its buttons and menu bar and shows the busy
 * cursor. Afterwards it restores each button's earlier enabled state. It also gives the export the
 * message line and a way to let the window repaint.
 */
#include "screens/exchangeactions.h"

#include "core/ui/busy.h"
#include "exchange/exchangeexport.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace lumo {

namespace {

const QColor kExporting(255, 224, 192);  // &HC0E0FF
const QColor kExchangeFrame(192, 255, 192); // &HC0FFC0
const QColor kIdle(255, 255, 192);       // &HC0FFFF

// Autofill is needed for the Window colour to show on plain widgets. A child that was not found is
// skipped.
void paint(QWidget* w, const QColor& c) {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// The export's hold on the main window: recoloured, its buttons and menus
// disabled and the hourglass up while it runs.
class MainWindowExportView : public ExchangeExportView {
public:
    explicit MainWindowExportView(TaxItem_Group& w) : w_(w) {}

    void setExporting(bool exporting) override {
        const QColor back = exporting ? kExporting : kIdle;
        paint(&w_, back);
        paint(child<QWidget>("LabelChangeRequisition"), back);
        paint(child<QWidget>("FrameTaxItemInformation"), back);
        paint(child<QWidget>("FrameExpImp"), exporting ? kExchangeFrame : kIdle);
        paint(child<QWidget>("LabelTaxItem"), back);
        paint(child<QWidget>("FrameTaxItemDetail"), back);

        static const char* const kButtons[] = {
            "Command_AgencyInformation", "Command_Details", "Command_Export", "Command_Exp_Help",
            "Command_Import",            "Command_Imp_Help", "Command_Close"};
        // The states are saved in kButtons order, with a missing button counted as false, and the
        // restore below pairs them by index. A false call only restores what the last true call
        // saved.
        if (exporting) {
            wasEnabled_.clear();
            for (const char* name : kButtons) {
                QPushButton* b = child<QPushButton>(name);
                wasEnabled_ << (b && b->isEnabled());
                if (b) b->setEnabled(false);
            }
        } else {
            // Buttons without an action stay disabled as they were.
            for (int i = 0; i < wasEnabled_.size(); ++i)
                if (QPushButton* b = child<QPushButton>(kButtons[i])) b->setEnabled(wasEnabled_[i]);
        }
        if (auto* bar = w_.findChild<QMenuBar*>()) bar->setEnabled(!exporting);
        BusyCursor::set(exporting);
    }

    void setMessage(const QString& text) override { w_.messageLine()->setText(text); }
    QString message() const override { return w_.messageLine()->text(); }
    void yieldEvents() override {
        // Input events stay queued, so clicks and keys are not handled mid-export while painting
        // still happens.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    // Searches the window's whole child tree by object name and returns nullptr when no child of
    // that type has it.
    template <class T> T* child(const char* name) {
        return w_.findChild<T*>(QLatin1String(name));
    }

    TaxItem_Group& w_;
    QList<bool> wasEnabled_;
};

} // namespace

void addExchangeActions(TaxItemGroupActions& actions, Context& ctx,
                        InformationDialogRunner runDialog) {
    // ctx is captured by reference and must outlive the actions. The view lives only for this
    // call.
    actions.Command_Export = [&ctx](TaxItem_Group& w) {
        MainWindowExportView view(w);
        ExchangeExport(ctx, view).run();
    };
    // runDialog is copied in, so a test's runner takes the place of the modal exec for both help
    // texts.
    actions.Command_Exp_Help = [&ctx, runDialog](TaxItem_Group& w) {
        showExchangeHelp(ctx.state, ExchangeHelp::Export, ctx.work.dir(), &w, runDialog);
    };
    actions.Command_Imp_Help = [&ctx, runDialog](TaxItem_Group& w) {
        showExchangeHelp(ctx.state, ExchangeHelp::Import, ctx.work.dir(), &w, runDialog);
    };
}

} // namespace lumo
