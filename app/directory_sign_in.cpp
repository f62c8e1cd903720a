/*
 * Supplies the directory settings for a run: the saved server and the shared controller memory.
 * While a Kerberos ticket exists and no password is held, nothing more is added. Otherwise it adds
 * simple-bind credentials. The credentials are asked for once through a modal dialog and then
 * reused from memory on later calls. The user name is written back to the profile for the next
 * start.
 */
#include "app/directory_sign_in.h"

#include "app/domain_detection.h"
#include "config/profile_file.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QString Section = QStringLiteral("directory");

struct Credentials {
    QString user;
    QString password;
};

// Returns nothing when the dialog is cancelled or the user name is left empty; an empty password
// is accepted.
std::optional<Credentials> askCredentials(QWidget* parent, const QString& user) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SignInDialog"));
    dialog.setWindowTitle(QStringLiteral("Вход в каталог"));
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(new QLabel(QStringLiteral("Билет Kerberos не найден. Войдите в каталог:")));
    auto* userEdit = new QLineEdit(user, &dialog);
    userEdit->setObjectName(QStringLiteral("EditSignInUser"));
    userEdit->setPlaceholderText(QStringLiteral("admin@corp.local"));
    auto* passwordEdit = new QLineEdit(&dialog);
    passwordEdit->setObjectName(QStringLiteral("EditSignInPassword"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    layout->addRow(QStringLiteral("Пользователь:"), userEdit);
    layout->addRow(QStringLiteral("Пароль:"), passwordEdit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Войти"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);
    // With a remembered user name, the cursor starts in the password field.
    if (!user.isEmpty()) {
        passwordEdit->setFocus();
    }
    if (dialog.exec() != QDialog::Accepted || userEdit->text().isEmpty()) {
        return std::nullopt;
    }
    return Credentials{userEdit->text(), passwordEdit->text()};
}

} // namespace

DirectorySignIn::~DirectorySignIn() {
    // Runs hold copies only while they last; the window's own outlives them.
    password_.fill(QChar(u'\0'));
}

bool DirectorySignIn::hasKerberosTicket() {
    // A ticket counts as present when the default cache yields a principal name.
    return !KerberosUserName().isEmpty();
}

std::optional<DirectorySettings> DirectorySignIn::settingsFor(QWidget* parent) {
    DirectorySettings settings;
    settings.defaultServer = settings_.value(Section, QStringLiteral("server"));
    settings.controllerMemory = controllers_;
    // Once a password has been entered, simple bind is used on every later call, even if a ticket
    // appears.
    if (password_.isEmpty() && hasKerberosTicket()) {
        return settings;
    }
    if (password_.isEmpty()) {
        // The last saved user name prefills the dialog.
        const auto credentials =
            askCredentials(parent, settings_.value(Section, QStringLiteral("user")));
        if (!credentials) {
            return std::nullopt;
        }
        user_ = credentials->user;
        password_ = credentials->password;
        try {
            settings_.setValue(Section, QStringLiteral("user"), user_);
        } catch (const ProfileWriteError&) {
            // The name is only a convenience for the next start.
        }
    }
    // Reached both right after the dialog and on later calls with a held password.
    settings.authentication = DirectorySettings::Authentication::Simple;
    settings.user = user_;
    settings.password = password_;
    return settings;
}
