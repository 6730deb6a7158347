/*
 * Rethrows the stored exception so that the catch clauses sort it by type, and builds the one
 * ApiException the view shows. The clauses are tried from top to bottom, so a more specific type
 * must stand above its base.
 */
#include "presentation/enhancement/inferenceexceptionmapping.h"

#include "core/inference/inferenceerrors.h"

namespace quillon {

// The pointer must hold an exception, since rethrowing a null one is undefined. Converted failures
// keep it as their third argument.
ApiException mapInferenceException(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Already carries its own user sentence, which wrapping would replace with a general one.
        return e;
    } catch (const ModelNotAvailableException &e) {
        return ApiException(QStringLiteral("Local model not available: ") + toString(e.cause()),
                            QStringLiteral("No local model is available. Open Settings to pick or reinstall one."),
                            error);
    } catch (const PromptTooLongException &e) {
        return ApiException(e.toString(),
                            QStringLiteral("This text is too long for the model: %1 tokens, at most %2. "
                                           "Select a shorter part and try again.")
                                .arg(e.textTokens())
                                .arg(e.maxTextTokens()),
                            error);
    } catch (const InferenceTimeoutException &e) {
        return ApiException(QStringLiteral("Inference timed out after ") + formatDuration(e.timeout()),
                            QStringLiteral("The local model took too long. Try again."), error);
    } catch (const InferenceErrorException &e) {
        return ApiException(e.message(), QStringLiteral("Local enhancement failed. Please try again."), error);
    } catch (...) {
        return ApiException(describeError(error), QStringLiteral("Enhancement failed. Please try again."), error);
    }
}

} // namespace quillon
