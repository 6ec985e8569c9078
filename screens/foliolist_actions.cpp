#include "screens/foliolist.h"
#include "screens/foliosearch.h"

namespace lumo {

// Each window or operation that the folio list starts is added here once it exists.
TaxItemDetailsActions defaultTaxItemDetailsActions(Context& ctx) {
    TaxItemDetailsActions a;
    a.Command_Search = [&ctx](TaxItem_Details& list) {
        TaxItem_Detail_Search dialog(ctx, &list);
        dialog.exec();
    };
    return a;
}

} // namespace lumo
