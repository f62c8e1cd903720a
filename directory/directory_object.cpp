/*
 * Implements the DirectoryObject handle. Factories bind a handle to a connection and path, or
 * record why a bind failed. put, clear and setAccountDisabled stage replace changes in pending_,
 * and setInfo either adds a new object with those values or sends them as one modify. setPassword
 * and addMember go to the connection at once, and a lost answer is settled by reading pwdLastSet
 * or by treating an "already present" refusal as success. The handle caches what it knows is
 * stored (knownValues_ from a read-ahead, accountControl_ from its own writes) and drops those
 * caches when a modify fails.
 */
#include "directory/directory_object.h"

#include "directory/directory_error.h"
#include "directory/error_texts.h"
#include "directory/ldap_connection.h"
#include "directory/relative_name.h"

#include <QtEndian>
#include <algorithm>
#include <ldap.h>

namespace {

// Bits of userAccountControl, combined by the add paths and set or cleared by setAccountDisabled.
constexpr quint32 AccountDisabled = 0x2;
constexpr quint32 PasswordNotRequired = 0x20;
constexpr quint32 NormalAccount = 0x200;
// What AD gives a user added with neither a password nor userAccountControl.
constexpr quint32 AddedWithoutPassword = NormalAccount | PasswordNotRequired | AccountDisabled;

// AD takes a password as the quoted text in UTF-16LE, and only over an
// encrypted connection.
QByteArray unicodePwdValue(const QString& password) {
    // For the password pw the quoted text is the four characters "pw" with quotes, written as 8
    // bytes, each UTF-16 code unit low byte first.
    const QString quoted = QLatin1Char('"') + password + QLatin1Char('"');
    // Left uninitialized because qToLittleEndian writes every one of the size * 2 bytes.
    QByteArray value(quoted.size() * 2, Qt::Uninitialized);
    qToLittleEndian<quint16>(quoted.utf16(), quoted.size(), value.data());
    return value;
}

// Settles a change whose answer was lost by asking the server what became
// of it; when the server cannot answer that either, the outcome stays unknown.
template <typename Check> auto settleLostAnswer(const DirectoryError& lost, Check check) {
    try {
        return check();
    } catch (const DirectoryError& error) {
        // Only an unreachable check turns back into the original lost-answer error, so the caller
        // sees the outcome as unknown; a refusal from the check itself propagates as it is.
        if (error.unreachable()) {
            throw lost;
        }
        throw;
    }
}

// Both "entry already exists" and "attribute or value exists" mean the change is already in place;
// addMember relies on this after a resend.
bool alreadyPresent(const DirectoryError& error) {
    return error.resultCode() == LDAP_ALREADY_EXISTS ||
           error.resultCode() == LDAP_TYPE_OR_VALUE_EXISTS;
}

} // namespace

// A handle to an object already in the directory: stored_ is set so setInfo modifies instead of
// adding, and no values are known.
DirectoryObject DirectoryObject::bound(LdapConnection& connection, AdsPath path,
                                       QList<QByteArray> objectClasses) {
    DirectoryObject object;
    object.connection_ = &connection;
    object.path_ = std::move(path);
    object.objectClasses_ = std::move(objectClasses);
    object.stored_ = true;
    return object;
}

// Keys are lower-cased so stage() and setInfo() match whatever letter case callers use. An
// attribute read but absent from the entry records an empty list, which a later clear() then
// matches.
DirectoryObject DirectoryObject::bound(LdapConnection& connection, AdsPath path,
                                       QList<QByteArray> objectClasses,
                                       const QList<QByteArray>& attributesRead,
                                       const LdapEntry& values) {
    DirectoryObject object = bound(connection, std::move(path), std::move(objectClasses));
    for (const QByteArray& attribute : attributesRead) {
        object.knownValues_[attribute.toLower()] = values.values(attribute);
    }
    return object;
}

