#include "archive/sfx/runtime/self_extractor.h"

#include "archive/sfx/runtime/command_line.h"
#include "core/file_io.h"
#include "core/logger.h"
#include "core/string_edit.h"
#include "platform/child_process.h"
#include "platform/system_info.h"

namespace vantrel {
namespace {

constexpr int kFailureExitCode = 1;

}  // namespace

int SelfExtractor::run(std::span<const std::string> arguments) {
    const bool haveSettings = getSettings();
    password_ = parseCommandLine(arguments, config_, log_);
    logSettings();

    const bool needsNoFolder = !isOn("ShowMain") && (isOn("AutoTemp") || !config_.getText("UnzipDir").empty());
    bool succeeded = false;
    if (!haveSettings) {
        log_.line("Failed to read the settings.");
    } else if (!needsNoFolder) {
        succeeded = runMainDialogue();
    } else {
        succeeded = isOn("ShowProgress") ? runWithProgress() : runAutomatically();
        log_.line(succeeded ? "Return from WinMain without entering message loop..." : "InitInstance failed.");
    }
    const int exitCode = succeeded ? setupExitCode_ : kFailureExitCode;
    log_.line("exitCode = " + std::to_string(exitCode));
    return exitCode;
}

bool SelfExtractor::getSettings() {
    _vnLogger log;
    log.EnterContext("GetSettings");
    if (!self_.openDataSourceFile(os::kOwnExecutable, log)) {
        log.LeaveContext();
        return failToOpenSelf(log.getText());
    }
    if (!self_.size()) return failUnlessSilent("Failed to get file size.");
    if (!payload_.findMarker(log)) return failUnlessSilent("Failed to find marker.");
    if (!payload_.readHeader(log)) {
        return failUnlessSilent("Failed to read internal header: " + std::string(PayloadReader::kHeaderError));
    }
    const bool loaded =
        payload_.readArgs(log) && config_.loadXml(payload_.getArg(SimpleArchive::kConfigArgument).value_or(""));
    return loaded || failUnlessSilent("Failed to read internal args.");
}

bool SelfExtractor::failToOpenSelf(std::string logText) {
    toLF(logText);
    const std::string message = "Failed to open EXE: " + getModuleFileName() + "\n" + logText;
    LogNull quiet;
    [[maybe_unused]] const bool saved = writeFileUtf8("sfxErrorLog.txt", asBytes(message + "\n"), quiet);
    return failUnlessSilent(message);
}

void SelfExtractor::logSettings() {
    log_.line("Created by version " + textOr("VersionCreatedBy", "unknown"));
    log_.line(__DATE__);
    log_.line(config_.getXml());
    log_.checkpoint(2);
}

std::string SelfExtractor::textOr(std::string_view key, std::string_view fallback) const {
    const std::string text = config_.getText(key);
    return text.empty() ? std::string(fallback) : text;
}

bool SelfExtractor::isSilent() const {
    return !isOn("ShowMain") && !isOn("ShowProgress") && !isOn("ShowFin");
}

bool SelfExtractor::failUnlessSilent(std::string_view message) {
    if (!isSilent()) dialogues_.showMessage("Error", message);
    return false;
}

bool SelfExtractor::runMainDialogue() {
    log_.line("Showing main dialog...");
    const Dialogues::Question question{
        .heading = {textOr("MainTitle", "Vantrel Zip Self-Extractor"),
                    textOr("MainCaption", "To unzip all files to the specified folder, press the Unzip button.")},
        .label = textOr("MainUnzipLabel", "Unzip to dir:"),
        .acceptText = textOr("MainUnzipBtn", "Unzip"),
        .declineText = textOr("MainCloseBtn", "Close")};
    const std::string offered = offeredFolder();
    std::optional<std::string> folder;
    while ((folder = dialogues_.askFolder(question, offered)) == "") {
        dialogues_.showMessage("Warning", "Please enter an unzip directory.");
    }

    bool succeeded = true;
    if (folder) {
        config_.setText("UnzipDir", *folder);
        showsProgress_ = true;
        succeeded = doUnzip();
        dialogues_.showStatus(succeeded ? "Finished!" : "Error!");
        announceFinish();
    }
    log_.line("Initialization finished.");
    log_.checkpoint(1);
    log_.line("Closing log from WinMain.");
    return succeeded;
}

std::string SelfExtractor::offeredFolder() {
    std::string folder = config_.getText("UnzipDir");
    if (folder.empty()) folder = isOn("AutoTemp") ? makeTempDirName() : textOr("DefaultDir", currentDirectory());
    return folder == "null" ? "" : folder;
}

bool SelfExtractor::runWithProgress() {
    log_.line("Showing progress dialog...");
    log_.checkpoint(3);
    log_.line("Progress dialog initialization...");
    log_.checkpoint(6);
    dialogues_.showHeading({textOr("ProgressTitle", "Unzipping..."), textOr("ProgressCaption", "Unzip Progress...")});
    log_.line("Displayed progress dialog and set timer...");
    log_.checkpoint(7);

    log_.line("Unzipping from progress dialog...");
    showsProgress_ = true;
    const bool succeeded = doUnzip();
    announceFinish();
    log_.line("Created progress dialog...");
    log_.checkpoint(4);
    return succeeded;
}

bool SelfExtractor::runAutomatically() {
    log_.line("Automatically unzipping...");
    const bool succeeded = doUnzip();
    announceFinish();
    return succeeded;
}

void SelfExtractor::announceFinish() {
    if (isOn("ShowFin")) dialogues_.showFinished({textOr("FinTitle", "Finished."), textOr("FinCaption", "Finished.")});
}

bool SelfExtractor::getPassword() {
    const Dialogues::Question question{
        .heading = {textOr("PwTitle", "Enter Password"),
                    textOr("PwCaption", "This self-extracting EXE is encrypted. Enter a password to unzip:")},
        .label = "Password:",
        .acceptText = textOr("PwdOkBtn", "OK"),
        .declineText = textOr("PwdCancelBtn", "Cancel")};
    LogNull quiet;
    while (true) {
        if (!password_.empty()) {
            payload_.setPassword(password_);
            secureClear(password_);
            if (payload_.verifyPassword(quiet)) return true;
            if (!isSilent()) {
                dialogues_.showMessage(textOr("ErrPwdTitle", "Error"), textOr("ErrPwdCaption", "Incorrect password."));
            }
        }
        std::optional<std::string> answer = dialogues_.askPassword(question);
        if (!answer) return false;
        password_ = std::move(*answer);
    }
}

bool SelfExtractor::PercentDone(uint32_t percent) {
    if (showsProgress_ && percent > lastPercent_) {
        lastPercent_ = percent;
        dialogues_.showPercent(percent);
    }
    return false;
}

}  // namespace vantrel
