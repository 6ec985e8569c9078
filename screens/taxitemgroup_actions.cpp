#include "screens/exchangeactions.h"
#include "screens/taxitemgroup.h"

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
    return actions;
}

} // namespace lumo
