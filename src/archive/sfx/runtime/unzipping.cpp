#include <cstdlib>

#include "archive/sfx/runtime/command_line.h"
#include "archive/sfx/runtime/self_extractor.h"
#include "core/ascii.h"
#include "core/logger.h"
#include "core/progress_monitor.h"
#include "core/string_edit.h"
#include "fs/dir_auto_create.h"
#include "fs/file_sys.h"
#include "fs/paths.h"
#include "fs/temp_file.h"
#include "fs/untrusted_name.h"
#include "platform/child_process.h"
#include "platform/file_operations.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr int kHeartbeatMs = 200;
constexpr uint32_t kComplete = 100;
constexpr uint32_t kOwnerOnlyDirectory = 0700;
constexpr std::string_view kLongPathPrefix = R"(\\?\)";

/// A program is going to be run from it, so it must not be one that somebody else has prepared.
bool createPrivateDirectory(const std::string& path, std::vector<std::string>& created, LogBase& log) {
    if (!DirAutoCreate::ensureFile(path, log, &created) || os::makeDirectory(path, kOwnerOnlyDirectory)) return false;
    created.push_back(path);
    return true;
}

}  // namespace

bool SelfExtractor::doUnzip() {
    if (!checkPassword()) return false;
    const std::string startDirectory = currentDirectory();
    log_.line("Current working directory: " + startDirectory);
    if (!chooseDestination() || !enterDestination()) return false;

    const bool unzipped = unzipToFile(isCleanupInForce());
    const std::string setup = config_.getText("SetupExe");
    if (unzipped) {
        PercentDone(kComplete);
        log_.line("Unzip complete...");
        if (!setup.empty()) log_.bracketed("setup filename:", setup);
    }
    if (unzipped && !setup.empty() && !isOn("Debug")) {
        runSetup();
    } else {
        undo(unpacked_);
    }
    // The paths on this list may be relative to where the program started.
    if (FileSys::setCurrentDirectory(startDirectory) || destination_.starts_with('/')) undo(destinationDirectories_);
    return unzipped;
}

bool SelfExtractor::checkPassword() {
    if (!payload_.isEncrypted()) {
        log_.line("Not encrypted.");
        return true;
    }
    const bool verified = getPassword();
    log_.line(verified ? "Password verified..." : "Password is incorrect.");
    return verified;
}

bool SelfExtractor::chooseDestination() {
    const std::string configured = config_.getText("UnzipDir");
    if (configured.empty()) {
        log_.line("Selecting temp dir for unzipping...");
        destination_ = makeTempDirName();
        log_.bracketed("temp unzipDir =", destination_);
    } else {
        std::string expanded = expandEnvironment(configured);
        if (expanded.starts_with(kLongPathPrefix)) expanded.erase(0, kLongPathPrefix.size());
        destination_ = configured == temporaryName_ ? configured : withPlainSeparators(expanded);
        log_.bracketed("unzipDir =", destination_);
    }
    if (isOn("Debug")) return true;
    log_.bracketed(configured.empty() ? "Check/create unzip dir:" : "Check/create extract dir:", destination_);
    return createDestination(configured.empty() || configured == temporaryName_);
}

std::string SelfExtractor::makeTempDirName() {
    LogNull quiet;
    do {
        temporaryName_ = FileSys::getTempFilename(getTempDirectory(), "vnz", quiet).value_or("");
    } while (chopAtLastChar(temporaryName_, '.') &&
             FileSys::checkExistence(temporaryName_, quiet) == Existence::exists);
    return temporaryName_;
}

bool SelfExtractor::createDestination(bool isTemporary) {
    LogNull quiet;
    std::vector<std::string> created;
    const bool exists = isTemporary ? createPrivateDirectory(destination_, created, quiet)
                                    : DirAutoCreate::ensureDir(destination_, quiet, &created);
    if (!exists) {
        log_.bracketed("failed to ensure dir exists:", destination_);
        dialogues_.showMessage("Error", "Failed to ensure dir exists: " + destination_);
        return false;
    }
    if (created.empty()) {
        log_.line("No top-level directory added to undo list");
    } else {
        log_.bracketed("created unzip dir:", created.front() + "D");
    }
    destinationDirectories_.addDirectories(created);
    return true;
}

