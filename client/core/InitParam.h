// The client's start values: the record's fields from the run's settings and "config.ini".
#pragma once

#include <string>

#include "client/core/ClientState.h"
#include "client/core/RunSettings.h"

namespace client {

// Gives the record its start values: the base URLs, the client version, the settings file's path
// and the poller's saved markers; notifications are on at every start.
void initParam(ClientState& state, const RunSettings& settings);

// The value of a key of section "User" in the client's settings file (empty when missing), and
// storing one; the result of a write is ignored by every caller.
std::string iniRead(const ClientState& state, const std::string& key);
void iniWrite(const ClientState& state, const std::string& key, const std::string& value);

}  // namespace client
