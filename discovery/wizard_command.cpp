// WizardCommand: composing the discovery search, or handing over to the quit sequence.
#include "discovery/wizard_command.h"

#include "discovery/quit_sequence.h"
#include "link/frame.h"
#include "link/link_context.h"
#include "link/request_composer.h"

void WizardCommand(int code, LinkContext* context) {
    if (code == WC_QUIT) {
        RunQuitSequence();
        return;
    }
    if (code != WC_DISCOVER || context == nullptr) return;
    context->entry_count = 0;
    ComposeRequest(*context, SUB_SEARCH, REQUEST_SEARCH_TEXT);
}
