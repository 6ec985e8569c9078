/*
 * Builds the table of actions the folio list runs. The properties entry and the add, change and
 * find dialogs each open a modal window parented to the list. Export and the two owner-list prints
 * run their operation for the list's tax item and pass it the list's hooks.
 */
#include "exchange/csvexport.h"
#include "report/foliolistprint.h"
#include "screens/folioadd.h"
#include "screens/foliochange.h"
#include "screens/foliolist.h"
#include "screens/foliosearch.h"
#include "screens/taxitemproperty.h"

namespace lumo {

// Each window or operation that the folio list starts is added here once it exists.
TaxItemDetailsActions defaultTaxItemDetailsActions(Context& ctx) {
    // Each lambda captures ctx by reference, so the returned actions must not outlive the Context
    // they were built from.
    TaxItemDetailsActions a;
    a.Command_AgencyInformation = [&ctx](TaxItem_Details& list) { ShowTaxItemProperty(ctx, &list); };
    a.Command_AddDetail = [&ctx](TaxItem_Details& list) {
        TaxItem_Detail_Add dialog(ctx, &list);
        dialog.exec();
    };
    a.Command_ChangeDetail = [&ctx](TaxItem_Details& list) {
        TaxItem_Detail_Change dialog(ctx, &list);
        dialog.exec();
    };
    a.Command_Search = [&ctx](TaxItem_Details& list) {
        TaxItem_Detail_Search dialog(ctx, &list);
        dialog.exec();
    };
    a.Command_Export = [&ctx](TaxItem_Details& list) {
        foliolist::Command_Export(ctx, list.districtId(), list.hooks());
    };
    a.Command_PrintActive = [&ctx](TaxItem_Details& list) {
        foliolist::Command_PrintActive(ctx, list.districtId(), list.hooks());
    };
    a.Command_PrintAll = [&ctx](TaxItem_Details& list) {
        foliolist::Command_PrintAll(ctx, list.districtId(), list.hooks());
    };
    return a;
}

} // namespace lumo
