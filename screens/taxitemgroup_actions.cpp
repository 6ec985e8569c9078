#include "screens/exchangeactions.h"
#include "screens/taxitemgroup.h"

namespace lumo {

// Each window that the main window opens is added here once it exists.
TaxItemGroupActions defaultTaxItemGroupActions(Context& ctx) {
    TaxItemGroupActions actions;
    addExchangeActions(actions, ctx);
    return actions;
}

} // namespace lumo
