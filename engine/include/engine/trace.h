// Trace records: what happened in a run, for scripted runs and tests.
//
// Engine modules report observable events here (a scene became the running
// scene, a sound was played, a setting was written, a custom event was
// dispatched, a web address was opened); the game adds its own kinds. With no
// sink installed a record costs one branch. The desktop program writes the
// records as JSON Lines; tests collect them in memory.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

// Lists are for call arguments ("args":[1,250]) and points ("car":[384.0,277.3]).
using TraceValue =
    std::variant<bool, long long, double, std::string, std::vector<long long>, std::vector<double>>;
using TraceFields = std::vector<std::pair<std::string, TraceValue>>;
using TraceSink = std::function<void(const std::string& ev, const TraceFields& fields)>;

// Installs the sink (an empty function removes it). A sink must not replace
// the sink from inside its own call.
void setTraceSink(TraceSink sink);
bool isTracing();
// Hands one record to the sink, if any.
void trace(const std::string& ev, const TraceFields& fields = {});

}  // namespace engine
