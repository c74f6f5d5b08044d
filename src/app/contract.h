#pragma once
// The contract between the engine and its front ends, described once: every
// settings member (type, default, choices or range, German label), every
// bound operation (argument names and types, result type), the mode words,
// the error kinds, the service's state and start-type words and the levels
// of log lines. The bound operation DescribeContract serves it to the window;
// the window's copy of it (frontend/src/api/contract.json) is checked
// against it by the tests.

#include <nlohmann/json.hpp>

namespace zerlino {

// {settings: [...], operations: {Name: {parameters: [{name, type}], result}},
//  modes: {words: [...], alone: [...]}, errorKinds: [...],
//  serviceStates: [...], serviceStartTypes: [{value, label}], logLevels: [...]}
nlohmann::json describeContract();

}  // namespace zerlino
