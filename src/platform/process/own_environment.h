// Environment variables that this process sets for libraries of its own (or for the engine's
// helper processes, which inherit its environment) and that the children it starts must not
// act on: they get the environment the program was started with.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Sets `name` to `value` in this process's environment and keeps it out of every child started
// through this layer: a child sees the value the program was started with, or none. Call it on
// the main thread before other threads read the environment.
void set_own_environment(const std::string& name, const std::string& value);

// The environment for a child: this process's, with each variable that set_own_environment()
// set given back its value from before, or left out. Entries are "NAME=value".
std::vector<std::string> environment_for_children();

}  // namespace platform
