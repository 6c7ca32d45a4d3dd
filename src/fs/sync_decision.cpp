/*
 * Turns mode numbers into copying rules and applies a rule to what is known of a file on both
 * sides. Downloads and uploads need separate tables because one number can name two rules: 5
 * ignores times for a download but heeds them for an upload. The mode is translated first, and
 * shouldCopy() then judges files by the rule alone.
 */
#include "fs/sync_decision.h"

namespace vantrel {

std::optional<SyncRule> downloadSyncRule(int mode) {
    switch (mode) {
        case 0: return SyncRule::all;
        case 1: return SyncRule::missing;
        case 2: return SyncRule::missingOrNewer;
        case 3: return SyncRule::newerOnly;
        case 5: return SyncRule::missingOrSize;
        case 6: return SyncRule::missingNewerOrSize;
        default: return std::nullopt;
    }
}

std::optional<SyncRule> uploadSyncRule(int mode) {
    switch (mode) {
        case 0: return SyncRule::all;
        case 1: return SyncRule::missing;
        case 2: return SyncRule::missingOrNewer;
        case 3: return SyncRule::newerOnly;
        case 4: return SyncRule::missingOrSize;
        case 5: return SyncRule::missingNewerOrSize;
        default: return std::nullopt;
    }
}

bool isNewer(const SyncSide& source, const SyncSide& target) {
    // Equal times are not newer, so 100 against 100 gives false.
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
    // Reached only by a value outside the enumeration, which copies rather than skips.
    return true;
}

}  // namespace vantrel
