#pragma once

#include "directory/directory_error.h"
#include "directory/directory_writer.h"

#include <QString>
#include <functional>
#include <ldap.h>

// Stands between Kestrane and the real controller and loses answers: a
// chosen change is sent, and applied or refused by the controller as it
// will, but what Kestrane hears is that the connection dropped before the
// answer came. Above it sits the settling a connection always has, so the
// program meets the loss exactly as it would meet a dropped connection.
class LosingWriter final : public DirectoryWriter {
public:
    // Whether the answer to this change ("add", "modify"; its DN and
    // changes) is lost.
    using Choice =
        std::function<bool(const QString& op, const QString& dn, const std::vector<LdapChange>&)>;

    explicit LosingWriter(Choice choice) : choice_(std::move(choice)) {}

    // What a connection's writer is with the losses in between.
    DirectoryWriter& stack() { return settling_; }
    int lost() const { return lost_; }

    void add(LdapConnection& connection, const QString& dn,
             const std::vector<LdapChange>& attributes, const ChangeReference& before) override {
        forward(choice_(QStringLiteral("add"), dn, attributes),
                [&] { SendingWriter().add(connection, dn, attributes, before); });
    }
    void modify(LdapConnection& connection, const QString& dn,
                const std::vector<LdapChange>& changes, const KnownValues* known) override {
        forward(choice_(QStringLiteral("modify"), dn, changes),
                [&] { SendingWriter().modify(connection, dn, changes, known); });
    }
    void remove(LdapConnection& connection, const QString& dn) override {
        SendingWriter().remove(connection, dn);
    }

private:
    template <typename Send> void forward(bool lose, Send send) {
        if (!lose) {
            send();
            return;
        }
        try {
            send();
        } catch (const DirectoryError&) {
            // whatever the controller said, the answer never arrives
        }
        ++lost_;
        throw DirectoryError(QStringLiteral("Сервер не работает (answer lost)"),
                             DirectoryError::Cause::Unknown, LDAP_SERVER_DOWN);
    }

    Choice choice_;
    SettlingWriter settling_{*this};
    int lost_ = 0;
};
