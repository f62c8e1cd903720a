#pragma once

#include "app/main_window.h"
#include "tests/support/sandbox_domain.h"
#include "tests/support/window_parts.h"

#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// The main window against the sandbox domain, with settings.ini naming the
// domain and, unless a test says otherwise, the sandbox's server. Message
// boxes are answered as a user would, and their texts kept.
class WindowTest : public DirectoryTest, protected WindowParts {
protected:
    const QWidget& partsWindow() const override { return *window; }

    void SetUp() override;
    void TearDown() override;

    // Whether settings.ini names the LDAP server; without it the window
    // finds the domain's controller itself.
    virtual bool namesServer() const { return true; }

    // Waits, with the event loop running, until the run has ended.
    void waitForRun();
    // Gives the start OU box the focus, which fetches the OU list, and waits for it.
    void focusStartOuList();
    // The tree node at `path` of node texts from the top level; null if none.
    static QTreeWidgetItem* findNode(QTreeWidget* tree, const QStringList& path);

    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window;
    QTimer answerer;
    // Messages for which this says true are left open (and not yet kept)
    // until a later look says false.
    std::function<bool(const QString&)> holdMessage;
    QStringList messages;      // without the line naming the run's journal
    QStringList journals;      // the journals those lines named
    QStringList logWhileAsked; // the log window's text while each message was shown
};
