/*
 * Shows a DomainTree in a floating frame over its parent: a tree view, an expand box, a close
 * button and a corner grip that resizes it. setTree rebuilds the items, and each item stores its
 * node index. A double-click or selectedRelativeName uses that index to get the node's relative
 * name. openWithin sizes the frame to its widest fully expanded name, bounded by the parent's
 * room. It then restores the expansion the box asks for. During a whole-tree expand the column is
 * fitted once, not at every node.
 */
#include "app/domain_tree_frame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The frame never shrinks below these sizes, even when the parent has less room.
constexpr int LeastWidth = 240;
constexpr int LeastHeight = 300;

// The corner of the frame that resizes it by dragging, within its parent.
class FrameGrip : public QWidget {
public:
    FrameGrip(QWidget* frame, QWidget* parent) : QWidget(parent), frame_(frame) {
        setFixedSize(16, 16);
        setCursor(Qt::SizeFDiagCursor);
        setToolTip(QStringLiteral("Потяните, чтобы изменить размер"));
    }

protected:
    // The press point and size are kept, so each move resizes from the start and the changes do
    // not add up.
    void mousePressEvent(QMouseEvent* event) override {
        pressedAt_ = event->globalPosition().toPoint();
        startSize_ = frame_->size();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint moved = event->globalPosition().toPoint() - pressedAt_;
        const QRect room = frame_->parentWidget()->rect();
        // The upper bound is the room right of and below the frame, but never less than the least
        // size, so clamp's bounds stay ordered. A frame at x 16 in a parent whose right edge is
        // 200 gets max(240, 184) = 240.
        frame_->resize(std::clamp(startSize_.width() + moved.x(), LeastWidth,
                                  std::max(LeastWidth, room.right() - frame_->x())),
                       std::clamp(startSize_.height() + moved.y(), LeastHeight,
                                  std::max(LeastHeight, room.bottom() - frame_->y())));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Mid));
        // Three diagonal strokes at 4, 8 and 12 pixels from the bottom-right corner.
        for (int offset = 4; offset <= 12; offset += 4) {
            painter.drawLine(width() - 1, height() - 1 - offset, width() - 1 - offset,
                             height() - 1);
        }
    }

private:
    QWidget* frame_;
    QPoint pressedAt_;
    QSize startSize_;
};

} // namespace

DomainTreeFrame::DomainTreeFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("DomainTreeFrame"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Starts hidden at this place; openWithin sizes and shows it.
    setGeometry(16, 125, LeastWidth, LeastHeight);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(19);
    // Names show whole; a name wider than the frame scrolls sideways.
    tree_->header()->setStretchLastSection(false);
    auto* panel = new QWidget(this);
    panel->setFixedHeight(45);
    expandBox_ = new QCheckBox(QStringLiteral("Развернуть/свернуть"), panel);
    expandBox_->setObjectName(QStringLiteral("CheckBox1"));
    closeButton_ = new QPushButton(QStringLiteral("Закрыть"), panel);
    closeButton_->setObjectName(QStringLiteral("Button1"));
    QFont small = expandBox_->font();
    small.setPointSizeF(7); // the caption fits beside the button in the frame's 240 pixels
    expandBox_->setFont(small);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(6, 4, 6, 4);
    panelLayout->addWidget(expandBox_);
    panelLayout->addStretch();
    panelLayout->addWidget(closeButton_);
    panelLayout->addWidget(new FrameGrip(this, panel), 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree_, 1);
    layout->addWidget(panel);
    hide();

    connect(expandBox_, &QCheckBox::toggled, this, [this](bool expand) {
        expandAll(expand);
        // Fitted once after the whole change, because fitNames does nothing while expandAll runs.
        tree_->resizeColumnToContents(0);
    });
    // Once per user's expand; expanding the whole tree fits it once at the end,
    // as measuring every name at each of its nodes would grow with their square.
    const auto fitNames = [this] {
        if (!expandingAll_) {
            tree_->resizeColumnToContents(0);
        }
    };
    connect(tree_, &QTreeWidget::itemExpanded, this, fitNames);
    connect(tree_, &QTreeWidget::itemCollapsed, this, fitNames);
    connect(closeButton_, &QPushButton::clicked, this, &DomainTreeFrame::closeRequested);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this,
            [this] { Q_EMIT nodePicked(selectedRelativeName()); });
}

void DomainTreeFrame::setTree(const DomainTree& tree) {
    domainTree_ = tree;
    tree_->clear();
    // A node's parent index must be smaller than its own, so the parent's item already exists when
    // the child is made. A negative parent makes a top-level item.
    std::vector<QTreeWidgetItem*> items(tree.nodes.size(), nullptr);
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        const DomainTree::Node& entry = tree.nodes[node];
        auto* item = entry.parent < 0 ? new QTreeWidgetItem(tree_)
                                      : new QTreeWidgetItem(items[entry.parent]);
        item->setText(0, entry.text);
        // The node index in UserRole links the item back to domainTree_, the copy kept above.
        item->setData(0, Qt::UserRole, static_cast<int>(node));
        items[node] = item;
    }
}

QString DomainTreeFrame::selectedRelativeName() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    // No current item gives an empty name; otherwise the stored index is looked up in the kept
    // tree.
    return item == nullptr ? QString()
                           : domainTree_.relativeNameOf(item->data(0, Qt::UserRole).toInt());
}

void DomainTreeFrame::openWithin(const QRect& room) {
    // As wide as the longest name at the depth it sits, as tall as the room
    // below the frame's top allows.
    expandAll(true);
    // Measured while fully expanded, so that nested names count at their indented depth.
    tree_->resizeColumnToContents(0);
    const int namesWidth = tree_->columnWidth(0) + 2 * frameWidth() + 24;
    expandAll(expandBox_->isChecked());
    // Names 500 wide, a room 700 wide and x 16 give clamp(500, 240, 684) = 500.
    const int width = std::clamp(namesWidth, LeastWidth, std::max(LeastWidth, room.width() - x()));
    // The height fills the room below the frame's top, but is at least 300.
    const int height = std::max(LeastHeight, room.height() - y());
    resize(width, height);
    show();
}

void DomainTreeFrame::expandAll(bool expand) {
    // The flag silences fitNames for each node that expands or collapses during the bulk change.
    expandingAll_ = true;
    expand ? tree_->expandAll() : tree_->collapseAll();
    expandingAll_ = false;
}
