#pragma once

#include <string>
#include <vector>

#include "app_core/models/model_description.h"
#include "runtime/container.h"

namespace mix {

// The device model the build serves. Its members are the rows of
// modelDescriptions(), in order: what a model is lives there, not in checks
// of the member.
enum class Target { p614, p615 };

const ModelDescription& description(Target t);

const std::vector<Target>& allTargets();
int index(Target t);
std::string name(Target t);
// "Target.p614"
std::string toString(Target t);

// Channel strips on screen; matches the channel entries of the model's peak data.
int channelCount(Target t);
// The application's name for the model; also the window title.
std::string displayName(Target t);
// What the device's MIDI port names contain.
std::string modelName(Target t);
// One of these must occur in the name of the device's input / output port.
const std::vector<std::string>& inputPortKeywords(Target t);
const std::vector<std::string>& outputPortKeywords(Target t);

// The container's current target: p614 unless overridden at start-up.
extern const Provider<Target> appTargetProvider;

}  // namespace mix