bool SelfExtractor::enterDestination() {
    log_.line("Final unzip dir: [" + destination_ + "]...");
    if (destination_.empty()) return true;
    log_.bracketed("Setting CWD", destination_);
    if (isOn("Debug") || FileSys::setCurrentDirectory(destination_)) return true;
    log_.bracketed("failed to set current dir:", destination_);
    dialogues_.showMessage("Error", "Failed to set current dir: " + destination_);
    return false;
}

bool SelfExtractor::isCleanupInForce() {
    if (isOn("Cleanup")) log_.line("cleanup is requested...");
    if (!isOn("WaitForSetup")) log_.line("WaitForSetup if false, therefore cannot cleanup files.");
    if (isOn("AutoExit")) log_.line("AutoExit if true, therefore cannot cleanup files.");
    return isOn("Cleanup") && isOn("WaitForSetup") && !isOn("AutoExit");
}

bool SelfExtractor::unzipToFile(bool cleanup) {
    const bool verbose = isOn("Verbose");
    const bool testOnly = isOn("Debug");
    PercentDone(0);
    ProgressMonitor progress(this, kHeartbeatMs, kComplete, self_.size().value_or(0) - self_.position());
    self_.countProgress(&progress);

    _vnLogger log;
    ExtractedRecord record;
    bool succeeded = true;
    while (succeeded && !record.endOfArchive) {
        // Only the record that fails is of interest.
        log.Clear();
        LogContextExitor context(log, "UnzipToFile");
        succeeded = payload_.extractSaToFile("", testOnly, record, log);
        if (verbose && !record.path.empty()) {
            if (record.skipped) log_.write("(skipped)");
            log_.line((record.isDirectory ? "(dir) " : "(file) ") + record.path);
        }
        if (!cleanup || testOnly) continue;
        unpacked_.addDirectories(record.createdDirectories);
        if (succeeded && !record.skipped && !record.isDirectory && !record.path.empty()) unpacked_.addFile(record.path);
    }
    self_.countProgress(nullptr);
    if (succeeded) return true;
    return failUnlessSilent(record.inUse ? "Cannot overwrite " + record.path + " because it is currently in use"
                                         : log.getText());
}

void SelfExtractor::runSetup() {
    const std::string name = withPlainSeparators(config_.getText("SetupExe"));
    const std::string arguments = config_.getText("SetupExeArgs");
    if (!arguments.empty()) log_.bracketed("setup args:", arguments);
    log_.bracketed("working dir:", destination_);
    log_.bracketed("running exe:", name);

    const bool started = equalsIgnoreCase(name, "shell") ? runShellCommand(arguments) : runProgram(name, arguments);
    // The list is empty unless the program was awaited.
    undo(unpacked_);
    if (started) return;
    log_.bracketed("failed to run:", name);
    dialogues_.showMessage("Error", "Failed to run " + name + ", working dir = " + destination_ +
                                        " (check to see if this file is in the EXE)");
}

bool SelfExtractor::runShellCommand(const std::string& command) {
    std::optional<ChildProcess> shell = ChildProcess::startShell(command);
    if (shell && isOn("WaitForSetup")) shell->wait();
    exitIfAskedTo();
    return shell.has_value();
}

bool SelfExtractor::runProgram(std::string_view name, std::string_view arguments) {
    // The destination is the current directory by now, and its own name may be a relative one.
    const std::string directory = currentDirectory();
    LogNull quiet;
    const std::optional<std::string> path = joinUntrustedName(directory, name, quiet);
    if (!path) return false;
    log_.line("Current working directory: " + directory);
    log_.bracketed("full path to auto-run EXE:", *path);
    log_.bracketed("unzipDir:", destination_);

    // A payload records no permissions.
    FileSys::makeExecutable(*path);
    std::optional<ChildProcess> setup = ChildProcess::start(*path, splitArguments(arguments));
    if (!setup) return false;
    exitIfAskedTo();
    if (!isOn("WaitForSetup")) {
        log_.line("NOT waiting for setup EXE to complete...");
        return true;
    }
    log_.line("waiting for setup EXE to complete...");
    if (const std::optional<int> exitCode = setup->wait()) {
        log_.line("GetExitCodeProcess: exitCode = " + std::to_string(*exitCode));
        setupExitCode_ = *exitCode;
    }
    return true;
}

void SelfExtractor::exitIfAskedTo() const {
    if (config_.getText("AutoExit") == "1") std::exit(EXIT_SUCCESS);
}

}  // namespace vantrel
