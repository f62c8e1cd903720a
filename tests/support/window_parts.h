#pragma once

#include "app/column_panel.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "app/sheet_grid.h"

#include <QAction>
#include <QTabWidget>
#include <QWidget>

// The main window's parts, found as the window names them. A part that is
// gone ends the test with its name rather than with a null pointer.
template <typename Part> Part* WindowPart(const QWidget& window, const char* name) {
    auto* part = window.findChild<Part*>(QString::fromLatin1(name));
    if (part == nullptr) {
        qFatal("the window has no part named %s", name);
    }
    return part;
}

inline OptionPanel* OptionsOf(const QWidget& window) {
    return WindowPart<OptionPanel>(window, "Panel_top");
}
inline ColumnPanel* ColumnsOf(const QWidget& window) {
    return WindowPart<ColumnPanel>(window, "AdvScrollBox1");
}
inline SheetGrid* UserGridOf(const QWidget& window) {
    return WindowPart<SheetGrid>(window, "AdvStringGrid1");
}
inline SheetGrid* GroupGridOf(const QWidget& window) {
    return WindowPart<SheetGrid>(window, "AdvStringGrid2");
}
inline QTabWidget* TabsOf(const QWidget& window) {
    return WindowPart<QTabWidget>(window, "PageControl1");
}
inline LogWindow* LogWindowOf(const QWidget& window) {
    return WindowPart<LogWindow>(window, "Form4");
}
// The grids' context menu items that start a run.
inline QAction* UserRunItemOf(const QWidget& window) {
    return WindowPart<QAction>(window, "N1");
}
inline QAction* GroupRunItemOf(const QWidget& window) {
    return WindowPart<QAction>(window, "MenuItem1");
}
