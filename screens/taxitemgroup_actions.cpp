#include "screens/taxitemgroup.h"

namespace lumo {

// Each window that the main window opens is added here once it exists.
TaxItemGroupActions defaultTaxItemGroupActions(Context& ctx) {
    (void)ctx;
    return {};
}

} // namespace lumo
