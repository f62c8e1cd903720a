#pragma once

#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

struct ldapmod;

// One attribute change of an LDAP add or modify.
struct LdapChange {
    enum class Operation { Add, Replace, Delete };

    Operation operation;
    QByteArray attribute;
    QList<QByteArray> values; // a Replace without values removes the attribute
};

// The changes laid out as libldap's NULL-terminated LDAPMod array. The
// changes must outlive it: the values are referenced, not copied.
class LdapModArray {
public:
    explicit LdapModArray(const std::vector<LdapChange>& changes);
    LdapModArray(const LdapModArray&) = delete;
    LdapModArray& operator=(const LdapModArray&) = delete;
    ~LdapModArray();

    ldapmod** get() { return pointers_.data(); }

private:
    struct Storage;
    std::unique_ptr<Storage> storage_;
    std::vector<ldapmod*> pointers_;
};
