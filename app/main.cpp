// lumowin: the parcel tax requisition program.
#include "core/appstate.h"
#include "core/clock.h"
#include "core/context.h"
#include "core/de.h"
#include "core/endprogram.h"
#include "core/ui/designunits.h"
#include "core/ui/printsystem.h"
#include "core/ui/qtprompt.h"
#include "core/workfolder.h"
#include "startup/appservices.h"
#include "startup/lumorequisition.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("LUMO"));
    lumo::UseProgramFont();
    // The start-up window says when the program ends, and with which code.
    QApplication::setQuitOnLastWindowClosed(false);
    lumo::QtPrompt prompt;
    try {
        auto de = lumo::DE::initialize(QCoreApplication::applicationDirPath(),
                                       QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                                       prompt);
        if (!de) return 1;
        lumo::AppState state;
        lumo::Clock clock;
        lumo::WorkFolder work;
        lumo::CupsPrintSystem print;
        // Declared before the window, so the language destroys them after it; the window and the
        // services are built from them.
        lumo::Context ctx{*de, state, prompt, clock, work, print};
        lumo::AppRunServices services(ctx);
        lumo::LumoRequisition window(ctx, services);
        // Set once the window exists, because the callback calls into that window; progress text
        // from the services then shows in it.
        services.progress = [&window](const QString& text) { window.showProgress(text); };
        // The code given by programEnded goes to QCoreApplication::exit, which makes app.exec()
        // return it, and main returns that code.
        QObject::connect(&window, &lumo::LumoRequisition::programEnded, &app,
                         [](int code) { QCoreApplication::exit(code); });
        window.show();
        return app.exec();
    } catch (const lumo::EndProgram& end) {
        return end.exitCode;
    }
}