// connection_ stays null, so isEmpty() is true; the path and reason are kept for requireBound's
// message.
DirectoryObject DirectoryObject::unbound(QString path, QString reason) {
    DirectoryObject object;
    object.unboundPath_ = std::move(path);
    object.unboundReason_ = std::move(reason);
    return object;
}

QString DirectoryObject::adsPath() const {
    requireBound();
    return path_.toString();
}

QString DirectoryObject::distinguishedName() const {
    requireBound();
    return path_.dn;
}

void DirectoryObject::requireBound() const {
    if (!isEmpty()) {
        return;
    }
    // Deliberately never the plain "no such object" text: callers give that
    // text a meaning of its own.
    if (unboundPath_.isEmpty()) {
        // A default-constructed handle has no path to report, so the message names none.
        throw DirectoryError(QStringLiteral("Объект каталога не получен"));
    }
    throw DirectoryError(
        QStringLiteral("Объект каталога не получен: %1 — %2").arg(unboundPath_, unboundReason_));
}

// Reads and immediate writes need the object to exist; a child from create() passes only after its
// first setInfo() or addEnabledWithPassword().
void DirectoryObject::requireStored() const {
    if (!stored_) {
        throw DirectoryError(QStringLiteral("Объект %1 ещё не сохранён в каталоге").arg(path_.dn));
    }
}

DirectoryObject DirectoryObject::create(const QString& objectClass,
                                        const QString& relativeName) const {
    requireBound();
    bool ok = false;
    const RelativeName rdn = ParseRelativeName(relativeName, &ok);
    if (!ok) {
        // An unparsable relative name is reported as invalid DN syntax before anything is sent.
        throw DirectoryError(DirectoryErrorText(LDAP_INVALID_DN_SYNTAX, {}));
    }
    DirectoryObject child;
    child.connection_ = connection_;
    // The child lives on the parent's server, its DN the RDN text before the parent's DN: CN=Ann
    // under OU=Staff,DC=ex,DC=org gives CN=Ann,OU=Staff,DC=ex,DC=org.
    child.path_ = {path_.server, rdn.toDnText() + QLatin1Char(',') + path_.dn};
    child.objectClasses_ = {objectClass.toUtf8()};
    // newObjectClass_ is what the add sends as objectClass; stored_ stays false until that add
    // succeeds.
    child.newObjectClass_ = objectClass;
    return child;
}

void DirectoryObject::stage(LdapChange change) {
    // A later staging of the same attribute, in any letter case, replaces the earlier one:
    // put("title", "A") then put("title", "B") sends only B.
    std::erase_if(pending_, [&](const LdapChange& staged) {
        return staged.attribute.compare(change.attribute, Qt::CaseInsensitive) == 0;
    });
    // Storing what is already stored changes nothing but the object's change
    // stamps: the controller is not asked to.
    const auto known = knownValues_.find(change.attribute.toLower());
    // Only replaces are skipped, and only for attributes a read-ahead covered. Since the earlier
    // staging was already erased above, returning to the known value leaves nothing pending for
    // that attribute.
    if (change.operation == LdapChange::Operation::Replace && known != knownValues_.end() &&
        known->second == change.values) {
        return;
    }
    pending_.push_back(std::move(change));
}

void DirectoryObject::put(const QString& attribute, const QString& value) {
    requireBound();
    stage({LdapChange::Operation::Replace, attribute.toUtf8(), {value.toUtf8()}});
}

void DirectoryObject::put(const QString& attribute, qint32 value) {
    put(attribute, QString::number(value));
}

void DirectoryObject::clear(const QString& attribute) {
    requireBound();
    // A replace without values removes the attribute and, unlike a delete,
    // does not fail when it is already absent.
    stage({LdapChange::Operation::Replace, attribute.toUtf8(), {}});
}

