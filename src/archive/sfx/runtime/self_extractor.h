// One run of a self-extractor, from reading its settings to its exit code.
#pragma once

#include <span>

#include "archive/sfx/payload_reader.h"
#include "archive/sfx/runtime/diagnostic_log.h"
#include "archive/sfx/runtime/dialogues.h"
#include "archive/sfx/runtime/undo_list.h"
#include "archive/sfx/sfx_config.h"
#include "core/progress_event.h"
#include "fs/io/file_source.h"

namespace vantrel {

class SelfExtractor final : private ProgressEvent {
public:
    explicit SelfExtractor(Dialogues& dialogues) : dialogues_(dialogues) {}

    /// The exit code: 1 when the payload could not be read or unpacked, else that of an awaited setup program, else 0.
    int run(std::span<const std::string> arguments);

private:
    // Settings and flows (self_extractor.cpp).
    bool getSettings();
    bool failToOpenSelf(std::string logText);
    void logSettings();
    /// Only numbers count here: "true" is off.
    bool isOn(std::string_view key) const { return config_.getInt(key) != 0; }
    std::string textOr(std::string_view key, std::string_view fallback) const;
    bool isSilent() const;
    bool failUnlessSilent(std::string_view message);
    bool runMainDialogue();
    bool runWithProgress();
    bool runAutomatically();
    std::string offeredFolder();
    void announceFinish();
    bool getPassword();
    bool PercentDone(uint32_t percent) override;

    // Unpacking and the setup program (unzipping.cpp).
    bool doUnzip();
    bool checkPassword();
    bool chooseDestination();
    std::string makeTempDirName();
    bool createDestination(bool isTemporary);
    bool enterDestination();
    bool isCleanupInForce();
    bool unzipToFile(bool cleanup);
    void runSetup();
    bool runShellCommand(const std::string& command);
    bool runProgram(std::string_view name, std::string_view arguments);
    void exitIfAskedTo() const;
    void undo(UndoList& list) { list.process(log_, isOn("Verbose")); }

    Dialogues& dialogues_;
    SfxConfig config_;
    DiagnosticLog log_;
    _vnFileDataSource self_;
    PayloadReader payload_{self_};
    std::string password_;
    std::string temporaryName_;
    std::string destination_;
    UndoList destinationDirectories_;
    UndoList unpacked_;
    bool showsProgress_ = false;
    std::optional<uint32_t> lastPercent_;
    int setupExitCode_ = 0;
};

}  // namespace vantrel
