/*
 * Passes named events to a single program-wide sink; while none is set, trace drops them, and
 * isTracing lets callers skip building the fields.
 */
#include "engine/trace.h"

#include <utility>

namespace engine {
namespace {

TraceSink& currentSink() {
    static TraceSink sink;
    return sink;
}

}  // namespace

void setTraceSink(TraceSink sink) {
    currentSink() = std::move(sink);
}

bool isTracing() {
    return static_cast<bool>(currentSink());
}

void trace(const std::string& ev, const TraceFields& fields) {
    const TraceSink& sink = currentSink();
    if (sink) sink(ev, fields);
}

}  // namespace engine