void DirectoryObject::setInfo() {
    requireBound();
    if (!stored_) {
        // objectClass and every staged value go into one add. Cleared attributes (no values) are
        // left out, since an LDAP add cannot carry an attribute without values.
        std::vector<LdapChange> attributes = {{LdapChange::Operation::Add,
                                               QByteArrayLiteral("objectClass"),
                                               {newObjectClass_.toUtf8()}}};
        for (const LdapChange& change : pending_) {
            if (!change.values.isEmpty()) {
                attributes.push_back({LdapChange::Operation::Add, change.attribute, change.values});
            }
        }
        addOnce(attributes);
        stored_ = true;
        createdHere_ = true;
        // A user added without userAccountControl gets the default recorded here, so a following
        // setAccountDisabled needs no read. When the caller staged its own value, accountControl_
        // stays unknown.
        const bool controlGiven = std::any_of(pending_.begin(), pending_.end(), [](const auto& c) {
            return c.attribute.compare("userAccountControl", Qt::CaseInsensitive) == 0;
        });
        if (newObjectClass_ == QStringLiteral("user") && !controlGiven) {
            accountControl_ = AddedWithoutPassword;
        }
    } else if (!pending_.empty()) {
        // Any failure, the resend's included, leaves the stored state uncertain, so every cache is
        // dropped before rethrowing and later calls read from the server.
        try {
            try {
                connection_->modify(path_.dn, pending_, &knownValues_);
            } catch (const DirectoryError& error) {
                if (!error.outcomeUnknown()) {
                    throw;
                }
                // Staged changes replace values: sending them again is harmless.
                connection_->modify(path_.dn, pending_, &knownValues_);
            }
        } catch (const DirectoryError&) {
            accountControl_.reset(); // what was stored is no longer known
            stagedAccountControl_.reset();
            knownValues_.clear();
            throw;
        }
        // The staged userAccountControl becomes the known one only after the modify succeeded.
        if (stagedAccountControl_) {
            accountControl_ = stagedAccountControl_;
        }
        // Attributes a read-ahead covered now hold the values just sent; attributes never read
        // stay unknown and are not added.
        for (const LdapChange& change : pending_) {
            if (const auto known = knownValues_.find(change.attribute.toLower());
                known != knownValues_.end()) {
                known->second = change.values;
            }
        }
    }
    // Reached on both branches and when nothing was pending, so staged state never outlives one
    // setInfo().
    stagedAccountControl_.reset();
    pending_.clear();
}

void DirectoryObject::addEnabledWithPassword(const QString& password, bool mustChange) {
    requireBound();
    std::vector<LdapChange> attributes = {
        {LdapChange::Operation::Add, QByteArrayLiteral("objectClass"), {newObjectClass_.toUtf8()}}};
    for (const LdapChange& change : pending_) {
        if (!change.values.isEmpty()) {
            attributes.push_back({LdapChange::Operation::Add, change.attribute, change.values});
        }
    }
    attributes.push_back(
        {LdapChange::Operation::Add, QByteArrayLiteral("unicodePwd"), {unicodePwdValue(password)}});
    attributes.push_back({LdapChange::Operation::Add,
                          QByteArrayLiteral("userAccountControl"),
                          {QByteArray::number(NormalAccount)}});
    // A pwdLastSet of 0 makes the account change its password at the next sign-in.
    if (mustChange) {
        attributes.push_back({LdapChange::Operation::Add,
                              QByteArrayLiteral("pwdLastSet"),
                              {QByteArrayLiteral("0")}});
    }
    addOnce(attributes);
    stored_ = true;
    createdHere_ = true;
    passwordSet_ = true;
    // This is exactly the value sent, so a later setAccountDisabled needs no read.
    accountControl_ = NormalAccount;
    pending_.clear();
}

void DirectoryObject::addOnce(const std::vector<LdapChange>& attributes) {
    // A lost answer is settled by the writer: only an object provably made
    // by this add is taken as stored, never one that was at the name before.
    connection_->add(path_.dn, attributes);
}

