/*
 * Builds the action set the main window starts with: the exchange entries from addExchangeActions,
 * then import, the folio list and the properties window. The lambdas keep a reference to ctx, so
 * ctx must outlive the returned actions.
 */
#include "screens/exchangeactions.h"
#include "screens/foliolist.h"
#include "screens/taxitemgroup.h"
#include "screens/taxitemproperty.h"

#include "exchange/importdata.h"

namespace lumo {

// Each window that the main window opens is added here once it exists.
TaxItemGroupActions defaultTaxItemGroupActions(Context& ctx) {
    TaxItemGroupActions actions;
    addExchangeActions(actions, ctx);
    actions.Command_Import = [&ctx](TaxItem_Group&) {
        ImportData window(ctx);
        window.exec();
    };
    actions.Command_Details = [&ctx](TaxItem_Group& main) {
        TaxItem_Details list(ctx, defaultTaxItemDetailsActions(ctx), &main);
        // The list can ask to end the program while it is being built; it is then never shown, and
        // the request is rethrown as EndProgram for runAction to catch.
        if (!list.endRequested()) list.exec();
        if (const auto end = list.endRequested()) throw *end;
    };
    actions.Command_AgencyInformation = [&ctx](TaxItem_Group& w) { ShowTaxItemProperty(ctx, &w); };
    return actions;
}

} // namespace lumo
