/*
 * Works out where a restored object is created. PlaceRestoredObject rewrites the name into this
 * domain when restoring from another, creates its OU chain through CreateOuPath with the lines
 * logged by RunLog, and adds the OUs created to the run state. Only when the name holds no OU does
 * it look for the container the object was exported from. RestorePlacement::container later
 * chooses among these results.
 */
#include "users/restore_placement.h"

#include "directory/directory_error.h"
#include "directory/directory_service.h"
#include "directory/domain_dn.h"
#include "directory/relative_name.h"
#include "users/ou_path.h"
#include "users/run_log.h"

namespace {

// The container above a name without an OU, when it is in this domain and
// exists. A container elsewhere (another domain's, or outside the domain's
// naming context) is never written to.
std::optional<QString> existingParent(DirectoryService& directory, const QString& dn,
                                      const QString& domainDn) {
    std::optional<QString> parent = ParentDn(dn);
    // Refused: no parent, a parent whose DN does not end in this domain's DN (compared without
    // case), or a name that itself starts with DC=.
    if (!parent || !parent->endsWith(domainDn, Qt::CaseInsensitive) ||
        dn.startsWith(QStringLiteral("DC="), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    // An empty result from the bind counts as a missing container.
    if (directory.bindContainerByPath(QStringLiteral("LDAP://") + *parent).isEmpty()) {
        return std::nullopt;
    }
    return parent;
}

} // namespace

QString RestorePlacement::container(const QString& startOu) const {
    // Checked first: a refused chain sets no innermost OU, and without this check the object would
    // fall through to the start OU.
    if (refusal) {
        throw DirectoryError(*refusal);
    }
    if (innermostOu) {
        return *innermostOu;
    }
    if (exportedParent) {
        return *exportedParent;
    }
    // A name such as CN=Admin,CN=Users,DC=… whose CN=Users is missing here, with no start OU
    // chosen, ends here.
    if (startOu.isEmpty()) {
        throw DirectoryError(QStringLiteral("В имени «%1» нет подразделения (OU), его контейнера "
                                            "нет в домене, а начальное подразделение не выбрано")
                                 .arg(dn));
    }
    return startOu;
}

RestorePlacement PlaceRestoredObject(JobHost& host, RunState& state, DirectoryService& directory,
                                     JobMode mode, const QString& dnCell) {
    RestorePlacement placement;
    placement.domainDn = DomainDn(host.domainName());
    placement.dn =
        mode == JobMode::RestoreOtherDomain ? AdaptDn(dnCell, placement.domainDn) : dnCell;
    RunLog log(state, host);
    const QStringList chain = CollectOuPath(placement.dn, host.startOu());
    const OuPathOutcome outcome = CreateOuPath(chain, placement.domainDn, directory, log);
    state.ouCreated += outcome.created;
    placement.innermostOu = outcome.container;
    placement.refusal = outcome.refusal;
    // The exported container is looked up only when the chain is empty; a chain that was refused
    // or created never gets one.
    if (chain.isEmpty()) {
        placement.exportedParent = existingParent(directory, placement.dn, placement.domainDn);
    }
    return placement;
}
