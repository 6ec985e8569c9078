// lumowin: the parcel tax requisition program.
#include "core/appstate.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/de.h"
#include "core/ui/qtprompt.h"
#include "core/workfolder.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LUMO"));
    lumo::QtPrompt prompt;
    auto de = lumo::DE::initialize(QCoreApplication::applicationDirPath(),
                                   QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                   prompt);
    if (!de) return 1;
    lumo::AppState state;
    lumo::Clock clock;
    lumo::WorkFolder work;
    lumo::Context ctx{*de, state, prompt, clock, work};
    (void)ctx;
    return 0;
}
