#pragma once
// What a grid cell shows of its text.
#include "core/ui/datagrid.h"

#include <gtest/gtest.h>

namespace lumo::test {

// Success when the cell is wide enough to draw its whole text, margins included.
::testing::AssertionResult ShowsWholeText(const DataGrid& grid, int row, int column);

// Success when the column's header shows its whole caption, as the style lays a
// caption out in its section.
::testing::AssertionResult ShowsWholeCaption(const DataGrid& grid, int column);

// How the cells of a column cut a text that does not fit.
Qt::TextElideMode ElideModeOf(const DataGrid& grid, int column);

} // namespace lumo::test
