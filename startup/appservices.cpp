/*
 * Each run step is handed on to the program's loader, rate update or writer with the shared
 * Context; the two window steps build a modal window and show it through virtual openers that
 * tests can override.
 */
#include "startup/appservices.h"

#include "core/rate.h"
#include "screens/taxitemgroup.h"
#include "startup/datafile.h"
#include "startup/returninstruction.h"

namespace lumo {

bool AppRunServices::loadRequisitionFile(const QString& path) {
    // An empty progress is passed on as it is, and the loader then reports no progress.
    return LoadRequisitionFile(ctx_, path, progress);
}

void AppRunServices::rateUpdate() { RateUpdate(ctx_); }

void AppRunServices::showMainWindow() {
    TaxItem_Group window(ctx_, defaultTaxItemGroupActions(ctx_));
    openMainWindow(window);
    // An end that the window asked for is thrown to the caller once the window has closed.
    if (const auto end = window.endRequested()) throw *end;
}

int AppRunServices::saveRequisitionFile(const QString& year, const QString& path,
                                        const QString& backupPath) {
    // The writer gives -1 once the file is saved, and 0 after a failure it has already reported.
    return SaveRequisitionFile(ctx_, year, path, backupPath, progress);
}

void AppRunServices::showReturnInstructions() {
    LumoReturnInstruction window(ctx_);
    openReturnInstructions(window);
}

void AppRunServices::openMainWindow(TaxItem_Group& window) { window.exec(); }
void AppRunServices::openReturnInstructions(LumoReturnInstruction& window) { window.exec(); }

} // namespace lumo
