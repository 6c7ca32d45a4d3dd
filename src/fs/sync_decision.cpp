#include "fs/sync_decision.h"

namespace vantrel {

bool isNewer(const SyncSide& source, const SyncSide& target) {
    return source.modified && target.modified && *source.modified > *target.modified;
}

bool shouldCopy(SyncRule rule, const SyncSide& source, const SyncSide& target) {
    const bool sizesDiffer = !source.size || !target.size ? false : *source.size != *target.size;
    switch (rule) {
        case SyncRule::all: return true;
        case SyncRule::missing: return !target.exists;
        case SyncRule::missingOrNewer: return !target.exists || isNewer(source, target);
        case SyncRule::newerOnly: return target.exists && isNewer(source, target);
        case SyncRule::missingOrSize: return !target.exists || sizesDiffer;
        case SyncRule::missingNewerOrSize: return !target.exists || sizesDiffer || isNewer(source, target);
    }
    return true;
}

}  // namespace vantrel
