#pragma once

#include "directory/directory_service.h"
#include "directory/ldap_connection.h"
#include "tests/support/qt_printing.h"

#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <memory>

// The sandbox domain controller that scripts/sandbox-domain started, as its
// `env` command describes it.
struct SandboxDomain {
    QString domain;    // kestrane.test
    QString baseDn;    // DC=kestrane,DC=test
    QString uri;       // ldaps://dc1.kestrane.test
    QString host;      // dc1.kestrane.test
    QString adminUser; // Administrator@KESTRANE.TEST
    QString adminPassword;
    QString caCertificate;
    // With two controllers: the second, in a site of its own.
    QString secondHost; // dc2.kestrane.test
    QString secondSite; // Branch

    // The sandbox as the environment describes it; fails the calling test
    // (never skips it) when no sandbox is configured.
    static const SandboxDomain& get();
    static bool configured();

    DirectorySettings kerberosSettings() const;
    DirectorySettings simpleSettings() const;

    // Changes a record of the domain's DNS zone through the sandbox script:
    // {"add", name, type, data} and the like. Fails the calling test when refused.
    void changeDns(const QStringList& arguments) const;
    // Runs the sandbox script with these arguments ({"replicate"},
    // {"freeze", "dc2"}, ...). Fails the calling test when it fails.
    void script(const QStringList& arguments) const;
};

// Every entry at and below `dn`, each with its values sorted, but the
// attributes named in `ignored` (the stamps that every change moves): what
// two states of the directory are compared by.
std::map<QString, QStringList> DumpBelow(DirectoryService& directory, const QString& dn,
                                         const QStringList& ignored);

// A test with an OU of its own under the domain root, so tests run in any
// order and in parallel. The OU is made fresh for every test.
class DirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Removes the test's OU and all it holds, so that a domain the tests
    // ran against by hand does not fill up with them; best effort.
    void TearDown() override;

    // "LDAP://" + dn
    static QString pathOf(const QString& dn);
    // Reads an entry over a connection of the test's own.
    LdapEntry read(const QString& dn, const QList<QByteArray>& attributes);
    // The members of a group, sorted.
    QStringList membersOf(const QString& groupDn);
    // A unique name, for a test's OU or objects.
    static QString uniqueName(const QString& stem);
    // Has TearDown remove `dn` too: an object the test makes, or has a run
    // make, outside its own OU.
    void removeAfterTest(const QString& dn) { outsideTestOu_ << dn; }

    const SandboxDomain* sandbox = nullptr;
    std::unique_ptr<DirectoryService> directory;
    QString testOu; // DN of the test's own OU

private:
    // One sweep of the test's OU; false when something was left to sweep again.
    bool removeTestOu();
    void removeOutsideTestOu();

    std::unique_ptr<LdapConnection> reader_;
    QStringList outsideTestOu_;
};
