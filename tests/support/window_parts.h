#pragma once

#include "app/column_panel.h"
#include "app/log_window.h"
#include "app/option_panel.h"
#include "app/sheet_grid.h"

#include <QAction>
#include <QTabWidget>
#include <QWidget>

// The main window's parts for a test, found as the window names them. A
// part that is gone ends the test with its name rather than with a null
// pointer.
class WindowParts {
public:
    // The part of this type named `name`, or the window's only one of the
    // type when no name is given.
    template <typename Part> Part* part(const char* name = "") const {
        // A null name matches any.
        const QString wanted = *name == '\0' ? QString() : QString::fromLatin1(name);
        auto* found = partsWindow().findChild<Part*>(wanted);
        if (found == nullptr) {
            qFatal("the window has no part named %s", name);
        }
        return found;
    }

    OptionPanel* options() const { return part<OptionPanel>("Panel_top"); }
    ColumnPanel* columns() const { return part<ColumnPanel>("AdvScrollBox1"); }
    SheetGrid* userGrid() const { return part<SheetGrid>("AdvStringGrid1"); }
    SheetGrid* groupGrid() const { return part<SheetGrid>("AdvStringGrid2"); }
    QTabWidget* tabs() const { return part<QTabWidget>("PageControl1"); }
    LogWindow* logWindow() const { return part<LogWindow>("Form4"); }
    // The grids' context menu items that start a run.
    QAction* userRunItem() const { return part<QAction>("N1"); }
    QAction* groupRunItem() const { return part<QAction>("MenuItem1"); }

protected:
    WindowParts() = default;
    WindowParts(const WindowParts&) = default;
    WindowParts& operator=(const WindowParts&) = default;
    ~WindowParts() = default;

    // The window whose parts these are.
    virtual const QWidget& partsWindow() const = 0;
};
