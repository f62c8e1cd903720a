/*
 * Shows the log in a separate top-level window: a read-only, unwrapped text view above a bar for
 * search, copying, saving and hiding. setLog replaces the text whole. findNext searches forward
 * from the cursor and wraps once to the top. saveTo writes atomically through QSaveFile and
 * returns an error text. showOver centres the window over another only the first time it is shown.
 */
#include "app/log_window.h"

#include "config/system_error_text.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

// Qt::Window makes it a top-level window of its own, while the parent still owns it.
LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral(" Лог работы программы"));
    // Wide enough to show a DN and its reason on one line.
    resize(900, 560); // a DN and its reason on one line
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoLog"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_);
    layout->addWidget(buildBar());
}

QWidget* LogWindow::buildBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(46);
    search_ = new QLineEdit(bar);
    search_->setObjectName(QStringLiteral("LogSearch"));
    search_->setPlaceholderText(QStringLiteral("Найти в логе (Enter — следующее)"));
    search_->setClearButtonEnabled(true);
    // Enter searches from the current selection, so repeated presses walk through the hits.
    connect(search_, &QLineEdit::returnPressed, this, [this] { findNext(search_->text()); });
    auto* copy = new QPushButton(QStringLiteral("Копировать всё"), bar);
    copy->setObjectName(QStringLiteral("BtnCopyLog"));
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(memo_->toPlainText()); });
    auto* save = new QPushButton(QStringLiteral("Сохранить…"), bar);
    save->setObjectName(QStringLiteral("BtnSaveLog"));
    connect(save, &QPushButton::clicked, this, &LogWindow::askWhereToSave);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), bar);
    close->setObjectName(QStringLiteral("BtnClose"));
    // Hiding keeps the text and the position for the next showOver.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->addWidget(search_, 1);
    barLayout->addWidget(copy);
    barLayout->addWidget(save);
    barLayout->addWidget(close);
    return bar;
}

bool LogWindow::findNext(const QString& text) {
    // An empty search returns false at once without moving the cursor.
    if (text.isEmpty()) {
        return false;
    }
    // find starts at the cursor and selects the match, so the next call begins after it.
    if (memo_->find(text)) {
        return true;
    }
    // No hit below the cursor: the search restarts from the top once, and false then means no hit
    // anywhere.
    QTextCursor top = memo_->textCursor();
    top.movePosition(QTextCursor::Start);
    memo_->setTextCursor(top);
    return memo_->find(text);
}

QString LogWindow::saveTo(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // An empty return means success; any failure comes back as text from SystemErrorText.
        return SystemErrorText(file.errorString());
    }
    // A final newline follows the last line. The target file is replaced only if commit succeeds.
    file.write(memo_->toPlainText().toUtf8() + '\n');
    return file.commit() ? QString() : SystemErrorText(file.errorString());
}

void LogWindow::askWhereToSave() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить лог"),
                                                      QStringLiteral("kestrane-log.txt"),
                                                      QStringLiteral("Текст (*.txt)"));
    if (path.isEmpty()) {
        return;
    }
    if (const QString why = saveTo(path); !why.isEmpty()) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Лог не сохранён в «%1»: %2").arg(path, why));
    }
}

void LogWindow::setLog(const QStringList& lines) {
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

QString LogWindow::text() const {
    return memo_->toPlainText();
}

void LogWindow::showOver(QWidget* over) {
    // Centred only the first time; later showings keep wherever the user moved the window.
    if (!placed_ && over != nullptr) {
        move(over->geometry().center() - rect().center());
        placed_ = true;
    }
    show();
    // raise and activateWindow also bring forward a window that is already shown but covered.
    raise();
    activateWindow();
}
