/*
 * Builds the scrolling column panel: a bold master box, then one box per user column in
 * PanelOrder, each found in UserColumns by its box name. Ticking or unticking a box shows or hides
 * the grid column that has the same header. Fixed boxes are ticked, disabled and get no handler.
 * The master box sets every enabled selectable box in turn. It brackets that work with busyChanged
 * so that an indicator can show meanwhile.
 */
#include "app/column_panel.h"

#include "app/sheet_grid.h"
#include "sheet/column_tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The panel's order, top to bottom, after the master box.
const char* const PanelOrder[] = {
    "CBSAM",         "CBCN",    "CBFamily",     "CBName",   "CBMiddleName", "CBDisplayName",
    "CBDescription", "CBTitle", "CBDepartment", "CBPhone",  "CBHomePhone",  "CBIPPhone",
    "CBMobilePhone", "CBPager", "CBEmail",      "CBInfo",   "CBWebPage",    "CBCompany",
    "CBCity",        "CBIndex", "CBAddress",    "CBOffice", "CBHomeFolder", "CBHomeDisk",
    "CBGroup",       "CBDN"};

// Linear search by box object name; null when no user column carries that box.
const UserColumn* columnOfBox(const QString& box) {
    for (const UserColumn& column : UserColumns()) {
        if (column.box == box) {
            return &column;
        }
    }
    return nullptr;
}

} // namespace

ColumnPanel::ColumnPanel(SheetGrid* userGrid, QWidget* parent)
    : QScrollArea(parent), userGrid_(userGrid) {
    setObjectName(QStringLiteral("AdvScrollBox1"));
    setFixedWidth(200);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, Qt::white);
    content->setPalette(palette);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(10);
    master_ = new QCheckBox(QStringLiteral("Выделить (снять) всё"), content);
    master_->setObjectName(QStringLiteral("CBAll"));
    QFont bold = master_->font();
    bold.setBold(true);
    master_->setFont(bold);
    layout->addWidget(master_);
    // Each name in PanelOrder must be the box of some user column, since the column found is read
    // at once.
    for (const char* name : PanelOrder) {
        const UserColumn* column = columnOfBox(QString::fromLatin1(name));
        auto* box = new QCheckBox(column->caption, content);
        box->setObjectName(column->box);
        layout->addWidget(box);
        boxes_[column->box] = box;
        // Fixed boxes stay ticked, so their columns stay shown. The continue skips the toggle
        // handler.
        if (column->fixedBox) {
            box->setChecked(true);
            box->setEnabled(false);
            continue;
        }
        // The header is captured by value, so the handler finds its column by name in the sheet
        // loaded at toggle time, not by a fixed index.
        const QString header = column->header;
        connect(box, &QCheckBox::toggled, this,
                [this, header](bool ticked) { applyColumnRule(header, ticked); });
    }
    layout->addStretch();
    setWidget(content);
    // This 20-pixel step is what scrollOneLine moves for each wheel notch.
    verticalScrollBar()->setSingleStep(20);
    connect(master_, &QCheckBox::toggled, this, &ColumnPanel::onMasterToggled);
}

QCheckBox* ColumnPanel::box(const QString& name) const {
    const auto found = boxes_.find(name);
    // Null for an unknown name, so callers such as isTicked must test it.
    return found == boxes_.end() ? nullptr : found->second;
}

bool ColumnPanel::isTicked(const QString& name) const {
    const QCheckBox* found = box(name);
    return found != nullptr && found->isChecked();
}

void ColumnPanel::scrollOneLine(bool down) {
    verticalScrollBar()->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                            : QAbstractSlider::SliderSingleStepSub);
}

void ColumnPanel::applyColumnRule(const QString& header, bool ticked) {
    // A header that the loaded sheet lacks is ignored, and the grid stays as it was.
    if (const auto column = userGrid_->sheetModel()->sheet().findColumn(header)) {
        userGrid_->setGridColumnHidden(*column, !ticked);
    }
}

void ColumnPanel::onMasterToggled(bool ticked) {
    Q_EMIT busyChanged(true);
    // Let the indicator show before the boxes change; no user input meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    for (const UserColumn* column : SelectableUserColumns()) {
        // A disabled box stands for a column the sheet lacks: never ticked.
        if (QCheckBox* columnBox = box(column->box); columnBox->isEnabled()) {
            // Each setChecked that changes a box emits toggled, so each column is hidden or shown
            // through its own applyColumnRule.
            columnBox->setChecked(ticked);
        }
    }
    Q_EMIT busyChanged(false);
}
