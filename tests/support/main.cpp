// Test programs run with a QApplication so that window tests work headless, on
// a 1024 x 768 screen and the font the program draws with.
#include "core/ui/designunits.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", LUMO_TEST_PLATFORM);
    QApplication app(argc, argv);
    lumo::UseProgramFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
