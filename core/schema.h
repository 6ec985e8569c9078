#pragma once
#include <QStringList>

namespace lumo {
// CREATE statements of the six tables and their indexes.
QStringList schemaStatements();
// The six table names.
QStringList tableNames();
} // namespace lumo
