#include "signal_cleanup.h"

#include <signal.h>

#include "ORNA_TOOL_PCL.h"
#include "platform/partial_outputs.h"

namespace orna_tool {
namespace {

void cleanUpAndDie(int signal) {
    // Async-signal-safe, both: they unlink the names registered beforehand.
    // The library's conversions, then the tool's own copy of the rule (its picture).
    TORVEN_PCL::PointCloudWrapper::discardPartialOutputs();
    ornapcl::platform::discardPartialOutputs();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

}  // namespace

void installSignalCleanup() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = cleanUpAndDie;
        ::sigfillset(&handler.sa_mask);  // no second signal runs the cleanup meanwhile
        ::sigaction(signal, &handler, nullptr);
    }
}

}  // namespace orna_tool
