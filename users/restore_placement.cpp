#include "users/restore_placement.h"

#include "directory/domain_dn.h"
#include "users/ou_path.h"
#include "users/run_log.h"

QString RestorePlacement::container(const QString& startOu) const {
    return RestoreContainer(innermostOu, startOu, dn);
}

RestorePlacement PlaceRestoredObject(JobHost& host, RunState& state, DirectoryService& directory,
                                     JobMode mode, const QString& dnCell) {
    RestorePlacement placement;
    placement.domainDn = DomainDn(host.domainName());
    placement.dn =
        mode == JobMode::RestoreOtherDomain ? AdaptDn(dnCell, placement.domainDn) : dnCell;
    RunLog log(state, host);
    const OuPathOutcome outcome = CreateOuPath(CollectOuPath(placement.dn, host.startOu()),
                                               placement.domainDn, directory, log);
    state.ouCreated += outcome.created;
    placement.innermostOu = outcome.container;
    return placement;
}
