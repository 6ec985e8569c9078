// Takes the lock of the database named on its command line as a start of the
// program does, without the rest of the program: prints "held" and holds it until
// standard input ends, then closes as a copy does; or prints what a start would
// say and ends with 1. Tests run it where a real start could not be paused or
// confined so closely.
#include "core/copylock.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("LUMO"));
    if (argc != 2) return 2;
    lumo::CopyLockResult taken = lumo::LockDatabase(QString::fromLocal8Bit(argv[1]));
    if (!taken.lock) {
        std::fputs(lumo::CopyLockMessage(taken).toLocal8Bit().constData(), stderr);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
    return 0;
}
