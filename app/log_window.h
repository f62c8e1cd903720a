#pragma once

#include <QWidget>

class QPlainTextEdit;

// The log window: the log of the last run that has ended. Closing it only hides it.
class LogWindow : public QWidget {
    Q_OBJECT
public:
    explicit LogWindow(QWidget* parent = nullptr);

    void setLog(const QStringList& lines);
    QString text() const;
    // Shows the window, centred over `over` the first time, and raises it.
    void showOver(QWidget* over);

private:
    QPlainTextEdit* memo_;
    bool placed_ = false;
};
