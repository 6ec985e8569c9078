#pragma once
// The main window's data exchange entries: the export and the two help texts.
#include "exchange/informationdialog.h"
#include "screens/taxitemgroup.h"

namespace lumo {

// Fills the export and help entries of the main window's actions. `runDialog`
// shows the information dialog (modally unless a test replaces it).
void addExchangeActions(TaxItemGroupActions& actions, Context& ctx,
                        InformationDialogRunner runDialog = execInformationDialog);

} // namespace lumo
