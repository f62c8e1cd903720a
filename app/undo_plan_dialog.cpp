/*
 * Shows the undo plan worked out beforehand and records which of three answers the user gave. The
 * constructor lays out the journal name, the counts, the plan's lines and three buttons. The undo
 * button calls decide directly, while the force button first asks again in a separate message box.
 * Closing or cancelling leaves the decision at Cancel, so a caller reads decision() only after
 * exec returns.
 */
#include "app/undo_plan_dialog.h"

#include "app/run_control.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString countsOf(const UndoResult& result) {
    // With 3 undone, 2 kept, 1 of them forcible and 0 failing, this reads: to be undone 3, left as
    // is 2 (changed after the run: 1), will fail 0.
    QString text = QStringLiteral("Будет отменено: %1. Останется как есть: %2")
                       .arg(result.undone)
                       .arg(result.kept);
    // The part on kept objects changed after the run appears only when there are some.
    if (result.forcible > 0) {
        text += QStringLiteral(" (из них изменено после запуска: %1)").arg(result.forcible);
    }
    text += QStringLiteral(". Не удастся: %1.").arg(result.failed);
    return text;
}

} // namespace

UndoPlanDialog::UndoPlanDialog(const UndoPlan& plan, QWidget* parent)
    : QDialog(parent), forcible_(plan.result.forcible) {
    setObjectName(QStringLiteral("UndoPlanDialog"));
    setWindowTitle(QStringLiteral("План отмены запуска"));
    // Wide enough for a DN and its reason on one line, as far as the screen allows.
    const QRect screen = parent != nullptr ? parent->screen()->availableGeometry() : QRect();
    // On a 1280-pixel-wide screen this is min(1200, 1152) = 1152; without a parent the width is
    // 1200.
    resize(screen.isValid() ? std::min(1200, screen.width() * 9 / 10) : 1200, 560);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(
        QStringLiteral("Журнал «%1». В каталоге пока ничего не изменено; ниже — что сделает "
                       "отмена, строка за строкой.")
            .arg(QFileInfo(plan.journal).fileName()),
        this);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    auto* counts = new QLabel(countsOf(plan.result), this);
    counts->setObjectName(QStringLiteral("UndoPlanCounts"));
    counts->setWordWrap(true);
    layout->addWidget(counts);
    auto* lines = new QPlainTextEdit(this);
    lines->setObjectName(QStringLiteral("UndoPlanLines"));
    lines->setReadOnly(true);
    // No wrapping keeps each plan line on one row.
    lines->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines->setPlainText(plan.lines.join(QLatin1Char('\n')));
    layout->addWidget(lines, 1);

    auto* buttons = new QDialogButtonBox(this);
    undoButton_ =
        buttons->addButton(QStringLiteral("Отменить запуск"), QDialogButtonBox::AcceptRole);
    undoButton_->setObjectName(QStringLiteral("BtnUndoConfirm"));
    // With nothing to undo, the plain undo is not offered.
    undoButton_->setEnabled(plan.result.undone > 0);
    forceButton_ =
        buttons->addButton(QStringLiteral("Отменить и оставленное…"), QDialogButtonBox::ActionRole);
    forceButton_->setObjectName(QStringLiteral("BtnUndoForce"));
    // The force choice exists only when some objects were changed after the run.
    forceButton_->setEnabled(forcible_ > 0);
    forceButton_->setToolTip(QStringLiteral(
        "Отменить запуск и для объектов, изменённых после него: эти изменения будут потеряны"));
    QPushButton* close =
        buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    // Enter must not change the directory: closing is the default.
    for (QPushButton* button : {undoButton_, forceButton_}) {
        button->setAutoDefault(false);
    }
    close->setDefault(true);
    // The button's AcceptRole does not close the dialog here, as the box's accepted signal is not
    // connected; decide sets the decision before it accepts.
    connect(undoButton_, &QPushButton::clicked, this, [this] { decide(Decision::Undo); });
    connect(forceButton_, &QPushButton::clicked, this, [this] {
        if (askForce()) {
            // If the second question is declined, the dialog stays open and the decision is
            // unchanged.
            decide(Decision::UndoWithKept);
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void UndoPlanDialog::decide(Decision decision) {
    // The decision is set before accept so it is in place when exec returns.
    decision_ = decision;
    accept();
}

bool UndoPlanDialog::askForce() {
    const QString text =
        QStringLiteral("Объекты, изменённые после запуска (%1), тоже будут возвращены к "
                       "состоянию до запуска или удалены: изменения, сделанные в них "
                       "после запуска, будут потеряны.\n\nОтменить запуск вместе с "
                       "ними?")
            .arg(forcible_);
    QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("UndoForceQuestion"));
    box.setProperty("messageText", text);
    QPushButton* yes =
        box.addButton(QStringLiteral("Отменить вместе с ними"), QMessageBox::YesRole);
    // No is the default, so Enter keeps the objects that were changed after the run.
    box.setDefaultButton(box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole));
    box.exec();
    // Only the yes button counts; closing the box by any other means returns false.
    return box.clickedButton() == yes;
}
