#pragma once

namespace quillon {

class AppContainer;
class AppDatabase;
class ClipboardService;
class Clock;
class EnhancementModals;
class FeedbackService;
class FilePicker;
class InstalledModelState;
class PromptLibraryState;
class PromptRepository;
class TelemetrySink;
class TitleStrategy;
class Toast;

/// What the prompt dialogs work with. Every service outlives the dialogs.
struct DialogServices
{
    PromptRepository &repository;
    AppDatabase &database;
    PromptLibraryState &library;
    ClipboardService &clipboard;
    Toast &toast;
    TitleStrategy &titleStrategy;
    InstalledModelState &installedModel;
    TelemetrySink &telemetry;
    const EnhancementModals &enhancement;
    const Clock &clock;
    FilePicker &filePicker;
    /// None in a build without the account service.
    FeedbackService *feedback;

    [[nodiscard]] static DialogServices fromContainer(AppContainer &container);
};

} // namespace quillon
