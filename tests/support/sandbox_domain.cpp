/*
 * Reads the sandbox controller's description from environment variables once, and gives each test
 * a freshly made OU of its own under the base DN. SetUp binds the domain root with Kerberos,
 * creates the OU and commits it. TearDown first deletes the objects registered through
 * removeAfterTest, newest first, then sweeps the OU, children before parents, and repeats the
 * sweep while it fails. Reads go over one connection per test, opened on first use. DumpBelow
 * flattens a subtree into sorted text lines so that two directory states can be compared.
 */
#include "tests/support/sandbox_domain.h"

#include <QFile>
#include <QProcess>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace {

// The test programs talk to the controller as the program's mains do, with
// a dropped connection failing the call rather than ending the test.
const bool brokenPipesIgnored = [] {
    // Runs during static initialization, before any test. With SIGPIPE ignored, a write to a
    // socket the peer has closed returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// A variable that is not set yields an empty string, which configured relies on.
QString environment(const char* name) {
    return QString::fromLocal8Bit(std::getenv(name));
}

// A missing or unreadable file gives an empty password; trimmed drops surrounding whitespace, such
// as a final newline.
QString readSecret(const QString& file) {
    QFile secret(file);
    if (!secret.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(secret.readAll()).trimmed();
}

} // namespace

bool SandboxDomain::configured() {
    return !environment("KESTRANE_LDAP_URI").isEmpty();
}

const SandboxDomain& SandboxDomain::get() {
    // Initialized once, on the first call, so the environment is read once per test program and
    // later changes to it are not seen.
    static const SandboxDomain sandbox = [] {
        SandboxDomain s;
        s.domain = environment("KESTRANE_DOMAIN");
        s.baseDn = environment("KESTRANE_BASE_DN");
        s.uri = environment("KESTRANE_LDAP_URI");
        s.host = environment("KESTRANE_DC_HOST");
        s.adminUser = environment("KESTRANE_ADMIN_PRINCIPAL");
        s.adminPassword = readSecret(environment("KESTRANE_ADMIN_PASSWORD_FILE"));
        s.caCertificate = environment("KESTRANE_CA_CERT");
        s.secondHost = environment("KESTRANE_DC2_HOST");
        s.secondSite = environment("KESTRANE_DC2_SITE");
        return s;
    }();
    return sandbox;
}

DirectorySettings SandboxDomain::kerberosSettings() const {
    DirectorySettings settings;
    settings.defaultServer = uri;
    settings.authentication = DirectorySettings::Authentication::Kerberos;
    return settings;
}

// Same server as kerberosSettings, but a simple bind as the administrator with the password read
// from the file.
DirectorySettings SandboxDomain::simpleSettings() const {
    DirectorySettings settings = kerberosSettings();
    settings.authentication = DirectorySettings::Authentication::Simple;
    settings.user = adminUser;
    settings.password = adminPassword;
    return settings;
}

void SandboxDomain::changeDns(const QStringList& arguments) const {
    script(QStringList{QStringLiteral("dns")} + arguments);
}

// Waits up to 120 s for the script. A gtest ASSERT here only returns from this function while
// marking the test failed, and its message carries the arguments and the script's standard error.
void SandboxDomain::script(const QStringList& arguments) const {
    QProcess sandboxScript;
    sandboxScript.start(QStringLiteral(KESTRANE_SOURCE_DIR "/scripts/sandbox-domain"), arguments);
    ASSERT_TRUE(sandboxScript.waitForFinished(120000));
    ASSERT_EQ(sandboxScript.exitCode(), 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                           << sandboxScript.readAllStandardError().toStdString();
}

std::map<QString, QStringList> DumpBelow(DirectoryService& directory, const QString& dn,
                                         const QStringList& ignored) {
    std::map<QString, QStringList> objects;
    // Asks for every user attribute and names member explicitly as well; the search starts at dn
    // itself, so the entry at dn is included.
    for (const LdapEntry& entry : directory.searchSubtree(QStringLiteral("LDAP://") + dn,
                                                          "(objectClass=*)", {"*", "member"})) {
        QStringList values;
        for (const auto& [attribute, list] : entry.attributes) {
            if (ignored.contains(QString::fromUtf8(attribute), Qt::CaseInsensitive)) {
                continue;
            }
            for (const QByteArray& value : list) {
                // Each value becomes a line such as "cn: 4a6f62", so binary values compare as
                // text.
                values << QString::fromUtf8(attribute + ": " + value.toHex());
            }
        }
        // Sorting makes the order of attributes and values irrelevant; the std::map keeps the
        // entries ordered by DN.
        values.sort();
        objects[entry.dn] = values;
    }
    return objects;
}

QString DirectoryTest::pathOf(const QString& dn) {
    return QStringLiteral("LDAP://") + dn;
}

// Id128 gives 32 hex digits without braces or dashes, and the first 12 are kept, so the result is
// 13 characters longer than the stem.
QString DirectoryTest::uniqueName(const QString& stem) {
    return stem + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Fails the test instead of skipping it when no sandbox is configured; testOu then stays empty,
// which tells TearDown there is nothing to remove.
void DirectoryTest::SetUp() {
    ASSERT_TRUE(SandboxDomain::configured())
        << "No sandbox domain: run `eval \"$(scripts/sandbox-domain env)\"` after "
           "`scripts/sandbox-domain start`, or use scripts/test.";
    sandbox = &SandboxDomain::get();
    directory = std::make_unique<DirectoryService>(sandbox->kerberosSettings());
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // An OU's name holds at most 64 characters.
    const QString name = uniqueName(QString::fromUtf8(info->name()).left(40));
    // A name cut to 40 characters plus 13 is at most 53. testOu is set before the OU is created,
    // so a failed creation still leaves TearDown a DN to sweep, where noSuchObject ends the
    // sweeping.
    testOu = QStringLiteral("OU=%1,%2").arg(name, sandbox->baseDn);
    DirectoryObject root = directory->bindByMoniker(pathOf(sandbox->baseDn));
    const QString rdn = testOu.section(QLatin1Char(','), 0, 0);
    // Creates the OU as a child of the root by its RDN; setInfo then commits it to the controller.
    DirectoryObject ou = root.create(QStringLiteral("organizationalUnit"), rdn);
    ou.setInfo();
}

void DirectoryTest::TearDown() {
    if (testOu.isEmpty()) {
        return;
    }
    // The objects outside the OU go first, over a connection of their own, before the OU is swept.
    removeOutsideTestOu();
    // A change the controller took in before a test froze it or cut its
    // client off can land after a sweep has listed the OU: sweep again.
    for (int sweep = 1; sweep <= 10 && !removeTestOu(); ++sweep) {
        // Up to ten sweeps, with a 300 ms pause after each failed one: about three seconds at
        // worst.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

void DirectoryTest::removeOutsideTestOu() {
    try {
        LdapConnection connection(sandbox->uri, sandbox->kerberosSettings());
        // The last made first: a later object may be an earlier one's child.
        for (auto dn = outsideTestOu_.crbegin(); dn != outsideTestOu_.crend(); ++dn) {
            try {
                connection.remove(*dn);
            } catch (const DirectoryError& error) {
                // An object already gone is passed over; any other error leaves the loop, and the
                // outer catch keeps the rest in the directory.
                if (!error.noSuchObject()) {
                    throw;
                }
            }
        }
    } catch (const DirectoryError&) {
        // as for the test's OU: a controller that is gone keeps what it has
    }
}

bool DirectoryTest::removeTestOu() {
    try {
        LdapConnection connection(sandbox->uri, sandbox->kerberosSettings());
        // Attribute 1.1 asks for no attributes, only the DNs. The result includes the OU itself,
        // which sorts last because its DN is the shortest.
        std::vector<LdapEntry> entries =
            DirectoryService(sandbox->kerberosSettings())
                .searchSubtree(pathOf(testOu), "(objectClass=*)", {"1.1"});
        // Children first: a child's DN is longer than its parent's.
        std::sort(entries.begin(), entries.end(),
                  [](const LdapEntry& a, const LdapEntry& b) { return a.dn.size() > b.dn.size(); });
        for (const LdapEntry& entry : entries) {
            connection.remove(entry.dn);
        }
        // Reached only when every listed entry was removed without an error.
        return true;
    } catch (const DirectoryError& error) {
        // Gone already, or a controller that is stopped or hangs and keeps
        // what it has (a fresh domain clears it): nothing more to sweep.
        return error.noSuchObject() || error.unreachable();
    }
}

LdapEntry DirectoryTest::read(const QString& dn, const QList<QByteArray>& attributes) {
    // The connection is opened on the first read and reused for the rest of the test.
    if (!reader_) {
        reader_ = std::make_unique<LdapConnection>(sandbox->uri, sandbox->kerberosSettings());
    }
    return reader_->readEntry(dn, attributes);
}

QStringList DirectoryTest::membersOf(const QString& groupDn) {
    QStringList members;
    for (const QByteArray& member : read(groupDn, {"member"}).values("member")) {
        members << QString::fromUtf8(member);
    }
    // Sorted, so a test can compare member lists whatever order the controller returns them in.
    members.sort();
    return members;
}
