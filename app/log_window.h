#pragma once

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

// The log window: the log of the last run that has ended, to read, search,
// copy whole or save. Closing it only hides it.
class LogWindow : public QWidget {
    Q_OBJECT
public:
    explicit LogWindow(QWidget* parent = nullptr);

    void setLog(const QStringList& lines);
    QString text() const;
    // Shows the window, centred over `over` the first time, and raises it.
    void showOver(QWidget* over);
    // Writes the log to `path` as UTF-8, whole or not at all; the reason
    // when it could not.
    QString saveTo(const QString& path) const;
    // Selects the next line holding `text` after the cursor, from the top
    // again at the end; false when no line holds it.
    bool findNext(const QString& text);

private:
    QWidget* buildBar();
    void askWhereToSave();

    QPlainTextEdit* memo_;
    QLineEdit* search_;
    bool placed_ = false;
};
