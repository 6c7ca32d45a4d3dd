// Whether a synchronisation copies a file: the rule that the FTP and SFTP tree walkers share, from what is known of
// the file on each side.
#pragma once

#include <cstdint>
#include <optional>

namespace vantrel {

/// What one side knows of the file it holds.
struct SyncSide {
    bool exists = false;
    /// Unix seconds, when known.
    std::optional<int64_t> modified;
    /// Bytes, when known.
    std::optional<uint64_t> size;
};

/// The copying rules of the synchronisations.
enum class SyncRule {
    all,                 ///< copy every file
    missing,             ///< copy where the target has none
    missingOrNewer,      ///< and where the source is newer
    newerOnly,           ///< only where the target has one and the source is newer
    missingOrSize,       ///< where the target has none or the sizes differ
    missingNewerOrSize,  ///< where the target has none, the sizes differ, or the source is newer
};

/// The numbered modes of the tree downloads: 0 all, 1 missing, 2 missing or newer, 3 newer only, 5 missing or size,
/// 6 missing, newer or size. Other numbers name no rule.
std::optional<SyncRule> downloadSyncRule(int mode);
/// The tree uploads number them without a gap: 0 all, 1 missing, 2 missing or newer, 3 newer only, 4 missing or size,
/// 5 missing, newer or size.
std::optional<SyncRule> uploadSyncRule(int mode);

/// Whether to copy from `source` to `target`. A time that is not known never makes a file newer; a size that is not
/// known never makes the sizes differ.
bool shouldCopy(SyncRule rule, const SyncSide& source, const SyncSide& target);

/// The source is newer than the target, second for second.
bool isNewer(const SyncSide& source, const SyncSide& target);

}  // namespace vantrel
