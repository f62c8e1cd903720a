#pragma once

#include "directory/domain_tree.h"

#include <QFrame>

class QCheckBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The domain tree that lies over the option panel: double-clicking a node
// picks it as the start OU.
class DomainTreeFrame : public QFrame {
    Q_OBJECT
public:
    explicit DomainTreeFrame(QWidget* parent = nullptr);

    void setTree(const DomainTree& tree);
    // Opens over its parent as large as its names need, within the parent;
    // the grip at its corner makes it larger or smaller.
    void openWithin(const QRect& room);
    QTreeWidget* treeView() const { return tree_; }
    // The relative name of the selected node; empty when none is selected.
    QString selectedRelativeName() const;

Q_SIGNALS:
    void nodePicked(const QString& relativeName);
    void closeRequested();

private:
    void expandAll(bool expand);

    DomainTree domainTree_;
    bool expandingAll_ = false;
    QTreeWidget* tree_;
    QCheckBox* expandBox_;
    QPushButton* closeButton_;
};
