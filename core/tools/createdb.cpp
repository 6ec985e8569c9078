// Creates the program's database file with its six empty tables.
#include "core/de.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

// Exits 2 on wrong usage, 0 when the file is created or anything already stands at the path, and 1
// when DE::createDatabase throws a DbError.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lumo-createdb PATH/Lumo.mdb\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    // Whatever already stands at the path, even a folder, is left untouched and counts as success.
    if (QFileInfo::exists(path)) {
        std::printf("%s already exists; left as it is\n", argv[1]);
        return 0;
    }
    try {
        lumo::DE::createDatabase(path);
    } catch (const lumo::DbError& e) {
        std::fprintf(stderr, "cannot create %s: %s\n", argv[1], e.what());
        return 1;
    }
    std::printf("created %s\n", argv[1]);
    return 0;
}
