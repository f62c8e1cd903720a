#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <functional>

// Answers, as a user would, each modal dialog of type Dialog (and, when a
// name is given, of that object name) that the window opens while this
// lives: `answer` is given the dialog and closes it.
template <typename Dialog> class DialogAnswer {
public:
    explicit DialogAnswer(std::function<void(Dialog*)> answer, const QString& name = {})
        : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this, name] {
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr && (name.isEmpty() || dialog->objectName() == name)) {
                ++answered_;
                answer_(dialog);
            }
        });
        timer_.start(20);
    }
    DialogAnswer(const DialogAnswer&) = delete;
    DialogAnswer& operator=(const DialogAnswer&) = delete;

    int answered() const { return answered_; }

private:
    std::function<void(Dialog*)> answer_;
    QTimer timer_;
    int answered_ = 0;
};

// A file dialog's answer: `path` chosen, or the dialog cancelled when the
// path is empty. The dialog does not look at the file again, as if it had
// gone between the choice and the load.
inline void ChooseFile(QFileDialog* dialog, const QString& path) {
    if (path.isEmpty()) {
        dialog->reject();
        return;
    }
    // Typed into the name field, as a user may type a whole path.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted); // past the checks of accept()
}

// Answers file dialogs with `path`.
class FileChoice : public DialogAnswer<QFileDialog> {
public:
    explicit FileChoice(const QString& path)
        : DialogAnswer([path](QFileDialog* dialog) { ChooseFile(dialog, path); }) {}
};
