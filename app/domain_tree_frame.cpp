#include "app/domain_tree_frame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

DomainTreeFrame::DomainTreeFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("DomainTreeFrame"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setGeometry(16, 125, 240, 300);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("TreeView1"));
    tree_->setHeaderHidden(true);
    tree_->setIndentation(19);
    tree_->setFixedHeight(255);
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tree_);
    layout->addWidget(panel);
    hide();

    connect(expandBox_, &QCheckBox::toggled, this,
            [this](bool expand) { expand ? tree_->expandAll() : tree_->collapseAll(); });
    connect(closeButton_, &QPushButton::clicked, this, &DomainTreeFrame::closeRequested);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this,
            [this] { Q_EMIT nodePicked(selectedRelativeName()); });
}

void DomainTreeFrame::setTree(const DomainTree& tree) {
    domainTree_ = tree;
    tree_->clear();
    std::vector<QTreeWidgetItem*> items(tree.nodes.size(), nullptr);
    for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
        const DomainTree::Node& entry = tree.nodes[node];
        auto* item = entry.parent < 0 ? new QTreeWidgetItem(tree_)
                                      : new QTreeWidgetItem(items[entry.parent]);
        item->setText(0, entry.text);
        item->setData(0, Qt::UserRole, static_cast<int>(node));
        items[node] = item;
    }
}

QString DomainTreeFrame::selectedRelativeName() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    return item == nullptr ? QString()
                           : domainTree_.relativeNameOf(item->data(0, Qt::UserRole).toInt());
}
