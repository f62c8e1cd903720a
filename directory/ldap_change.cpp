/*
 * Lays a vector of LdapChange out as the NULL-terminated LDAPMod** that libldap's add and modify
 * calls take. All the parallel arrays live in Storage. Each array is sized before any pointer into
 * it is taken, so no later growth moves an element that another array points to. The berval values
 * point straight into the callers' QByteArrays, which is why the changes must outlive the array.
 */
#include "directory/ldap_change.h"

#include <ldap.h>

struct LdapModArray::Storage {
    std::vector<LDAPMod> mods;
    std::vector<std::vector<berval>> values;
    std::vector<std::vector<berval*>> valuePointers;
};

namespace {
// The final return only covers a value outside the three enumerators. Every named case returns
// inside the switch.
int modOperation(LdapChange::Operation operation) {
    switch (operation) {
    case LdapChange::Operation::Add:
        return LDAP_MOD_ADD;
    case LdapChange::Operation::Replace:
        return LDAP_MOD_REPLACE;
    case LdapChange::Operation::Delete:
        return LDAP_MOD_DELETE;
    }
    return LDAP_MOD_REPLACE;
}
} // namespace

// The outer vectors are resized to count up front, so the inner vectors and LDAPMods never move
// once their addresses are stored. Each pointer list is filled only after its values vector is
// complete, and each ends with nullptr as libldap requires.
LdapModArray::LdapModArray(const std::vector<LdapChange>& changes)
    : storage_(std::make_unique<Storage>()) {
    const std::size_t count = changes.size();
    storage_->mods.resize(count);
    storage_->values.resize(count);
    storage_->valuePointers.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const LdapChange& change = changes[i];
        auto& values = storage_->values[i];
        auto& pointers = storage_->valuePointers[i];
        values.reserve(change.values.size());
        for (const QByteArray& value : change.values) {
            values.push_back(
                {static_cast<ber_len_t>(value.size()), const_cast<char*>(value.constData())});
        }
        for (berval& value : values) {
            pointers.push_back(&value);
        }
        pointers.push_back(nullptr);
        LDAPMod& mod = storage_->mods[i];
        // LDAP_MOD_BVALUES makes libldap read mod_bvalues as counted binary values rather than
        // NUL-terminated strings. Values such as unicodePwd can contain zero bytes.
        mod.mod_op = modOperation(change.operation) | LDAP_MOD_BVALUES;
        mod.mod_type = const_cast<char*>(change.attribute.constData());
        mod.mod_bvalues = pointers.data();
        pointers_.push_back(&mod);
    }
    pointers_.push_back(nullptr);
}

LdapModArray::~LdapModArray() = default;