QByteArray DirectoryObject::passwordLastSet() const {
    return value(QByteArrayLiteral("pwdLastSet"));
}

QByteArray DirectoryObject::value(const QByteArray& attribute) const {
    requireBound();
    requireStored();
    // Read from the server on each call, without consulting knownValues_; value(0) gives an empty
    // array when the attribute has none.
    return connection_->readEntry(path_.dn, {attribute}).values(attribute).value(0);
}

void DirectoryObject::setPassword(const QString& password) {
    requireBound();
    requireStored();
    // pwdLastSet moves when a password is set: read now, it tells afterwards
    // whether a change whose answer was lost went through. An account this
    // handle added without a password has none yet.
    const QByteArray before =
        createdHere_ && !passwordSet_ ? QByteArrayLiteral("0") : passwordLastSet();
    // A replace sets the password without the old one.
    const std::vector<LdapChange> change = {{LdapChange::Operation::Replace,
                                             QByteArrayLiteral("unicodePwd"),
                                             {unicodePwdValue(password)}}};
    try {
        connection_->modify(path_.dn, change);
    } catch (const DirectoryError& error) {
        if (!error.outcomeUnknown()) {
            throw;
        }
        // When pwdLastSet still equals the value read before, the lost change is taken as not
        // applied and sent once more; a changed value means it went through.
        if (settleLostAnswer(error, [&] { return passwordLastSet(); }) == before) {
            connection_->modify(path_.dn, change);
        }
    }
    // setAccountDisabled(false) reads this to clear "password not required".
    passwordSet_ = true;
}

void DirectoryObject::setAccountDisabled(bool disabled) {
    const QByteArray attribute = QByteArrayLiteral("userAccountControl");
    quint32 control = 0;
    if (accountControl_) {
        control = *accountControl_; // no need to ask for what this handle stored
    } else {
        const QByteArray current = value(attribute);
        // A stored account without userAccountControl is refused, not treated as zero.
        if (current.isEmpty()) {
            throw DirectoryError(DirectoryErrorText(LDAP_NO_SUCH_ATTRIBUTE, {}));
        }
        // Narrowing keeps the low 32 bits, so a value the server wrote as negative still yields
        // the same flags.
        control = static_cast<quint32>(current.toLongLong());
    }
    // From AddedWithoutPassword (0x222), enabling after setPassword clears 0x2 and 0x20, leaving
    // 0x200; without a password set, only 0x2 is cleared, giving 0x220.
    if (disabled) {
        control |= AccountDisabled;
    } else {
        control &= ~AccountDisabled;
        if (passwordSet_) {
            control &= ~PasswordNotRequired;
        }
    }
    // Only staged: setInfo sends it, and stagedAccountControl_ becomes accountControl_ only if
    // that modify succeeds.
    stage({LdapChange::Operation::Replace, attribute, {QByteArray::number(control)}});
    stagedAccountControl_ = control;
}

void DirectoryObject::addMember(const QString& memberAdsPath) {
    requireBound();
    requireStored();
    const auto member = ParseAdsPath(memberAdsPath);
    if (!member) {
        throw DirectoryError(BadPathText);
    }
    // Only the member's DN is added; the server part of its path plays no part.
    const std::vector<LdapChange> change = {
        {LdapChange::Operation::Add, QByteArrayLiteral("member"), {member->dn.toUtf8()}}};
    try {
        connection_->modify(path_.dn, change);
    } catch (const DirectoryError& error) {
        if (!error.outcomeUnknown()) {
            throw;
        }
        // A lost add is resent, not read back: if the first one went through, the server refuses
        // the second as already present.
        try {
            connection_->modify(path_.dn, change);
        } catch (const DirectoryError& again) {
            if (!alreadyPresent(again)) {
                throw; // a member already there is the lost change, applied
            }
        }
    }
}
