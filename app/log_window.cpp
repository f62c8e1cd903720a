#include "app/log_window.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral(" Лог работы программы"));
    resize(567, 327);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("MemoLog"));
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo_->setFrameShape(QFrame::NoFrame);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("BtnClose"));
    close->setFixedSize(100, 25);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(46);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->addStretch();
    barLayout->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(memo_);
    layout->addWidget(bar);
}

void LogWindow::setLog(const QStringList& lines) {
    memo_->setPlainText(lines.join(QLatin1Char('\n')));
}

QString LogWindow::text() const {
    return memo_->toPlainText();
}

void LogWindow::showOver(QWidget* over) {
    if (!placed_ && over != nullptr) {
        move(over->geometry().center() - rect().center());
        placed_ = true;
    }
    show();
    raise();
    activateWindow();
}
